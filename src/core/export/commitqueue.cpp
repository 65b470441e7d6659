#include "core/export/commitqueue.h"

#include <algorithm>

ExportCommitQueue::ExportCommitQueue(int threads, int maxPending) : m_maxPending(std::max(1, maxPending))
{
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back([this] { work(); });
}

ExportCommitQueue::~ExportCommitQueue()
{
    wait();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void ExportCommitQueue::commit(std::unique_ptr<ExportFile> file)
{
    // The last bytes are written here, before the caller goes on to the next
    // file: written in the background they would race with it for the disk,
    // and a full disk would fail a small file that was complete before the
    // big one after it began.
    file->flush();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return int(m_waiting.size()) + m_busy < m_maxPending; });
    if (!m_error.isEmpty())
        return;   // dropped: its temporary file goes with it
    m_waiting.push_back(std::move(file));
    lock.unlock();
    m_changed.notify_all();
}

void ExportCommitQueue::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty())
            return;   // stopping, nothing left
        std::unique_ptr<ExportFile> file = std::move(m_waiting.front());
        m_waiting.pop_front();
        const bool dropped = !m_error.isEmpty();
        ++m_busy;
        lock.unlock();

        QString error;
        const QString name = file->fileName();
        const bool done = !dropped && file->commit(&error);
        file.reset();

        lock.lock();
        --m_busy;
        if (done)
            m_committed << name;
        else if (!dropped && m_error.isEmpty())
            m_error = error;
        m_changed.notify_all();
    }
}

QStringList ExportCommitQueue::takeCommitted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList out;
    out.swap(m_committed);
    return out;
}

bool ExportCommitQueue::failed(QString *errorText) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (errorText)
        *errorText = m_error;
    return !m_error.isEmpty();
}

bool ExportCommitQueue::wait(QString *errorText)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.empty() && m_busy == 0; });
    if (errorText)
        *errorText = m_error;
    return m_error.isEmpty();
}
