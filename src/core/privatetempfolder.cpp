#include "core/privatetempfolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
QString g_active;   // guarded by g_mutex: worker threads ask for it too

// Writing "x" under it fails for everyone, root included (not a folder).
const QString kNowhere = QStringLiteral("/dev/null/");

const QString kPrefix = QStringLiteral("talvoro-");

bool processIsGone(qint64 pid)
{
    // ESRCH: no such process; EPERM means it exists under another user.
    return pid > 0 && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

} // namespace

QStringList EntryNamesWithPrefix(const QString &folder, const QString &prefix)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const QByteArray start = QFile::encodeName(prefix);
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, start.constData(), size_t(start.size())) == 0)
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

int RemoveLeftoverTempFolders(const QString &systemTemp)
{
    static const QRegularExpression name(QStringLiteral("^talvoro-(\\d+)-[A-Za-z0-9]{6}$"));
    int removed = 0;
    for (const QString &entry : EntryNamesWithPrefix(systemTemp, kPrefix)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qint64 pid = m.captured(1).toLongLong(&ok);
        if (!ok || pid == qint64(::getpid()) || !processIsGone(pid))
            continue;
        // Only a real folder of our own: a link or another user's folder is
        // never followed or touched.
        const QString path = QDir(systemTemp).filePath(entry);
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

PrivateTempFolder::PrivateTempFolder()
{
    const QString systemTemp = QDir::tempPath();
    RemoveLeftoverTempFolders(systemTemp);
    QTemporaryDir dir(systemTemp + u'/' + kPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    // QTemporaryDir makes it with mode 0700; check rather than trust.
    struct stat st;
    if (dir.isValid() && ::lstat(QFile::encodeName(dir.path()).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & 0777) == 0700) {
        dir.setAutoRemove(false);
        m_path = dir.path() + u'/';
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_active = m_path.isEmpty() ? kNowhere : m_path;
}

PrivateTempFolder::~PrivateTempFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_active.clear();
    }
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString ActivePrivateTempFolder()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_active;
}
