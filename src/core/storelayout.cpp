/*
 * Finds the files of an account's message store and assembles a split store on one connection.
 * LocateStoreFiles lists a DB folder or asks an AccountSource, and pickStoreFileNames picks out
 * the contact file and orders the message_<n> files by number. SplitStore::open opens MM.sqlite,
 * builds TEMP contacts from the contact file and then detaches it, attaches the message files,
 * indexes which sources can read each table, and builds TEMP UNION ALL views for conversation
 * tables found in several files. A file or table that fails is reported once per file, kept out of
 * m_readable, and the views are rebuilt without it; workerStore and conversationStore let another
 * connection attach the same files and make the same views.
 */
#include "core/storelayout.h"

#include "core/documentsfolder.h"
#include "core/source/accountsource.h"
#include "core/messagestore.h"
#include "core/splitcontacts.h"
#include "core/sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString kMessageStoreName = QStringLiteral("MM.sqlite");
const QString kContactStoreName = QStringLiteral("WCDB_Contact.sqlite");
const QString kContactSchema = QStringLiteral("WCDB_Contact");
const QString kChatPrefix = QStringLiteral("Chat_");

// Reads the schema's sqlite_master, so a file that is not a readable database fails here; open and
// attachShards rely on this as a probe.
QSet<QString> tablesOf(SqlConnection &db, const QString &schema)
{
    QSet<QString> tables;
    SqlStatement names(db,
                       QStringLiteral("select name from %1.sqlite_master where type='table'").arg(QuotedIdentifier(schema)));
    while (names.step())
        tables.insert(names.columnText(0));
    return tables;
}

QStringList columnsOf(SqlConnection &db, const QString &schema, const QString &table)
{
    QStringList columns;
    SqlStatement info(db,
                      QStringLiteral("PRAGMA %1.table_info(%2)").arg(QuotedIdentifier(schema), QuotedIdentifier(table)));
    const int name = 1;
    while (info.step())
        columns << info.columnText(name);
    return columns;
}

// Used after a failed attach or probe: if the attach itself never happened, the DETACH error is
// swallowed.
void detachQuietly(SqlConnection &db, const QString &schema)
{
    try {
        db.exec(QStringLiteral("DETACH %1").arg(QuotedIdentifier(schema)));
    } catch (const AppError &) {
        // Never attached: nothing to undo.
    }
}

// Throwing abandons the whole update in computeContactTimes before it writes anything.
void ensureStillOpen(const SqlConnection &db)
{
    // The window's queue ran while a worker read; the store may have been closed there.
    if (!db.isOpen())
        throw AppError(QCoreApplication::translate("StoreError", "数据文件已经关闭"));
}

} // namespace

namespace {

// Which of a DB folder's file names belong to a split store: the contact
// store, and the message files ordered by their number.
struct StoreFileNames
{
    // Set when WCDB_Contact.sqlite is among the names.
    bool contactStore = false;
    // File names only, not paths, in numeric order.
    QStringList messageShards;
};

StoreFileNames pickStoreFileNames(const QStringList &names)
{
    // Anchored, so names such as message_1.sqlite-wal or message_x.sqlite are not taken as shards.
    static const QRegularExpression shardName(QStringLiteral("^message_([0-9]+)\\.sqlite$"));
    struct Shard
    {
        QString digits;   // without leading zeros, so that length then text orders by number
        QString name;
    };
    std::vector<Shard> shards;
    StoreFileNames picked;
    for (const QString &name : names) {
        if (name == kContactStoreName)
            picked.contactStore = true;
        const QRegularExpressionMatch m = shardName.match(name);
        if (!m.hasMatch())
            continue;
        QString digits = m.captured(1);
        // Keeps at least one digit: "007" becomes "7", and "0" stays "0".
        while (digits.size() > 1 && digits.startsWith(u'0'))
            digits.remove(0, 1);
        shards.push_back({digits, name});
    }
    // Shorter digit strings sort first, then by text, then by file name. For message_10, message_2
    // and message_02 the digits are "10", "2" and "2", giving message_02, message_2, message_10.
    std::sort(shards.begin(), shards.end(), [](const Shard &a, const Shard &b) {
        if (a.digits.size() != b.digits.size())
            return a.digits.size() < b.digits.size();
        if (a.digits != b.digits)
            return a.digits < b.digits;
        return a.name < b.name;
    });
    for (const Shard &s : shards)
        picked.messageShards << s.name;
    return picked;
}

} // namespace

