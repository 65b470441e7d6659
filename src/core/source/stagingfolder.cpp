#include "core/source/stagingfolder.h"

#include "core/documentsfolder.h"
#include "core/privatetempfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kPrefix[] = "talvoro-backup-";
// Inside each staging folder: the file whose lock says a run still uses it.
const char kLockName[] = ".lock";

// Removes a folder's content without following links out of it.
void RemoveContent(const QString &dir, bool keepLock, const QStringList &keep = QStringList())
{
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if ((keepLock && info.fileName() == QLatin1String(kLockName)) || keep.contains(info.fileName()))
            continue;
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

} // namespace

QString StagingParentFolder()
{
    return TempDir();
}

std::unique_ptr<StagingFolder> StagingFolder::create(const QString &parent, QString *error)
{
    RemoveStaleStagingFolders(parent);
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath(QLatin1String(kPrefix) + QStringLiteral("XXXXXX")));
    // mkdtemp makes the folder with mode 0700 and a name nobody else has.
    if (!mkdtemp(pattern.data())) {
        if (error)
            *error = QCoreApplication::translate("BackupError", "无法在“%1”中创建私有文件夹：%2")
                         .arg(parent, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    const QString path = QFile::decodeName(pattern);
    const QByteArray lock = pattern + '/' + kLockName;
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = QCoreApplication::translate("BackupError", "无法锁定私有文件夹“%1”：%2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        QDir(path).removeRecursively();
        return nullptr;
    }
    return std::unique_ptr<StagingFolder>(new StagingFolder(path + u'/', fd));
}

StagingFolder::~StagingFolder()
{
    RemoveContent(m_path, false);
    QDir().rmdir(m_path);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void StagingFolder::clear(const QStringList &keep)
{
    RemoveContent(m_path, true, keep);
}

int RemoveStaleStagingFolders(const QString &parent)
{
    int removed = 0;
    for (const QString &name : EntryNamesWithPrefix(parent, QLatin1String(kPrefix))) {
        const QString path = QDir(parent).filePath(name);
        const QByteArray native = QFile::encodeName(path);
        struct stat st;
        // Only real folders of this user: never a link, never someone else's.
        if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
            continue;
        const QByteArray lock = native + '/' + kLockName;
        const int fd = ::open(lock.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (free) {
                RemoveContent(path, false);
                removed += QDir().rmdir(path) ? 1 : 0;
            }
            ::close(fd);
        } else if (errno == ENOENT && st.st_mtime < time(nullptr) - 60) {
            // Killed between making the folder and its lock. A folder only just
            // made may be another run's, about to get its lock: leave it be.
            RemoveContent(path, false);
            removed += QDir().rmdir(path) ? 1 : 0;
        }
    }
    return removed;
}
