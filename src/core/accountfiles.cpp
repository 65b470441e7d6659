#include "core/accountfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

bool IsPlainRelativePath(const QString &relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(u'/') || relativePath.contains(u'\\')
        || relativePath.contains(QChar(0)))
        return false;
    for (const QStringView part : QStringView(relativePath).split(u'/'))
        if (part == u".." || part.isEmpty())
            return false;
    return true;
}

namespace {

// The real path of each folder met, by its path inside the account. Finding a
// real path asks the system about every part of it, and one conversation's
// pictures are thousands of files in one folder. A folder not found is asked
// about again next time: it may have come since.
class RealFolders
{
public:
    QString of(const QString &root, const QString &folder)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_folders.constFind(folder);
        if (it != m_folders.cend())
            return it.value();
        const QString real = QFileInfo(folder.isEmpty() ? root : root + u'/' + folder).canonicalFilePath();
        if (!real.isEmpty())
            m_folders.insert(folder, real);
        return real;
    }

private:
    std::mutex m_mutex;   // one resolver may serve a worker and the window
    QHash<QString, QString> m_folders;
};

} // namespace

AccountFileResolver FolderFileResolver(const QString &accountDir)
{
    const QString root = QFileInfo(accountDir).canonicalFilePath();
    const auto folders = std::make_shared<RealFolders>();
    return [root, folders](const QString &relativePath) -> QString {
        if (root.isEmpty() || !IsPlainRelativePath(relativePath))
            return QString();
        const qsizetype slash = relativePath.lastIndexOf(u'/');
        const QString folder = folders->of(root, slash < 0 ? QString() : relativePath.left(slash));
        if (folder.isEmpty())
            return QString();
        QString real = folder + u'/' + relativePath.mid(slash + 1);
        struct stat st;
        if (::lstat(QFile::encodeName(real).constData(), &st) != 0)
            return QString();
        // Links are followed, but only to files that stay inside the folder.
        if (S_ISLNK(st.st_mode)) {
            real = QFileInfo(real).canonicalFilePath();
            if (real.isEmpty() || ::stat(QFile::encodeName(real).constData(), &st) != 0)
                return QString();
        }
        if (!real.startsWith(root + u'/') || !S_ISREG(st.st_mode)
            || ::access(QFile::encodeName(real).constData(), R_OK) != 0)
            return QString();
        return real;
    };
}