// messageStore is always the MM.sqlite path, whether or not it exists; only names for which
// FileExists holds are considered. The Name sort here does not matter, because pickStoreFileNames
// sorts again.
StoreFiles LocateStoreFiles(const QString &dbFolder)
{
    const QDir dir(dbFolder);
    QStringList names;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (FileExists(dir.filePath(name)))
            names << name;
    const StoreFileNames picked = pickStoreFileNames(names);
    StoreFiles files;
    files.messageStore = dir.filePath(kMessageStoreName);
    if (picked.contactStore)
        files.contactStore = dir.filePath(kContactStoreName);
    for (const QString &name : picked.messageShards)
        files.messageShards << dir.filePath(name);
    return files;
}

// Each picked file is asked of the source. An empty path means it could not be had: it is recorded
// in unavailable when given, and left out. If the contact file is lost this way and no shard comes
// through, isSplit() turns false.
StoreFiles LocateStoreFiles(AccountSource &source, const QString &account, const QString &messageStore,
                            QList<StoreProblem> *unavailable)
{
    const QString folder = QStringLiteral("DB");
    const StoreFileNames picked = pickStoreFileNames(source.fileNames(account, folder));
    const auto localFile = [&](const QString &name) {
        SourceError error;
        const QString path = source.localFile(account, folder + u'/' + name, &error);
        if (path.isEmpty() && unavailable)
            unavailable->append({name, error.detail});
        return path;
    };
    StoreFiles files;
    files.messageStore = messageStore;
    if (picked.contactStore)
        files.contactStore = localFile(kContactStoreName);
    for (const QString &name : picked.messageShards) {
        const QString path = localFile(name);
        if (!path.isEmpty())
            files.messageShards << path;
    }
    return files;
}

// All state is reset first, so a second open after the connection closed starts clean. A file that
// fails is reported, not fatal; only errors outside the inner catches close db and return false.
bool SplitStore::open(SqlConnection &db, const StoreFiles &files, QString *error)
{
    m_files = files;
    m_sources.clear();
    m_readable.clear();
    m_views.clear();
    m_reported.clear();
    m_problems.clear();
    if (!db.open(files.messageStore, SqlConnection::ReadOnlyImmutable)) {
        if (error)
            *error = db.errorText();
        return false;
    }
    try {
        // Keeps the TEMP tables and views in memory.
        db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
        // MM.sqlite is always source 0, so file order starts with it.
        m_sources.append({QStringLiteral("main"), kMessageStoreName, tablesOf(db, QStringLiteral("main")), {}});

        // Stays empty when there is no contact file or its probe failed, and is passed empty to
        // BuildSplitContacts then.
        QString contactSchema;
        if (!files.contactStore.isEmpty()) {
            try {
                db.attachReadOnly(files.contactStore, kContactSchema);
                // Attaching reads nothing yet: reading the schema shows
                // whether the file is a database that can be read.
                tablesOf(db, kContactSchema);
                contactSchema = kContactSchema;
            } catch (const AppError &e) {
                report(QFileInfo(files.contactStore).fileName(), e.text());
                detachQuietly(db, kContactSchema);
            }
        }
        QString contactError;
        // Trouble reported through contactError is filed under the contact file's name; an
        // AppError thrown here ends open().
        BuildSplitContacts(db, contactSchema, &contactError);
        if (!contactError.isEmpty())
            report(kContactStoreName, contactError);
        // Its rows now live in the TEMP tables; the engine attaches only a
        // few files at once, so its place goes to a message file.
        if (!contactSchema.isEmpty())
            detachQuietly(db, contactSchema);

        // The index must exist before the views are built, because markUnreadable during the build
        // removes sources from it.
        attachShards(db, files.messageShards);
        indexReadableTables();
        buildConversationViews(db);
    } catch (const AppError &e) {
        if (error)
            *error = e.text();
        db.close();
        return false;
    }
    return true;
}

