/*
 * Counts each conversation table's rows before they are needed. The constructor indexes the tables
 * by key and starts one thread that opens its own connection and counts them in order until told
 * to stop. count() joins that thread before reading, so the counts vector has one writer and is
 * read only after it finishes.
 */
#include "core/messagecounts.h"

#include "core/apperror.h"
#include "core/sqlite.h"

MessageCountsAhead::MessageCountsAhead(QList<ConversationTable> tables, std::function<void(SqlConnection &)> open)
    : m_tables(std::move(tables)), m_counts(size_t(m_tables.size()))
{
    m_index.reserve(m_tables.size());
    // A repeated key keeps the last table's position.
    for (qsizetype i = 0; i < m_tables.size(); ++i)
        m_index.insert(key(m_tables.at(i)), i);
    // With no tables or no opener, no thread starts and every count stays empty.
    if (m_tables.isEmpty() || !open)
        return;
    m_thread = std::thread([this, open = std::move(open)] {
        try {
            SqlConnection db;
            open(db);
            for (qsizetype i = 0; i < m_tables.size() && !m_stop.load(std::memory_order_relaxed); ++i) {
                try {
                    SqlStatement counted(db, SelectMessageCount(m_tables.at(i)));
                    if (counted.step())
                        m_counts[size_t(i)] = counted.columnInt64(0);
                } catch (const AppError &) {
                    // Left to the caller, whose own attempt says what is wrong.
                }
            }
        } catch (const AppError &) {
        }
    });
}

MessageCountsAhead::~MessageCountsAhead()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<qint64> MessageCountsAhead::count(const ConversationTable &table)
{
    if (m_thread.joinable())
        m_thread.join();
    const auto it = m_index.constFind(key(table));
    return it == m_index.cend() ? std::nullopt : m_counts[size_t(it.value())];
}
