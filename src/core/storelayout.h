#pragma once

// Which layout an account's message store uses, and the store connection
// assembled for it.
//
// Classic: DB/MM.sqlite holds the contacts (Friend, Friend_Ext) and every
// conversation table Chat_<hash>. Split, as current versions of the app keep
// it: conversation tables also stand in DB/message_<n>.sqlite, one contact's
// table possibly in several files, and DB/WCDB_Contact.sqlite holds the
// contacts. A split store is read through one connection on MM.sqlite with the
// other files attached, all read-only and unchanged on disk; TEMP tables and
// views named Friend, Friend_Ext and Chat_<hash> shadow the names the store's
// statements use (unqualified names find TEMP first), so those statements read
// the whole account unchanged.

#include "core/contactlist.h"
#include "core/storeworker.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class AccountSource;
class SqlConnection;

// A file of a split store that could not be read, or only in part.
struct StoreProblem
{
    QString file;     // its name in the DB folder, as "message_2.sqlite"
    QString reason;   // the engine's text
};

struct StoreFiles
{
    QString messageStore;        // DB/MM.sqlite
    QString contactStore;        // DB/WCDB_Contact.sqlite; empty when there is none
    QStringList messageShards;   // DB/message_<n>.sqlite, by n
    bool isSplit() const { return !contactStore.isEmpty() || !messageShards.isEmpty(); }
};

// The store's files in an account's DB folder. The one place that looks into
// the folder: a source that is not a plain folder plugs in here.
StoreFiles LocateStoreFiles(const QString &dbFolder);
// The same for an account of a source (an export folder or a backup), with
// every file as a local file the engine can read; messageStore is MM.sqlite's,
// already had from the source. A file the source cannot hand out is left out
// and named in unavailable.
StoreFiles LocateStoreFiles(AccountSource &source, const QString &account, const QString &messageStore,
                            QList<StoreProblem> *unavailable);

// A split store assembled on a connection. Holds what the connection's TEMP
// objects were built from; open() again after the connection was closed.
class SplitStore
{
public:
    // Opens files.messageStore on db read-only and unchanged, attaches the
    // message files, merges WCDB_Contact's contacts into TEMP copies of Friend
    // and Friend_Ext, and shadows each conversation table that stands in more
    // than one file with a TEMP view: the union of its rows, files in the order
    // MM.sqlite, message_1, message_2, ..., each file's rows in table order.
    // A file that cannot be read is left out and reported by takeProblems().
    // Returns false, with the connection closed and the engine's text in
    // error, when MM.sqlite itself cannot be opened or the TEMP objects cannot
    // be built.
    bool open(SqlConnection &db, const StoreFiles &files, QString *error);

    // Recomputes TEMP Friend's Last0ChatT for every contact with a
    // conversation: the newest CreateTime over all its files, NULL when its
    // tables are empty. Each file's table is read on its own, so a table that
    // cannot be read is left out of its conversation from then on (its file
    // reported) while the rest still count. Nothing is written to any file.
    // Raises AppError when the connection closes in between.
    void computeContactTimes(SqlConnection &db, const ContactListCallbacks &callbacks);

    // The names of the tables that some file read holds and can be read.
    QSet<QString> tableNames() const;
    // The tables no copy of which could be read; their files were reported.
    QSet<QString> lostTableNames() const;
    // The files it was opened on, to assemble the same store on another connection.
    const StoreFiles &files() const { return m_files; }
    // The same files for a worker's own connection: MM.sqlite and the
    // message files this connection attached, under the same schema names.
    // Its statements name each file's table by its schema; the TEMP views
    // and contacts are this connection's alone.
    WorkerStore workerStore() const;
    // workerStore() with this connection's TEMP views of the conversations
    // made again: another connection that reads each conversation table by
    // the same unqualified name as this one. The contacts are this one's alone.
    WorkerStore conversationStore() const;
    // The statement that makes this connection's TEMP view of a conversation
    // table kept in several files, for a worker's connection to make the
    // same; empty when the table needs none.
    QString viewStatement(const QString &table) const { return m_viewStatements.value(table); }
    // The names of the files whose copy of this table is read, in file order.
    QStringList filesHolding(const QString &table) const;
    // The copies of a conversation table that are read, in file order, each
    // under its file's schema.
    QList<ConversationTable> readableCopies(const QString &table) const;
    // Those of every conversation table.
    QList<ConversationTable> readableConversationCopies() const;
    // The statement counting a conversation's messages: the sum of each
    // file's count, which the engine takes from the table's pages, where a
    // count through the union view steps through every row. Empty when no
    // copy of the table can be read.
    QString messageCountSql(const QString &table) const;
    // The problems met since the last call, one per file.
    QList<StoreProblem> takeProblems();

private:
    struct Source
    {
        QString schema;   // "main" for MM.sqlite
        QString file;     // name in the DB folder
        QSet<QString> tables;
        QSet<QString> unreadable;   // tables that failed to read
    };
    void attachShards(SqlConnection &db, const QStringList &paths);
    void buildConversationViews(SqlConnection &db);
    void report(const QString &file, const QString &reason);
    void indexReadableTables();
    void markUnreadable(int source, const QString &table);
    QList<int> readableHolders(const QString &table) const { return m_readable.value(table); }

    StoreFiles m_files;
    QList<Source> m_sources;
    // Per table, the sources whose copy can be read, in file order: every
    // contact looks its conversation up here, several times in a listing.
    QHash<QString, QList<int>> m_readable;
    QStringList m_views;
    QHash<QString, QString> m_viewStatements;   // by table
    QSet<QString> m_reported;
    QList<StoreProblem> m_problems;
};
