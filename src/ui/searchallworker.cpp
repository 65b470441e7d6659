/*
 * Runs one search over all conversations on the worker's thread. It opens its own connection
 * through openStore, then gives SearchAllConversations hooks that read the cancel flag, wrap each
 * batch in a shared pointer for the queued batchFound signal, throttle progress, and call the test
 * gate before each table. Each path shown ends with one finished signal.
 */
#include "ui/searchallworker.h"

#include "core/sqlite.h"
#include "core/threadhandoff.h"

#include <QElapsedTimer>
#include <QMutex>

namespace {

// One gate for the whole process, behind a mutex: it is set from one thread and read from the
// workers' threads.
QMutex g_gateLock;
std::function<void(int)> g_tableGate;

std::function<void(int)> tableGate()
{
    QMutexLocker lock(&g_gateLock);
    // A copy is returned under the lock, so a running search keeps its gate even if the gate is
    // replaced.
    return g_tableGate;
}

} // namespace

SearchAllWorker::SearchAllWorker(SearchAllSource source, SearchAllRequest request)
    : m_source(std::move(source)), m_request(std::move(request))
{
    // Registered once per process; queued signals carrying these types need it.
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<SearchHits>>();
        qRegisterMetaType<SearchAllOutcome>();
        return true;
    }();
    Q_UNUSED(registered);
}

SearchAllWorker::~SearchAllWorker() = default;

void SearchAllWorker::cancel()
{
    m_cancelled.store(true);
}

void SearchAllWorker::setTableGate(std::function<void(int conversation)> gate)
{
    QMutexLocker lock(&g_gateLock);
    g_tableGate = std::move(gate);
}

void SearchAllWorker::run()
{
    SearchAllOutcome outcome;
    SqlConnection db;
    QString error;
    QSet<QString> tables;
    bool opened = false;
    try {
        // A missing openStore counts as a failure, and an AppError's text becomes the reason.
        opened = m_source.openStore && m_source.openStore(db, &tables, &error);
    } catch (const AppError &e) {
        error = e.text();
    }
    if (!opened) {
        emit finished(outcome, error.isEmpty() ? QStringLiteral("The message store cannot be opened") : error);
        return;
    }

    SearchAllHooks hooks;
    hooks.cancelled = [this] { return m_cancelled.load(std::memory_order_relaxed); };
    hooks.batch = [this](SearchHits &&batch) {
        auto hits = std::make_shared<SearchHits>(std::move(batch));
        MarkPublished(hits.get());
        emit batchFound(hits);
    };
    // The bar moves a few dozen times a second, not once per table.
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    hooks.progress = [&](int done, int total) {
        // A report goes out after 40 ms or more, and always for the last table, so the bar ends on
        // 120/120, for example.
        if (done == total || sinceProgress.elapsed() >= 40) {
            emit progressed(done, total);
            sinceProgress.restart();
        }
    };
    hooks.beforeTable = tableGate();
    outcome = SearchAllConversations(db, m_source.conversations, tables, m_request, hooks);
    emit finished(outcome, QString());
}
