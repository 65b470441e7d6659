// Long work off the window thread: the window waits for a worker with its
// queue served, and windows due meanwhile open after it.
#include "ui/mainwindow.h"

#include "core/sqlite.h"
#include "core/storeworker.h"
#include "ui/handlerguard.h"
#include "ui/longworkscope.h"

#include <QEventLoop>
#include <QTimer>

void MainWindow::waitForWorker(StoreWorker &worker)
{
    const LongWorkScope scope(this);
    QEventLoop loop;
    connect(&worker, &StoreWorker::finished, &loop, &QEventLoop::quit);
    // Paint and timer events go on, so the busy window keeps moving; it is
    // modal to this window, which so takes no input meanwhile (input is not
    // held back to arrive once the work has ended).
    // Until finished() arrives, even where the thread has already ended: the
    // queue is served once whatever the work's speed, the same on every machine.
    if (!worker.hasFinished())
        loop.exec();
    // The application quitting ends every loop at once: the work stops here.
    if (worker.isRunning())
        worker.requestStop();
    // Also where the work ended before the loop began: the results are read
    // only once the run is waited for.
    worker.wait();
}

void MainWindow::runOnWorker(const std::function<void()> &work)
{
    StoreWorker worker;
    worker.startTask([&work](StoreWorker &) { work(); });
    waitForWorker(worker);
    if (worker.error())
        throw *worker.error();
}

void MainWindow::whenNoLongWork(std::function<void()> open)
{
    if (m_longWork == 0)
        open();
    else
        m_deferredWindows.append(std::move(open));
}

void MainWindow::beginLongWork()
{
    ++m_longWork;
}

void MainWindow::endLongWork()
{
    if (--m_longWork > 0)
        return;
    if (m_shutDownPending) {
        // Closed meanwhile: what the work used goes now, and nothing opens
        // over a window that is gone.
        m_shutDownPending = false;
        m_deferredWindows.clear();
        shutDown();
        return;
    }
    if (m_deferredWindows.isEmpty())
        return;
    // From the queue, once the handler that did the work has returned.
    QTimer::singleShot(0, this, &MainWindow::openDeferredWindows);
}

void MainWindow::openDeferredWindows()
{
    while (m_longWork == 0 && !m_deferredWindows.isEmpty()) {
        const std::function<void()> open = m_deferredWindows.takeFirst();
        RunHandler(this, [&] { open(); });
    }
}

WorkerStore MainWindow::workerStore() const
{
    if (m_splitStore)
        return m_splitStore->workerStore();
    WorkerStore store;
    store.path = m_store->database();
    return store;
}
