#include "core/newesttimes.h"

#include "core/apperror.h"
#include "core/sqlite.h"

#include <atomic>
#include <thread>

std::vector<NewestTimeRead> ReadNewestTimesOnTwoConnections(SqlConnection &db, const QList<ConversationTable> &tables,
                                                            const std::function<bool(SqlConnection &)> &openSecond)
{
    const size_t total = size_t(tables.size());
    std::vector<NewestTimeRead> read(total);
    // Each table is read once, by whichever connection takes it first; each
    // result is written by the thread that read it and read after the join.
    std::vector<char> filled(total, 0);
    std::atomic<size_t> next{0};
    const auto readFrom = [&](SqlConnection &connection) {
        for (size_t i = next.fetch_add(1); i < total; i = next.fetch_add(1)) {
            read[i] = ReadNewestTimes(connection, {tables.at(qsizetype(i))}).front();
            filled[i] = 1;
        }
    };
    std::thread second;
    if (openSecond && total > 1) {
        second = std::thread([&] {
            try {
                SqlConnection other;
                if (openSecond(other))
                    readFrom(other);
            } catch (...) {
                // A table it took and did not read is read below.
            }
        });
    }
    try {
        readFrom(db);
    } catch (...) {
        if (second.joinable())
            second.join();
        throw;
    }
    if (second.joinable())
        second.join();
    for (size_t i = 0; i < total; ++i)
        if (!filled[i])
            read[i] = ReadNewestTimes(db, {tables.at(qsizetype(i))}).front();
    return read;
}
