#pragma once

#include <QString>
#include <QStringList>

// The user hash: lowercase hex MD5 of a WeChat user name, one byte per UTF-16
// code unit, every unit above 0x7F taken as '?'. Names conversation tables
// ("Chat_" + hash), picture folders and avatar files.
QString Md5Lower(const QString &text);

// The account folders of an export folder: direct subfolders (hidden ones and
// links to folders included) whose name is exactly 32 characters and not 32
// zeros, ordered by name with letters compared regardless of case. The event
// queue is served once per entry so a slow folder never freezes the window.
QStringList ListAccountFolders(const QString &exportFolder);

// A directory exists at path (links followed; an empty path never exists).
bool DirectoryExists(const QString &path);
// A regular file exists at path, links followed. A directory does not count,
// nor does a pipe or a device: reading one of those could wait forever.
bool FileExists(const QString &path);

// Where working copies, downloads and decrypted files go, ending in a
// separator: the program's private folder while one exists (the programs make
// one at start, see PrivateTempFolder), otherwise the system temporary folder.
QString TempDir();

// Paths inside an account folder. accountDir always ends in a separator.
QString MakeAccountDir(const QString &exportFolder, const QString &account);
// The folder of the message store's files, ending in a separator.
QString StoreFolder(const QString &accountDir);
QString StorePath(const QString &accountDir);
QString AvatarPath(const QString &accountDir, const QString &userHash);
QString PicturePath(const QString &accountDir, const QString &userHash, const QString &mesLocalId);
// The same files by their path relative to the account folder.
QString AvatarRelativePath(const QString &userHash);
QString PictureRelativePath(const QString &userHash, const QString &mesLocalId);
// Working copies, in the temporary folder or the folder given (ending in "/").
QString AvatarCopyPath(const QString &userHash, const QString &folder = TempDir());
QString PictureCopyPath(const QString &mesLocalId, const QString &folder = TempDir());