// The schema is the file's base name, e.g. message_3 for message_3.sqlite, which is the same name
// WorkerStore::open uses. A source is appended only after a successful probe, so m_sources holds
// only the files that read.
void SplitStore::attachShards(SqlConnection &db, const QStringList &paths)
{
    for (const QString &path : paths) {
        const QString file = QFileInfo(path).fileName();
        const QString schema = QFileInfo(path).completeBaseName();
        try {
            db.attachReadOnly(path, schema);
            m_sources.append({schema, file, tablesOf(db, schema), {}});
        } catch (const AppError &e) {
            report(file, e.text());
            detachQuietly(db, schema);
        }
    }
}

// Drops the views built earlier, so this can run again after tables were marked unreadable.
void SplitStore::buildConversationViews(SqlConnection &db)
{
    for (const QString &view : std::as_const(m_views))
        db.exec(QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(QuotedIdentifier(view)));
    m_views.clear();
    m_viewStatements.clear();

    // A table in one file needs no view: its unqualified name finds it.
    QHash<QString, int> holders;
    // Counts presence, not readability: a table in two files with one copy unreadable still gets a
    // view, with a single part.
    for (const Source &s : std::as_const(m_sources))
        for (const QString &table : s.tables)
            if (table.startsWith(kChatPrefix))
                ++holders[table];
    QStringList tables;
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        if (it.value() > 1)
            tables << it.key();
    // Sorted, so views are made in a fixed order.
    tables.sort();

    for (const QString &table : std::as_const(tables)) {
        // The columns of every copy, by name, in the order they first appear:
        // a file whose table lacks one gives NULL for it.
        QList<int> parts;
        QList<QStringList> partColumns;
        QStringList columns;
        for (int i = 0; i < m_sources.size(); ++i) {
            Source &s = m_sources[i];
            if (!s.tables.contains(table) || s.unreadable.contains(table))
                continue;
            QStringList own;
            try {
                own = columnsOf(db, s.schema, table);
            } catch (const AppError &e) {
                markUnreadable(i, table);
                report(s.file, e.text());
                continue;
            }
            // Column names are matched without regard to case. With main (a,b) and message_1
            // (a,c), the columns are a,b,c, and the second part selects a,NULL,c.
            for (const QString &c : std::as_const(own))
                if (!columns.contains(c, Qt::CaseInsensitive))
                    columns << c;
            parts << i;
            partColumns << own;
        }
        // Every copy failed: no view is made, and the table stays out of m_views.
        if (parts.isEmpty())
            continue;
        QStringList selects;
        for (int p = 0; p < parts.size(); ++p) {
            QStringList items;
            for (const QString &c : std::as_const(columns)) {
                const QString value
                    = partColumns[p].contains(c, Qt::CaseInsensitive) ? QuotedIdentifier(c) : QStringLiteral("NULL");
                // Only the first SELECT names its columns, because a compound select takes its
                // column names from its first part.
                items << (p == 0 ? value + QStringLiteral(" AS ") + QuotedIdentifier(c) : value);
            }
            selects << QStringLiteral("SELECT %1 FROM %2.%3")
                           .arg(items.join(u','), QuotedIdentifier(m_sources[parts[p]].schema), QuotedIdentifier(table));
        }
        // UNION ALL runs its parts in order, each reading its table in table
        // order: the conversation in file order.
        const QString create
            = QStringLiteral("CREATE TEMP VIEW %1 AS %2")
                  .arg(QuotedIdentifier(table), selects.join(QStringLiteral(" UNION ALL ")));
        db.exec(create);
        m_views << table;
        m_viewStatements.insert(table, create);
    }
}

