#pragma once

// An iPhone backup folder as a source of accounts: Manifest.plist says whether
// it is encrypted, Manifest.db lists every file of the phone by domain and
// relative path, and the files themselves lie under
// <fileID[0:2]>/<fileID>, fileID being the SHA-1 hex of
// domain + "-" + relativePath. The app's files are those of one domain, under
// "Documents/". Nothing in the backup folder is ever written.

#include "core/source/accountsource.h"
#include "core/source/backupcrypto.h"
#include "core/source/backupkeybag.h"
#include "core/source/manifestplist.h"
#include "core/sqlite.h"

#include <QHash>

#include <map>

#include "core/source/stagingfolder.h"

class BackupSource : public AccountSource
{
public:
    // The domain of the app's files.
    static QString appDomain();

    // Reads Manifest.plist and, for a plain backup, Manifest.db; for an
    // encrypted one the keybag, leaving it locked. Null with *error otherwise.
    static std::unique_ptr<BackupSource> open(const QString &folder, SourceError *error);
    ~BackupSource() override;

    QString folder() const override { return m_folder; }
    bool isBackup() const override { return true; }
    bool isEncrypted() const { return m_manifest.encrypted; }
    bool isLocked() const override { return !m_index.isOpen(); }

    // Derives the keys, then decrypts Manifest.db into the private folder.
    bool unlock(QByteArray &password, SourceError *error) override;

    QStringList accounts() const override { return m_accounts; }
    bool contains(const QString &account, const QString &relativePath) const override;
    QStringList fileNames(const QString &account, const QString &relativeFolder) const override;
    QString localFile(const QString &account, const QString &relativePath, SourceError *error) override;
    void releaseFiles() override;
    QString workingCopyFolder(SourceError *error) override { return stagingPath(error); }

    // The private folder's path while copies are held; empty otherwise.
    QString privateFolder() const;

private:
    struct Entry
    {
        QString fileID;
        qint64 flags = 0;
        QByteArray record;   // the archived MBFile
    };

    explicit BackupSource(const QString &folder) : m_folder(folder) {}
    // Reads the app's accounts from the open Manifest.db.
    bool readIndex(SourceError *error);
    // The Manifest.db row of a file of the app; false when there is none.
    bool findEntry(const QString &domainPath, Entry *entry) const;
    QString stagingPath(SourceError *error);
    // Puts the file's bytes into `to`: a copy of a plain file, or decrypted.
    bool extract(const Entry &entry, const QString &domainPath, const QString &to, SourceError *error);
    // A local file for one entry, made once and remembered.
    QString localFor(const QString &domainPath, bool copy, const QString &copyName, SourceError *error);

    QString m_folder;
    ManifestPlist m_manifest;
    BackupKeybag m_keybag;
    std::map<quint32, SecretBytes> m_classKeys;
    SqlConnection m_index;   // Manifest.db
    QStringList m_accounts;
    std::unique_ptr<StagingFolder> m_staging;
    QHash<QString, QString> m_copies;   // relative path in the domain -> local file
};
