#include "ui/onlineworker.h"

#include "core/online/download.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// How long quitting waits for workers whose transfer has just been aborted.
constexpr int kShutdownWaitMs = 5000;

std::mutex g_mutex;
std::condition_variable g_wake;
bool g_closing = false;
bool g_hooksInstalled = false;
std::vector<OnlineWorker *> g_workers;   // touched on the window thread only

struct HandOverState
{
    bool done = false;     // guarded by g_mutex
    bool result = false;
};

void installShutdownHooks()
{
    if (g_hooksInstalled || !QCoreApplication::instance())
        return;
    g_hooksInstalled = true;
    // A normal quit leaves the event loop first; destroying the application
    // without it still runs the post routines.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &ShutdownOnlineWorkers);
    qAddPostRoutine(&ShutdownOnlineWorkers);
}

bool closing()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_closing;
}

} // namespace

OnlineWorker::OnlineWorker()
{
    installShutdownHooks();
    g_workers.push_back(this);
    // Self-deletion on the window thread once the body has ended. Both sides
    // take our lock first (before touching anything captured), which orders
    // the deletion after the thread's last use of this object in a way thread
    // checkers can see; deleteLater alone orders it only through Qt's queue.
    connect(
        this, &QThread::finished, this,
        [this] {
            std::lock_guard<std::mutex> lock(g_mutex);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    { std::lock_guard<std::mutex> deleteLock(g_mutex); }
                    delete this;
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

OnlineWorker::~OnlineWorker()
{
    g_workers.erase(std::remove(g_workers.begin(), g_workers.end(), this), g_workers.end());
}

void OnlineWorker::start()
{
    if (closing()) {
        delete this;
        return;
    }
    QThread::start();
}

bool OnlineWorker::handOver(std::function<bool()> work)
{
    auto state = std::make_shared<HandOverState>();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_closing)
            return false;
        // Posted while the lock shows the application alive: shutdown takes
        // the same lock before the application object goes away.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state, work = std::move(work)] {
                bool run;
                {
                    std::lock_guard<std::mutex> runLock(g_mutex);
                    run = !g_closing;
                }
                bool result = false;
                if (run) {
                    try {
                        result = work();
                    } catch (...) {
                    }
                }
                std::lock_guard<std::mutex> doneLock(g_mutex);
                state->result = result;
                state->done = true;
                g_wake.notify_all();
            },
            Qt::QueuedConnection);
    }
    std::unique_lock<std::mutex> lock(g_mutex);
    g_wake.wait(lock, [&] { return state->done || g_closing; });
    return state->done && state->result;
}

void ShutdownOnlineWorkers()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_closing)
            return;
        g_closing = true;
        g_wake.notify_all();
    }
    AbortAllDownloads();
    const QDeadlineTimer deadline(kShutdownWaitMs);
    const std::vector<OnlineWorker *> workers = g_workers;
    for (OnlineWorker *w : workers)
        w->requestInterruption();
    // The workers are deleted on this thread only, so the list stays valid
    // while we wait. A worker that does not end in time is left behind.
    for (OnlineWorker *w : workers)
        w->wait(deadline);
    // The event loop may be over ("Quit=yes" ends it from inside a hand-over),
    // so the deletions the finished workers queued would never run: delete
    // them here, which also drops what they queued.
    for (OnlineWorker *w : workers) {
        if (w->isFinished()) {
            { std::lock_guard<std::mutex> lock(g_mutex); }
            delete w;
        }
    }
}

int OnlineWorkerCount()
{
    return int(g_workers.size());
}
