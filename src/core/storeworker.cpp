#include "core/storeworker.h"

#include "core/sqlite.h"

#include <QFileInfo>
#include <QThread>

void WorkerStore::open(SqlConnection &db) const
{
    if (!db.open(path, unchanging ? SqlConnection::ReadOnlyImmutable : SqlConnection::ReadOnly))
        throw AppError(db.errorText());
    for (const QString &file : attached)
        db.attachReadOnly(file, QFileInfo(file).completeBaseName());
    for (const QString &sql : setupStatements)
        db.exec(sql);
}

StoreWorker::StoreWorker(QObject *parent) : QObject(parent) {}

StoreWorker::~StoreWorker()
{
    requestStop();
    join();
}

void StoreWorker::start(const WorkerStore &store, Work work)
{
    startTask([store, work = std::move(work)](StoreWorker &self) {
        SqlConnection db;
        store.open(db);
        work(db, self);
    });
}

void StoreWorker::startTask(Task task)
{
    requestStop();
    join();
    m_stop.store(false);
    m_error.reset();
    m_finished = false;
    const quint64 run = ++m_run;
    m_thread = QThread::create([this, run, task = std::move(task)] {
        try {
            task(*this);
        } catch (const AppError &e) {
            m_error = e;
        } catch (const std::exception &e) {
            m_error = AppError(QString::fromLocal8Bit(e.what()));
        }
        m_endedRun.store(run, std::memory_order_release);
    });
    // Queued to this object's thread: the run's results are written before
    // the thread ends, and read only after finished().
    connect(
        m_thread, &QThread::finished, this,
        [this, run] {
            // A run stopped for a newer one has nothing to tell.
            if (run != m_run)
                return;
            m_thread->wait();
            takeResults();
            m_finished = true;
            emit finished();
        },
        Qt::QueuedConnection);
    m_thread->start();
}

bool StoreWorker::isRunning() const
{
    return m_thread && !m_thread->isFinished();
}

void StoreWorker::wait()
{
    if (!m_thread)
        return;
    m_thread->wait();
    takeResults();
}

void StoreWorker::takeResults() const
{
    // QThread::wait() orders the run's writes before what follows, but by
    // locks of Qt's own that a race checker cannot see; this acquire says
    // the same in terms of the language, so the checker sees it too.
    (void)m_endedRun.load(std::memory_order_acquire);
}

void StoreWorker::requestStop()
{
    m_stop.store(true, std::memory_order_relaxed);
}

void StoreWorker::reportProgress(int done, int total)
{
    // From the work's thread: the signal crosses to the owner's by the queue.
    emit progress(done, total);
}

void StoreWorker::join()
{
    if (!m_thread)
        return;
    m_thread->wait();
    takeResults();
    delete m_thread;
    m_thread = nullptr;
}
