/*
 * Streams a ZIP archive into an open file descriptor, with a worker thread doing the deflating and
 * file writes. The caller's methods only queue jobs (Begin, Data, End, Finish) in m_jobs. They
 * block while four jobs are already waiting. work() pops the jobs one at a time and runs
 * startEntry, deflateData, completeEntry and writeCentralDirectory. Each entry's local header is
 * written with zeroed CRC and sizes, and completeEntry patches it in place with pwrite once the
 * data is deflated. A failure sets m_failed and empties the queue, and each later post then
 * returns false.
 */
#include "core/export/zipwriter.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kCentralHeader = 0x02014b50;
constexpr quint32 kEndOfCentralDirectory = 0x06054b50;
constexpr quint32 kZip64EndOfCentralDirectory = 0x06064b50;
constexpr quint32 kZip64Locator = 0x07064b50;
constexpr quint16 kZip64Extra = 0x0001;
constexpr quint16 kDeflated = 8;
constexpr quint16 kVersionDeflate = 20;   // 2.0: deflate
constexpr quint16 kVersionZip64 = 45;     // 4.5: ZIP64 records
// Every entry carries one fixed time, 1980-01-01 00:00 (the format's first
// day), so the same table gives the same bytes.
constexpr quint16 kDosTime = 0;
// DOS date bit layout: years since 1980 from bit 9, month in bits 5 to 8, day in bits 0 to 4.
constexpr quint16 kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr quint64 k32BitLimit = 0xFFFFFFFFu;   // this value itself means "see the ZIP64 record"
constexpr quint16 k16BitLimit = 0xFFFF;
constexpr size_t kOutSize = 256 * 1024;
// Chunks waiting for the thread; with the caller's one being filled and the
// thread's one, what the writer holds stays a few chunks.
constexpr size_t kMaxWaiting = 4;
// The local header: 30 bytes, the name, then a ZIP64 record kept for sizes
// that turn out to need it (its header, then both sizes).
constexpr int kLocalFixed = 30;
// Extra field length in the local header: a 2-byte tag plus a 2-byte length, then two 64-bit
// sizes.
constexpr int kLocalZip64Size = 4 + 16;

// Every ZIP field is little-endian, so 0x1234 goes out as the bytes 34 12.
void Put16(QByteArray &out, quint16 v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    out.append(b, 2);
}

void Put32(QByteArray &out, quint32 v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(b, 4);
}

void Put64(QByteArray &out, quint64 v)
{
    Put32(out, quint32(v & 0xFFFFFFFFu));
    Put32(out, quint32(v >> 32));
}

// Any value at or above the 32-bit limit becomes exactly 0xFFFFFFFF. For example, 5000000000 is
// stored as 4294967295, and the true value goes into a ZIP64 record.
quint32 Clamp32(quint64 v)
{
    return v >= k32BitLimit ? quint32(k32BitLimit) : quint32(v);
}

} // namespace

ZipWriter::ZipWriter(int fd) : m_fd(fd)
{
    // Started last in the constructor, so the thread sees every member already initialised.
    m_thread = std::thread([this] { work(); });
}

ZipWriter::~ZipWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Setting the flag under the mutex keeps the thread from missing the notify between its
        // check and its wait.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
    // m_zip belongs to the thread, so it is released only after join().
    if (m_zipReady)
        deflateEnd(&m_zip);
}

bool ZipWriter::post(Job::Kind kind, QByteArray bytes)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Blocks the caller while kMaxWaiting jobs are queued. This is what caps memory at a few
    // chunks.
    m_changed.wait(lock, [this] { return m_failed || m_jobs.size() < kMaxWaiting; });
    if (m_failed)
        return false;
    m_jobs.push_back(Job{kind, std::move(bytes)});
    lock.unlock();
    m_changed.notify_all();
    return true;
}

bool ZipWriter::beginEntry(const QByteArray &name)
{
    return post(Job::Begin, name);
}

bool ZipWriter::write(QByteArray &chunk)
{
    // A recycled buffer is taken before posting, so chunk can be handed back at once. When no
    // spare exists, the caller gets an empty array without reserved memory.
    QByteArray spare;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_spare.empty()) {
            spare = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    const bool ok = post(Job::Data, std::move(chunk));
    chunk = std::move(spare);
    chunk.resize(0);   // keeps its memory
    return ok;
}

bool ZipWriter::endEntry()
{
    return post(Job::End, QByteArray());
}

bool ZipWriter::addEntry(const QByteArray &name, QByteArray data)
{
    return beginEntry(name) && write(data) && endEntry();
}

bool ZipWriter::finish()
{
    if (!post(Job::Finish, QByteArray()))
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Posting Finish only queues it, so this waits until the thread has run it too. m_busy covers
    // the job already taken off the queue but still running.
    m_changed.wait(lock, [this] { return m_failed || (m_jobs.empty() && !m_busy); });
    return !m_failed;
}

