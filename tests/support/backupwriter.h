#pragma once

// Writes an iPhone backup of an export folder, plain or encrypted, as a phone
// would: Info.plist, Status.plist, Manifest.plist, Manifest.db and the files
// under <fileID[0:2]>/<fileID>. It is written from the format's description
// with its own use of OpenSSL, libplist and SQLite, and shares no code with the
// reader in src/core/source, so that a misreading of the format in one of them
// shows up as a failed round trip instead of hiding in both.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

struct BackupWriteOptions
{
    bool encrypted = false;
    QByteArray password = "correct horse";
    // Small by default so that tests stay quick; real backups use about 10,000
    // (ITER) and 10,000,000 (DPIC).
    quint32 iterations = 3;
    quint32 doubleIterations = 7;
    // Whether the encrypted Manifest.db carries PKCS#7 padding; descriptions of
    // the format disagree, and the reader must take both.
    bool padManifest = true;
    // The domain the export folder's files are filed under.
    QString domain = QStringLiteral("AppDomain-com.tencent.xin");

    // Damage done to one file, named by its path inside the export folder
    // ("<account>/DB/MM.sqlite").
    enum class Damage {
        Missing,     // listed in Manifest.db, absent from the folder
        WrongSize,   // Size one byte more than the content
        BadPadding,  // encrypted with a final block that is no PKCS#7 pad
        Truncated,   // the stored bytes lose their last 5
    };
    QHash<QString, Damage> damage;

    // Keybag damage: tags left out, one length made absurd.
    QList<QByteArray> keybagLeaveOut;
    bool keybagAbsurdLength = false;
};

// Writes the backup into backupDir (created when missing). False with a reason.
bool WriteBackup(const QString &exportFolder, const QString &backupDir, const BackupWriteOptions &options,
                 QString *error = nullptr);

// The path inside a backup of the file that an export folder's relative path
// becomes, computed here independently of the reader.
QString BackupStoredPath(const QString &backupDir, const QString &exportRelativePath,
                         const QString &domain = QStringLiteral("AppDomain-com.tencent.xin"));
