#pragma once

#include "core/export/exportfile.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Commits written export files on background threads. A commit syncs the
// file to disk before renaming it into place, which waits on the disk; for an
// export of thousands of files those waits, run side by side, take a fraction
// of the time they take one after another, and the next file is written
// meanwhile. Each file is committed exactly as ExportFile::commit does it.
class ExportCommitQueue
{
public:
    explicit ExportCommitQueue(int threads = 4, int maxPending = 32);
    // Waits for every file handed over.
    ~ExportCommitQueue();
    ExportCommitQueue(const ExportCommitQueue &) = delete;
    ExportCommitQueue &operator=(const ExportCommitQueue &) = delete;

    // Hands over a completely written file; waits while maxPending files are
    // still waiting for their commit (each holds an open file). After a
    // failure further files are not committed: they leave no file behind.
    void commit(std::unique_ptr<ExportFile> file);
    // The target names committed since the last call, in the order their
    // commits finished.
    QStringList takeCommitted();
    // Whether a commit failed; errorText gets the first failure's text.
    bool failed(QString *errorText = nullptr) const;
    // Waits until every file handed over is committed (or dropped after a
    // failure); false when a commit failed.
    bool wait(QString *errorText = nullptr);

private:
    void work();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<ExportFile>> m_waiting;
    int m_busy = 0;        // files being committed right now
    int m_maxPending;
    bool m_stopping = false;
    QString m_error;
    QStringList m_committed;
    std::vector<std::thread> m_threads;
};
