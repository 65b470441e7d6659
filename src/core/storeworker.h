#pragma once

// Long reads of the message store on a thread of their own, each with a
// connection of its own, so the window stays drawn and served meanwhile; and
// the other long work of reading an account (a store file taken out of a
// backup, a backup's key, a split store assembled) the same way.
// A connection is used by one thread only: the work opens its own on the
// same files the window's connection reads, the same way, and closes it
// when it ends. Progress and the end are told by signals on the thread that
// owns the worker; nothing here ever runs an event loop.

#include "core/apperror.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class SqlConnection;

// The files a worker's connection opens, as the window's connection opened them.
struct WorkerStore
{
    QString path;
    // Opened as SqlConnection::ReadOnlyImmutable (files nothing writes while
    // they are read, such as a backup's), else as SqlConnection::ReadOnly.
    bool unchanging = false;
    // Attached read-only, each under the base name of its file, in this
    // order (a split store's message files).
    QStringList attached;
    // Run after the files are open, such as the TEMP views a split store
    // reads a conversation through.
    QStringList setupStatements;

    bool isValid() const { return !path.isEmpty(); }
    // Opens db on these files; raises AppError with the engine's text.
    void open(SqlConnection &db) const;
};

class StoreWorker : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(SqlConnection &db, StoreWorker &worker)>;
    using Task = std::function<void(StoreWorker &worker)>;

    explicit StoreWorker(QObject *parent = nullptr);
    // Asks the work to stop and waits for it.
    ~StoreWorker() override;

    // Runs work on a new thread with a connection opened on store. One run
    // at a time: a run still going is stopped and waited for first.
    void start(const WorkerStore &store, Work work);
    // Runs task on a new thread, the same way, without a connection of its
    // own: what it touches is left alone by every other thread until finished().
    void startTask(Task task);
    bool isRunning() const;
    // Whether finished() has been emitted for the last run.
    bool hasFinished() const { return m_finished; }
    // Blocks until the run has ended; finished() still follows through the queue.
    void wait();

    // For the work: whether it should end early, and how far it is (emitted
    // as progress() on the owner's thread). Safe from any thread.
    void requestStop();
    bool stopRequested() const { return m_stop.load(std::memory_order_relaxed); }
    void reportProgress(int done, int total);

    // After the end: the error that ended the work early, if one did.
    const std::optional<AppError> &error() const { return m_error; }

signals:
    void progress(int done, int total);
    // The run has ended, its results are in place and its connection closed.
    void finished();

private:
    void join();
    void takeResults() const;

    QThread *m_thread = nullptr;
    quint64 m_run = 0;   // which run the thread now alive belongs to
    bool m_finished = false;
    std::atomic<bool> m_stop{false};
    // Stored last by a run's thread, loaded after it has ended: the edge
    // that publishes the run's results (m_error, what the work wrote).
    std::atomic<quint64> m_endedRun{0};
    std::optional<AppError> m_error;
};
