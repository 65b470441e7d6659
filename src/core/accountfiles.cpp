#include "core/accountfiles.h"

#include <QDir>
#include <QFileInfo>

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

AccountFileResolver FolderFileResolver(const QString &accountDir)
{
    const QString root = QFileInfo(accountDir).canonicalFilePath();
    return [root](const QString &relativePath) -> QString {
        if (root.isEmpty() || !IsPlainRelativePath(relativePath))
            return QString();
        const QFileInfo info(root + u'/' + relativePath);
        // Links are followed, but only to files that stay inside the folder.
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || !real.startsWith(root + u'/'))
            return QString();
        const QFileInfo target(real);
        if (!target.isFile() || !target.isReadable())
            return QString();
        return real;
    };
}