// The contacts are read in their own block, so that statement is done before the work reads and
// writes.
void SplitStore::computeContactTimes(SqlConnection &db, const ContactListCallbacks &callbacks)
{
    QList<QPair<qint64, QString>> contacts;
    {
        SqlStatement list(db, QStringLiteral("select rowid,UsrName from temp.Friend"));
        while (list.step())
            contacts.append({list.columnInt64(0), list.columnText(1)});
    }
    bool lostTables = false;
    const auto work = [&] {
        // Every newest time is read first and only then written, in a
        // transaction of its own: a damaged page met inside a write
        // transaction leaves the engine refusing every write after it, and
        // one damaged conversation must not cost the times of all the others.
        // Each file's table is read on its own, under its file's schema.
        struct Newest
        {
            qint64 rowId;
            QVariantList values;   // one per file that has a row
        };
        QList<ConversationTable> tables;
        struct Read
        {
            qint64 rowId;
            QString table;
            QList<int> holders;   // the sources whose copy is read, in order
        };
        std::vector<Read> reads;
        // Each contact's table name comes from the MD5 of UsrName. One ConversationTable is queued
        // per readable copy, and the same holders are kept in reads so the results can be consumed
        // in step. A contact with no readable copy queues nothing and is not updated.
        for (const auto &contact : std::as_const(contacts)) {
            const QString hash = Md5Lower(contact.second);
            const QString table = ChatTableName(hash);
            const QList<int> holders = readableHolders(table);
            for (int s : holders)
                tables << ConversationTable{m_sources[s].schema, hash};
            if (!holders.isEmpty())
                reads.push_back({contact.first, table, holders});
        }
        // The callback, when given, replaces ReadNewestTimes; it must return one result per queued
        // table, in order, which the size check below enforces.
        const std::vector<NewestTimeRead> read
            = callbacks.readNewestTimes ? callbacks.readNewestTimes(tables) : ReadNewestTimes(db, tables);
        // The reading may have let the window's queue run: the store may be gone.
        ensureStillOpen(db);
        if (read.size() != size_t(tables.size()))
            throw AppError(QCoreApplication::translate("StoreError", "未能读取全部的最后聊天时间"));

        std::vector<Newest> found;
        size_t next = 0;
        // next walks read in the order the tables were queued. For holders [0,2] with copy 2
        // failed, values is [t0], failed is 1 (less than 2), and the update uses t0.
        for (const Read &contact : reads) {
            Newest newest{contact.rowId, {}};
            int failed = 0;
            for (int s : contact.holders) {
                const NewestTimeRead &r = read[next++];
                if (r.failed) {
                    markUnreadable(s, contact.table);
                    report(m_sources[s].file, r.error);
                    lostTables = true;
                    ++failed;
                } else {
                    newest.values << r.time;
                }
            }
            // No copy could be read: the contact keeps what it had.
            if (failed < contact.holders.size())
                found.push_back(std::move(newest));
        }

        // One update statement per number of files a conversation spans; the
        // engine's max() orders values as "order by desc" does.
        QHash<int, std::shared_ptr<SqlStatement>> updates;
        // One statement is cached per value count. For 3 values the expression is (select max(v)
        // from (select ? as v union all select ? as v union all select ? as v)), and the rowid is
        // parameter 4. SQL max() skips NULLs, so empty copies do not hide the others.
        const auto updateFor = [&](int values) {
            std::shared_ptr<SqlStatement> &st = updates[values];
            if (!st) {
                QString value = QStringLiteral("?");
                if (values > 1) {
                    QStringList parts;
                    for (int i = 0; i < values; ++i)
                        parts << QStringLiteral("select ? as v");
                    value = QStringLiteral("(select max(v) from (%1))").arg(parts.join(QStringLiteral(" union all ")));
                }
                st = std::make_shared<SqlStatement>(
                    db, QStringLiteral("update temp.Friend set Last0ChatT=%1 where rowid=?").arg(value));
            }
            return st;
        };

        db.exec(QStringLiteral("BEGIN"));
        try {
            for (const Newest &newest : found) {
                const int values = qMax(1, int(newest.values.size()));
                const std::shared_ptr<SqlStatement> update = updateFor(values);
                if (newest.values.isEmpty())
                    update->bindNull(1);
                for (int i = 0; i < newest.values.size(); ++i)
                    update->bind(i + 1, newest.values[i]);
                // The rowid comes after the values, as the last parameter.
                update->bindInt64(values + 1, newest.rowId);
                update->step();
                // Reset, so the cached statement can be bound again for the next contact.
                update->reset();
            }
            db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // Commits what was already updated instead of discarding it. A failing commit is
            // ignored, and the original error is rethrown.
            if (db.isOpen() && db.inTransaction()) {
                try {
                    db.exec(QStringLiteral("COMMIT"));
                } catch (const AppError &) {
                }
            }
            throw;
        }
    };
    // runBusy, when set, is handed the work to run; otherwise it runs here directly.
    if (callbacks.runBusy)
        callbacks.runBusy(work);
    else
        work();
    // The views must leave out what could not be read, or every read of
    // those conversations would fail for the part that can.
    if (lostTables)
        buildConversationViews(db);
}

