#include "core/export/exportfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr qsizetype kBufferSize = 1 << 16;

QString shownName(const QSaveFile &file)
{
    return QDir::toNativeSeparators(file.fileName());
}
} // namespace

ExportFile::ExportFile(const QString &fileName) : m_file(fileName)
{
    // Writing in place would leave a truncated file behind on failure.
    m_file.setDirectWriteFallback(false);
}

bool ExportFile::open(QString *errorText)
{
    // Unbuffered: this class buffers already, and a failed write then tells
    // its reason at once (a full disk as "No space left on device").
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    if (errorText)
        *errorText = QCoreApplication::translate("ExportError", "无法创建文件“%1”。%2").arg(shownName(m_file), m_file.errorString());
    return false;
}

void ExportFile::write(const char *data, qsizetype size)
{
    m_written += size;
    if (m_failed)
        return;
    m_buffer.append(data, size);
    if (m_buffer.size() >= kBufferSize)
        flush();
}

bool ExportFile::flush()
{
    errno = 0;
    if (!m_failed && !m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size()) {
        m_failed = true;
        m_reason = errno ? QString::fromLocal8Bit(std::strerror(errno)) : m_file.errorString();
    }
    m_buffer.resize(0);   // keeps the capacity for the next round
    return !m_failed;
}

bool ExportFile::commit(QString *errorText)
{
    if (flush()) {
        errno = 0;
        if (m_file.commit())
            return true;
        m_reason = errno ? QString::fromLocal8Bit(std::strerror(errno)) : m_file.errorString();
    }
    if (errorText)
        *errorText = QCoreApplication::translate("ExportError", "无法写入文件“%1”。%2").arg(shownName(m_file), m_reason);
    m_file.cancelWriting();
    return false;
}

bool SetCreatedPermissions(const QString &path, bool folder)
{
    // The umask can only be read by setting it; set it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::chmod(QFile::encodeName(path).constData(), (folder ? 0777 : 0666) & ~mask) == 0;
}
