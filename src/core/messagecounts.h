#pragma once

// Conversations' message counts read ahead, on a connection and a thread of
// their own, while the caller goes on reading the account: counting reads
// every page of a table, so a listing with counts spends a third of its time
// on them, after everything else, unless the second processor has done them.

#include "core/conversationfilter.h"

#include <QHash>
#include <QList>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

class SqlConnection;

class MessageCountsAhead
{
public:
    // Starts counting each table's rows on a connection that open sets up
    // (raising AppError when it cannot); it must see the tables as the
    // caller's connection does.
    MessageCountsAhead(QList<ConversationTable> tables, std::function<void(SqlConnection &)> open);
    // Stops the counting and waits for it.
    ~MessageCountsAhead();
    MessageCountsAhead(const MessageCountsAhead &) = delete;
    MessageCountsAhead &operator=(const MessageCountsAhead &) = delete;

    // The table's count, once every table is counted; empty when it was not
    // counted there (not asked for, unreadable, or the connection could not
    // be opened): the caller counts it itself, and reports what it meets.
    std::optional<qint64> count(const ConversationTable &table);

private:
    static QString key(const ConversationTable &table) { return table.schema + u'.' + table.userHash; }

    QList<ConversationTable> m_tables;
    QHash<QString, qsizetype> m_index;               // by key()
    std::vector<std::optional<qint64>> m_counts;     // the thread's until it is joined
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
