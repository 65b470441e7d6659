#pragma once

// Where an account's files come from: a plain export folder (a copy of the
// app's Documents folder), or an iPhone backup read through its Manifest.db,
// plain or encrypted. Everything that reads an account asks its source for a
// local file by the path relative to the account folder, such as
// "DB/MM.sqlite", "Usr/<hash>.pic_usr" or "Img/<hash>/<id>.pic".

#include "core/accountfiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Why a source or one of its files cannot be read. The kind lets each
// interface say it in its own words; the detail is a sentence in the
// interface's language (see core/interfacelanguage.h).
struct SourceError
{
    enum Kind {
        None,
        NotAFolder,       // missing, not a folder, or unreadable
        BadManifest,      // Manifest.plist or Manifest.db missing, damaged or unreadable
        BadKeybag,        // the keybag of an encrypted backup is damaged
        PasswordNeeded,   // an encrypted backup, not yet unlocked
        WrongPassword,
        NoChatData,       // a backup without the app's files
        FileMissing,      // no such file in the account
        FileDamaged,      // listed, but absent, the wrong size or undecryptable
        NoPrivateFolder,  // the private folder for decrypted files cannot be made
    };
    Kind kind = None;
    QString detail;

    bool isError() const { return kind != None; }
};

class AccountSource
{
public:
    virtual ~AccountSource() = default;

    // The folder the user chose.
    virtual QString folder() const = 0;
    virtual bool isBackup() const = 0;
    // An encrypted backup that still needs its password.
    virtual bool isLocked() const { return false; }
    // Opens a locked source with its password (slow: seconds at a backup's real
    // iteration counts). The password's bytes are wiped before it returns,
    // whatever the outcome. A wrong password gives WrongPassword and leaves the
    // source locked, ready for another try. A source that is not locked
    // ignores the password.
    virtual bool unlock(QByteArray &password, SourceError *error);

    // The account folder names, as the account drop-down lists them.
    virtual QStringList accounts() const = 0;
    // Whether the account holds a regular file at the relative path.
    virtual bool contains(const QString &account, const QString &relativePath) const = 0;
    // The names of the regular files directly inside a folder of the account
    // ("DB" gives "MM.sqlite", "message_1.sqlite", …), sorted.
    virtual QStringList fileNames(const QString &account, const QString &relativeFolder) const = 0;
    // A local file that holds the bytes of the account's file, for reading
    // only: the file itself in an export folder; in a backup the file in the
    // backup, or a copy in the private folder. A database ("*.sqlite") of a
    // backup is always a private copy, with its "-wal" beside it when the
    // backup holds one, so that the engine never creates anything in the
    // backup. Empty with *error when it cannot be had.
    virtual QString localFile(const QString &account, const QString &relativePath, SourceError *error) = 0;
    // The account's files for readers that take a resolver (the web export's
    // media). Only plain relative paths are answered.
    virtual AccountFileResolver fileResolver(const QString &account);
    // The folder working copies of the account's pictures go to: the
    // temporary folder for an export folder; for a backup, whose pictures are
    // its data, the private folder. Empty with *error when there is none.
    virtual QString workingCopyFolder(SourceError *error);
    // Lets go of every copy taken out for reading (another account is read,
    // the account is closed).
    virtual void releaseFiles() {}
};

// A backup folder: one holding Manifest.db and Manifest.plist.
bool IsBackupFolder(const QString &folder);

// The source for a folder the user chose: a backup when it is one, an export
// folder otherwise. An encrypted backup comes back locked. Null with *error
// when the folder is a backup that cannot be read (a missing folder is an
// export folder with no accounts, as before).
std::unique_ptr<AccountSource> OpenAccountSource(const QString &folder, SourceError *error);
