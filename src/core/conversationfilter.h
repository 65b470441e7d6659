#pragma once

// Which messages of a conversation are asked for, as values, and the one
// place that writes the text of a statement over a conversation table (its
// rows, keys, count, newest time): callers say what they want as values, the
// table name is checked, and every value the user gave is bound as a
// parameter.

#include <QDate>
#include <QString>
#include <QVariantList>

// Whose messages: the drop-downs list the choices in this order.
enum class MessageDirection { Any, Received, Sent };

// Which kind of message: the drop-downs list the choices in this order.
enum class MessageKind { Any, Text, Picture, Voice };

struct ConversationFilter
{
    MessageDirection direction = MessageDirection::Any;
    MessageKind kind = MessageKind::Any;
    // Newest message first; otherwise oldest first.
    bool newestFirst = false;
    // Looked for in the stored text with the engine's LIKE rules: "%" and "_"
    // stay wildcards, every other character, an apostrophe too, is itself.
    QString keyword;
    QDate since;   // first local day; null: open
    QDate until;   // last local day, inclusive; null: open

    // The keyword the filter runs with: pictures and voice messages have no
    // text to look in, so for them there is none.
    QString effectiveKeyword() const;
    // Whether a keyword that is not blank is looked for.
    bool hasKeyword() const;
    // Whether it leaves out any message by keyword, direction or kind.
    bool isFiltered() const;
};

// What each row of a conversation statement holds.
enum class ConversationColumns {
    // The message grid: readable content, type and direction labels, local
    // time text, then every stored column.
    Shown,
    // The grid's key pass over the same rows: MesLocalID, CreateTime, the
    // type and direction labels, MesSvrID.
    Keys,
    // A search hit: CreateTime, MesLocalID, Type, Des, Message.
    Hits,
    // How many messages there are, as column AA; the order aside.
    Count,
};

// In which order the rows come.
enum class ConversationOrder {
    Stored,   // the table's own order, the filter's newestFirst aside
    ByTime,   // CreateTime then MesLocalID, newest first if the filter says so
};

struct ConversationSelect
{
    QString sql;
    QVariantList params;
};

// True for a user hash: 32 lowercase hexadecimal digits.
bool IsUserHash(const QString &text);

// The statement reading the conversation table of the contact with this user
// hash (in a split store the view of the same name), keeping the messages the
// filter lets through. Raises AppError when the hash is not one.
ConversationSelect SelectConversation(ConversationColumns columns, const QString &userHash,
                                      const ConversationFilter &filter, ConversationOrder order);

// The rows of the same conversation table with the Shown columns, read by
// key: those whose MesLocalID is one of `keys` values, given as the
// statement's parameters. Raises AppError when the hash is not one.
QString SelectConversationRowsOfKeys(const QString &userHash, int keys);

// A message's time as the conversation statements give it (time0), for a
// CreateTime given as the one parameter.
QString SelectMessageTimeText();

// One file's copy of a contact's conversation table.
struct ConversationTable
{
    // The schema of the file on the connection; empty: the table as the
    // connection finds it by its name alone.
    QString schema;
    QString userHash;
};

// The newest CreateTime of the table; NULL when it has none. The engine's
// max() takes the value an "order by CreateTime desc limit 1" puts first, in
// one pass over the rows: the limited sort puts every row into a b-tree and
// takes it out again, which made it most of a first read's work on a store
// without an index on CreateTime. Raises AppError when the hash is not one.
QString SelectNewestTime(const ConversationTable &table);

// The number of rows of the table. Raises AppError when the hash is not one.
QString SelectMessageCount(const ConversationTable &table);