// m_readable entries can be emptied by markUnreadable, so only keys with a source left count.
QSet<QString> SplitStore::tableNames() const
{
    QSet<QString> names;
    names.reserve(m_readable.size());
    for (auto it = m_readable.cbegin(); it != m_readable.cend(); ++it)
        if (!it.value().isEmpty())
            names.insert(it.key());
    return names;
}

// A table unreadable in message_1 but still readable in main is not lost.
QSet<QString> SplitStore::lostTableNames() const
{
    QSet<QString> lost;
    for (const Source &s : m_sources)
        lost.unite(s.unreadable);
    return lost.subtract(tableNames());
}

// Lists only shards whose schema made it into m_sources, that is, those that were attached, in
// m_files order. The contact file is never included. unchanging matches the ReadOnlyImmutable
// open.
WorkerStore SplitStore::workerStore() const
{
    WorkerStore store;
    store.path = m_files.messageStore;
    store.unchanging = true;
    for (const QString &path : m_files.messageShards) {
        const QString schema = QFileInfo(path).completeBaseName();
        for (const Source &s : m_sources)
            if (s.schema == schema)
                store.attached << path;
    }
    return store;
}

// The view statements name the schemas that workerStore attaches, in the sorted order of m_views.
WorkerStore SplitStore::conversationStore() const
{
    WorkerStore store = workerStore();
    for (const QString &table : std::as_const(m_views))
        store.setupStatements << m_viewStatements.value(table);
    return store;
}

QStringList SplitStore::filesHolding(const QString &table) const
{
    QStringList files;
    for (int s : readableHolders(table))
        files << m_sources[s].file;
    return files;
}

// The second field is the name without the Chat_ prefix, i.e. the hash, as in computeContactTimes.
QList<ConversationTable> SplitStore::readableCopies(const QString &table) const
{
    QList<ConversationTable> copies;
    for (int s : readableHolders(table))
        copies.append({m_sources[s].schema, table.mid(kChatPrefix.size())});
    return copies;
}

QList<ConversationTable> SplitStore::readableConversationCopies() const
{
    QList<ConversationTable> copies;
    for (auto it = m_readable.cbegin(); it != m_readable.cend(); ++it)
        if (it.key().startsWith(kChatPrefix))
            copies += readableCopies(it.key());
    return copies;
}

// For holders main and message_1, the result is select (select count(*) from main.Chat_x)+(select
// count(*) from message_1.Chat_x), with identifiers quoted.
QString SplitStore::messageCountSql(const QString &table) const
{
    const QList<int> holders = readableHolders(table);
    if (holders.isEmpty())
        return QString();
    const QString quotedTable = QuotedIdentifier(table);
    QString sql = QStringLiteral("select ");
    for (int s : holders) {
        if (s != holders.first())
            sql += u'+';
        sql += QStringLiteral("(select count(*) from ") + QuotedIdentifier(m_sources[s].schema) + u'.' + quotedTable
               + u')';
    }
    return sql;
}

// Sources are walked in order, so each list is in file order.
void SplitStore::indexReadableTables()
{
    m_readable.clear();
    for (int i = 0; i < m_sources.size(); ++i)
        for (const QString &table : std::as_const(m_sources[i].tables))
            if (!m_sources[i].unreadable.contains(table))
                m_readable[table].append(i);
}

// removeOne keeps the remaining sources in file order.
void SplitStore::markUnreadable(int source, const QString &table)
{
    m_sources[source].unreadable.insert(table);
    const auto it = m_readable.find(table);
    if (it != m_readable.end())
        it.value().removeOne(source);
}

// m_reported is not cleared, so a file is reported at most once per open.
QList<StoreProblem> SplitStore::takeProblems()
{
    return std::exchange(m_problems, {});
}

// Only a file's first reason is kept.
void SplitStore::report(const QString &file, const QString &reason)
{
    if (m_reported.contains(file))
        return;
    m_reported.insert(file);
    m_problems.append({file, reason});
}
