/*
 * Supplies the default behaviour shared by account sources and picks the source for a chosen
 * folder: a folder holding a backup manifest opens as a backup, any other folder as a plain export
 * folder.
 */
#include "core/source/accountsource.h"

#include "core/documentsfolder.h"
#include "core/source/backupcrypto.h"
#include "core/source/backupsource.h"
#include "core/source/documentsfoldersource.h"

#include <QDir>

// The default is for sources that are never locked: the password is still wiped, any earlier error
// is cleared, and it reports success.
bool AccountSource::unlock(QByteArray &password, SourceError *error)
{
    WipeBytes(password);
    if (error)
        *error = SourceError();
    return true;
}

AccountFileResolver AccountSource::fileResolver(const QString &account)
{
    // The lambda captures this, so the resolver must not outlive the source; rejected paths and
    // unreadable files both come back as an empty string, and the error is dropped.
    return [this, account](const QString &relativePath) {
        if (!IsPlainRelativePath(relativePath))
            return QString();
        SourceError error;
        return localFile(account, relativePath, &error);
    };
}

QString AccountSource::workingCopyFolder(SourceError *)
{
    return TempDir();
}

bool IsBackupFolder(const QString &folder)
{
    if (!DirectoryExists(folder))
        return false;
    const QDir dir(folder);
    return FileExists(dir.filePath(QStringLiteral("Manifest.db"))) || FileExists(dir.filePath(QStringLiteral("Manifest.plist")));
}

std::unique_ptr<AccountSource> OpenAccountSource(const QString &folder, SourceError *error)
{
    // Either manifest file is enough to count as a backup.
    if (IsBackupFolder(folder))
        return BackupSource::open(folder, error);
    return std::make_unique<DocumentsFolderSource>(folder);
}
