/*
 * Computes the user hash and the paths of an account folder's store, avatars and pictures, and of
 * their working copies in a temporary folder. ListAccountFolders scans an export folder for
 * directories with 32-character names. The path builders only concatenate strings, so they rely on
 * accountDir and the copy folders already ending in '/'.
 */
#include "core/documentsfolder.h"

#include "core/privatetempfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

QString Md5Lower(const QString &text)
{
    // Each UTF-16 unit becomes exactly one byte, which is why the reserve matches. Any non-ASCII
    // unit becomes '?', so names that differ only in those characters hash alike.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(c.unicode() <= 0x7F ? char(c.unicode()) : '?');
    // Straight into the text: every contact of a listing is hashed.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    static const char16_t digits[] = u"0123456789abcdef";
    // A 16-byte MD5 digest gives 32 characters, written high nibble first: the byte 0x3a becomes
    // "3a".
    QString hex(digest.size() * 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(hex.data());
    for (const char byte : digest) {
        *out++ = digits[(uchar(byte) >> 4) & 0xF];
        *out++ = digits[uchar(byte) & 0xF];
    }
    return hex;
}

bool DirectoryExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QStringList ListAccountFolders(const QString &exportFolder)
{
    static const QString zeros(32, u'0');
    QStringList result;
    if (!DirectoryExists(exportFolder))
        return result;
    // Hidden and System entries are included so that no account folder is missed, and isDir below
    // follows links.
    QDirIterator it(exportFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (info.isDir() && name.size() == 32 && name != zeros)
            result << name;
    }
    // Listed by name, as the file system the app's folders come from lists
    // them, never in the order this machine's directory happens to hold them.
    std::sort(result.begin(), result.end(), [](const QString &a, const QString &b) {
        // Case-insensitive first, then a case-sensitive tie-break keeps the order total. "ABC…"
        // sorts before "abc…" because 'A' (0x41) is less than 'a' (0x61).
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return result;
}

QString TempDir()
{
    const QString own = ActivePrivateTempFolder();
    if (!own.isEmpty())
        return own;
    // Falls back to the system folder, adding a trailing '/' so that the copy paths can append
    // file names directly.
    QString dir = QDir::tempPath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

QString MakeAccountDir(const QString &exportFolder, const QString &account)
{
    // A folder that already ends in a separator keeps it: a root gives "//",
    // which the file system reads as one.
    return exportFolder + u'/' + account + u'/';
}

QString StoreFolder(const QString &accountDir)
{
    return accountDir + QStringLiteral("DB/");
}

QString StorePath(const QString &accountDir)
{
    // For an accountDir of "/x/h/", this gives "/x/h/DB/MM.sqlite".
    return StoreFolder(accountDir) + QStringLiteral("MM.sqlite");
}

QString AvatarRelativePath(const QString &userHash)
{
    return QStringLiteral("Usr/") + userHash + QStringLiteral(".pic_usr");
}

QString PictureRelativePath(const QString &userHash, const QString &mesLocalId)
{
    return QStringLiteral("Img/") + userHash + u'/' + mesLocalId + QStringLiteral(".pic");
}

QString AvatarPath(const QString &accountDir, const QString &userHash)
{
    return accountDir + AvatarRelativePath(userHash);
}

QString AvatarCopyPath(const QString &userHash, const QString &folder)
{
    return folder + userHash + QStringLiteral(".jpg");
}

QString PicturePath(const QString &accountDir, const QString &userHash, const QString &mesLocalId)
{
    return accountDir + PictureRelativePath(userHash, mesLocalId);
}

QString PictureCopyPath(const QString &mesLocalId, const QString &folder)
{
    return folder + mesLocalId + QStringLiteral(".jpg");
}