QString ZipWriter::errorString() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void ZipWriter::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // A stop request ends the loop even with jobs still queued, so the destructor drops
        // unfinished work.
        m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        // Popping freed a queue slot, so a post() waiting in the caller can go on while this job
        // runs.
        m_changed.notify_all();   // room for the next chunk

        bool ok = false;
        try {
            switch (job.kind) {
            case Job::Begin: ok = startEntry(job.bytes); break;
            case Job::Data: ok = deflateData(job.bytes, false); break;
            case Job::End: ok = completeEntry(); break;
            case Job::Finish: ok = writeCentralDirectory(); break;
            }
        } catch (const std::bad_alloc &) {
            ok = fail(QString::fromLocal8Bit(std::strerror(ENOMEM)));
        }

        lock.lock();
        m_busy = false;
        if (!ok) {
            m_failed = true;
            // Queued jobs are discarded after a failure. The waiters in post() and finish() then
            // wake on m_failed and return false.
            m_jobs.clear();
        } else if (job.kind == Job::Data && m_spare.size() < kMaxWaiting) {
            job.bytes.resize(0);
            m_spare.push_back(std::move(job.bytes));
        }
        lock.unlock();
        m_changed.notify_all();
        lock.lock();
    }
}

bool ZipWriter::fail(const QString &why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first failure is kept, because later ones usually follow from it.
    if (m_error.isEmpty())
        m_error = why;
    return false;
}

