/*
 * Serves account files straight from a plain export folder. Accounts are the subfolders that
 * ListAccountFolders returns, and each path is the account folder plus the relative path. Nothing
 * is copied or remembered, so every call reflects the folder's content at that moment.
 */
#include "core/source/documentsfoldersource.h"

#include "core/documentsfolder.h"

#include <QDir>

QStringList DocumentsFolderSource::accounts() const
{
    return ListAccountFolders(m_folder);
}

bool DocumentsFolderSource::contains(const QString &account, const QString &relativePath) const
{
    return FileExists(MakeAccountDir(m_folder, account) + relativePath);
}

QStringList DocumentsFolderSource::fileNames(const QString &account, const QString &relativeFolder) const
{
    // Lists files only, hidden and system ones included, sorted by name. A missing folder gives an
    // empty list.
    return QDir(MakeAccountDir(m_folder, account) + relativeFolder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString DocumentsFolderSource::localFile(const QString &account, const QString &relativePath, SourceError *error)
{
    const QString path = MakeAccountDir(m_folder, account) + relativePath;
    if (FileExists(path))
        return path;
    if (error)
        *error = {SourceError::FileMissing, QStringLiteral("\"%1\" does not exist.").arg(path)};
    return QString();
}

AccountFileResolver DocumentsFolderSource::fileResolver(const QString &account)
{
    return FolderFileResolver(MakeAccountDir(m_folder, account));
}
