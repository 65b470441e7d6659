#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

// Writes a ZIP archive, entry after entry, into a file open for writing at
// offset 0 and seekable (a temporary file: each entry's sizes and checksum are
// written into its local header once it is complete). Every entry is
// deflated at the fastest level. The deflating and writing run on a thread of
// their own while the caller makes the next bytes; at most a few chunks wait
// for it, so memory does not grow with the entry. Entries or an archive past
// 4 GiB get the ZIP64 records that let them be read.
//
// A failure on either side stops both: a failed write makes every later call
// return false, and destroying the writer before finish() drops what is still
// waiting and stops the thread. The writer never closes or removes the file.
class ZipWriter
{
public:
    explicit ZipWriter(int fd);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Starts an entry; name is its path inside the archive (ASCII).
    bool beginEntry(const QByteArray &name);
    // Hands the bytes over as the entry's next part and gives chunk back
    // empty, holding memory of an earlier part for the caller to fill again.
    // Waits while the thread is behind; false once anything failed.
    bool write(QByteArray &chunk);
    bool endEntry();
    // beginEntry, write and endEntry at once.
    bool addEntry(const QByteArray &name, QByteArray data);
    // Writes the central directory and waits until every byte is written;
    // false with errorString() when anything failed.
    bool finish();
    QString errorString() const;

private:
    struct Job
    {
        enum Kind { Begin, Data, End, Finish } kind;
        QByteArray bytes;
    };
    struct Entry
    {
        QByteArray name;
        quint64 offset = 0;
        quint64 size = 0;
        quint64 compressedSize = 0;
        quint32 crc = 0;
    };

    bool post(Job::Kind kind, QByteArray bytes);
    void work();
    // The jobs, run on the thread; false on a failure (remembered in m_error).
    bool startEntry(const QByteArray &name);
    bool deflateData(const QByteArray &data, bool last);
    bool completeEntry();
    bool writeCentralDirectory();
    bool writeOut(const char *data, size_t size);
    bool writeAt(quint64 offset, const QByteArray &bytes);
    bool writeAt(quint64 offset, const char *data, size_t size);
    bool fail(const QString &why);

    const int m_fd;
    // Shared with the thread, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::vector<QByteArray> m_spare;   // emptied chunks, for write() to hand back
    bool m_busy = false;
    bool m_failed = false;
    bool m_stopping = false;
    QString m_error;
    // The thread's own.
    z_stream m_zip = {};
    bool m_zipReady = false;
    std::vector<char> m_out;
    quint64 m_offset = 0;
    std::vector<Entry> m_entries;
    std::thread m_thread;
};