bool ZipWriter::startEntry(const QByteArray &name)
{
    Entry entry;
    entry.name = name;
    // Each entry's local header offset is recorded for patching the header and for the central
    // directory.
    entry.offset = m_offset;
    // CRC-32 of no data, the starting value that deflateData() extends.
    entry.crc = quint32(crc32_z(0, nullptr, 0));
    m_entries.push_back(entry);

    // Sizes and checksum are filled in by completeEntry().
    QByteArray header;
    Put32(header, kLocalHeader);
    // The local header always states version 4.5, because it always carries the ZIP64 extra field,
    // whether or not the sizes end up needing it.
    Put16(header, kVersionZip64);
    Put16(header, 0);   // flags
    Put16(header, kDeflated);
    Put16(header, kDosTime);
    Put16(header, kDosDate);
    Put32(header, 0);   // CRC-32
    Put32(header, 0);   // compressed size
    Put32(header, 0);   // size
    Put16(header, quint16(name.size()));
    Put16(header, kLocalZip64Size);
    header.append(name);
    Put16(header, kZip64Extra);
    Put16(header, 16);
    Put64(header, 0);
    Put64(header, 0);

    if (!m_zipReady) {
        // Raw deflate (negative window bits): the archive carries its own
        // checksum and sizes, not zlib's wrapper.
        if (deflateInit2(&m_zip, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return fail(QCoreApplication::translate("ExportError", "无法压缩数据。"));
        m_zipReady = true;
        // One zlib stream and one output buffer serve every entry: the first entry sets them up
        // and later entries reset them.
        m_out.resize(kOutSize);
    } else if (deflateReset(&m_zip) != Z_OK) {
        return fail(QCoreApplication::translate("ExportError", "无法压缩数据。"));
    }
    return writeOut(header.constData(), size_t(header.size()));
}

bool ZipWriter::deflateData(const QByteArray &data, bool last)
{
    if (m_entries.empty())
        return fail(QCoreApplication::translate("ExportError", "无法压缩数据。"));
    Entry &entry = m_entries.back();
    // The CRC and uncompressed size cover the whole part in one call, since crc32_z takes a size_t
    // length.
    entry.crc = quint32(crc32_z(entry.crc, reinterpret_cast<const Bytef *>(data.constData()), size_t(data.size())));
    entry.size += quint64(data.size());

    // zlib counts in 32 bits per call: hand a huge part over in pieces.
    const char *next = data.constData();
    size_t left = size_t(data.size());
    do {
        // Pieces of at most 1 GiB keep avail_in, a 32-bit uInt, from truncating; a 3 GiB part goes
        // in three pieces.
        const size_t piece = std::min<size_t>(left, 1u << 30);
        m_zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(next));
        m_zip.avail_in = uInt(piece);
        next += piece;
        left -= piece;
        // Only the last piece of the final call asks deflate to finish the stream; earlier pieces
        // let it keep buffering.
        const int flush = last && left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            m_zip.next_out = reinterpret_cast<Bytef *>(m_out.data());
            m_zip.avail_out = uInt(m_out.size());
            status = deflate(&m_zip, flush);
            if (status == Z_STREAM_ERROR)
                return fail(QCoreApplication::translate("ExportError", "无法压缩数据。"));
            const size_t produced = m_out.size() - m_zip.avail_out;
            entry.compressedSize += produced;
            if (produced && !writeOut(m_out.data(), produced))
                return false;
        } while (m_zip.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    } while (left > 0);
    return true;
}

bool ZipWriter::completeEntry()
{
    // Empty input with last=true flushes whatever deflate still holds and ends the raw stream.
    if (!deflateData(QByteArray(), true))
        return false;
    const Entry &entry = m_entries.back();
    // At or past 0xFFFFFFFF the 32-bit fields are set to that marker so readers use the ZIP64
    // record; the record itself is filled every time.
    const bool zip64 = entry.size >= k32BitLimit || entry.compressedSize >= k32BitLimit;
    QByteArray sizes;
    Put32(sizes, entry.crc);
    Put32(sizes, zip64 ? quint32(k32BitLimit) : quint32(entry.compressedSize));
    Put32(sizes, zip64 ? quint32(k32BitLimit) : quint32(entry.size));
    QByteArray record;
    Put64(record, entry.size);
    Put64(record, entry.compressedSize);
    // Offset 14 is the CRC field: signature 4, versions 2, flags 2, method 2, time 2 and date 2
    // bytes. The 64-bit sizes sit after the 30 fixed bytes, the name and the extra field's 4-byte
    // tag and length.
    return writeAt(entry.offset + 14, sizes)
           && writeAt(entry.offset + kLocalFixed + quint64(entry.name.size()) + 4, record);
}

bool ZipWriter::writeCentralDirectory()
{
    // The directory starts where the last entry's data ended, which the end records must point to.
    const quint64 start = m_offset;
    QByteArray directory;
    for (const Entry &entry : m_entries) {
        // The ZIP64 record holds exactly the values whose own field is full,
        // in this order.
        QByteArray zip64;
        if (entry.size >= k32BitLimit)
            Put64(zip64, entry.size);
        if (entry.compressedSize >= k32BitLimit)
            Put64(zip64, entry.compressedSize);
        if (entry.offset >= k32BitLimit)
            Put64(zip64, entry.offset);
        const quint16 version = zip64.isEmpty() ? kVersionDeflate : kVersionZip64;
        Put32(directory, kCentralHeader);
        Put16(directory, version);   // made by (MS-DOS attributes)
        Put16(directory, version);   // needed
        Put16(directory, 0);
        Put16(directory, kDeflated);
        Put16(directory, kDosTime);
        Put16(directory, kDosDate);
        Put32(directory, entry.crc);
        Put32(directory, Clamp32(entry.compressedSize));
        Put32(directory, Clamp32(entry.size));
        Put16(directory, quint16(entry.name.size()));
        // The extra field's length counts its 4-byte tag and length plus the values. For a 5 GiB
        // entry compressed to 1 GiB at offset 0, only the size is stored, giving 12.
        Put16(directory, quint16(zip64.isEmpty() ? 0 : 4 + zip64.size()));
        Put16(directory, 0);   // comment
        Put16(directory, 0);   // disk
        Put16(directory, 0);   // internal attributes
        Put32(directory, 0);   // external attributes
        Put32(directory, Clamp32(entry.offset));
        directory.append(entry.name);
        if (!zip64.isEmpty()) {
            Put16(directory, kZip64Extra);
            Put16(directory, quint16(zip64.size()));
            directory.append(zip64);
        }
    }
    const quint64 size = quint64(directory.size());
    const quint64 count = m_entries.size();
    // The ZIP64 end record is appended right after the directory entries, so its offset is the
    // directory start plus their size; the locator points there.
    const quint64 zip64End = start + size;
    // A count of 0xFFFF already needs ZIP64, since that value in the 16-bit fields means "see the
    // ZIP64 record".
    const bool zip64 = start >= k32BitLimit || size >= k32BitLimit || count >= k16BitLimit;
    if (zip64) {
        Put32(directory, kZip64EndOfCentralDirectory);
        // 44 = 2 + 2 versions, 4 + 4 disk numbers, then four 8-byte counts, size and offset.
        Put64(directory, 44);   // the record's size after this field
        Put16(directory, kVersionZip64);
        Put16(directory, kVersionZip64);
        Put32(directory, 0);
        Put32(directory, 0);
        Put64(directory, count);
        Put64(directory, count);
        Put64(directory, size);
        Put64(directory, start);
        Put32(directory, kZip64Locator);
        Put32(directory, 0);
        Put64(directory, zip64End);
        Put32(directory, 1);   // disks
    }
    Put32(directory, kEndOfCentralDirectory);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, quint16(std::min<quint64>(count, k16BitLimit)));
    Put16(directory, quint16(std::min<quint64>(count, k16BitLimit)));
    Put32(directory, Clamp32(size));
    Put32(directory, Clamp32(start));
    Put16(directory, 0);   // comment
    return writeOut(directory.constData(), size_t(directory.size()));
}

// Appends at m_offset and advances it. Everything is written with pwrite, so the descriptor's own
// position is never used.
bool ZipWriter::writeOut(const char *data, size_t size)
{
    if (!writeAt(m_offset, data, size))
        return false;
    m_offset += size;
    return true;
}

bool ZipWriter::writeAt(quint64 offset, const QByteArray &bytes)
{
    return writeAt(offset, bytes.constData(), size_t(bytes.size()));
}

bool ZipWriter::writeAt(quint64 offset, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that makes no progress is reported as a full disk rather than retried forever.
        if (n <= 0)
            return fail(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC)));
        // Partial writes are resumed from where they stopped.
        data += n;
        size -= size_t(n);
        offset += quint64(n);
    }
    return true;
}
