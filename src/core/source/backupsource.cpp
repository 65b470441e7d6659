/*
 * Opens a phone backup folder and serves the app's files from it as an account source. open reads
 * Manifest.plist. For a plain backup it opens Manifest.db in place at once. An encrypted backup
 * stays locked until unlock derives the class keys, decrypts Manifest.db into a private staging
 * folder and opens that copy. readIndex then collects account names, findEntry finds a row by its
 * computed file ID, and localFor and extract turn a row into a local path, remembered in m_copies
 * until releaseFiles. An open m_index is what marks the source as unlocked, so every lookup
 * depends on it.
 */
#include "core/source/backupsource.h"

#include "core/documentsfolder.h"
#include "core/source/keyedarchive.h"
#include "core/source/stagingfolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>



namespace {

// Manifest.db flags of a row.
constexpr qint64 kFlagFile = 1;
constexpr qint64 kFlagFolder = 2;

// Its ten characters match the substr(relativePath, 1, 10) comparison in readIndex, so changing
// this prefix means changing that query too.
const QString kDocuments = QStringLiteral("Documents/");
// The decrypted Manifest.db in the private folder.
const char kIndexName[] = "Manifest.db";

// Hashes the domain, a dash and the path with SHA-1 and returns 40 lowercase hex digits. The same
// key is the fileID column and the stored file's name, under a folder named by its first two
// digits.
QString FileIdOf(const QString &domainPath)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((BackupSource::appDomain() + u'-' + domainPath).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
}

// For example, account "A" and "Message/m.db" give "Documents/A/Message/m.db", which is the
// relativePath stored in Manifest.db.
QString DomainPath(const QString &account, const QString &relativePath)
{
    return kDocuments + account + u'/' + relativePath;
}

// Copies the bytes out while the statement still holds them. A NULL or zero-length blob comes back
// as an empty array.
QByteArray ColumnBlob(const SqlStatement &st, int column)
{
    const void *p = sqlite3_column_blob(st.handle(), column);
    const int n = sqlite3_column_bytes(st.handle(), column);
    return p ? QByteArray(static_cast<const char *>(p), n) : QByteArray();
}

// Reads the first four bytes lowest first, so 03 00 00 00 gives 3. Callers check that there are at
// least 28 bytes before calling.
quint32 LittleEndian32(const QByteArray &bytes)
{
    const auto *u = reinterpret_cast<const unsigned char *>(bytes.constData());
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

// Any 32-character name counts except the one made of 32 zeros; the characters themselves are not
// checked.
bool IsAccountName(const QString &name)
{
    static const QString zeros(32, u'0');
    return name.size() == 32 && name != zeros;
}

} // namespace

// Every query filters on this domain, and FileIdOf hashes it into each file ID.
QString BackupSource::appDomain()
{
    return QStringLiteral("AppDomain-com.tencent.xin");
}

// Checks the folder and both manifest files before parsing anything; each failure sets *error,
// when given, and returns null. An encrypted backup returns as soon as its keybag parses, with
// m_index still closed, so isLocked() stays true until unlock succeeds.
std::unique_ptr<BackupSource> BackupSource::open(const QString &folder, SourceError *error)
{
    const auto fail = [&](SourceError::Kind kind, const QString &text) {
        if (error)
            *error = {kind, text};
        return nullptr;
    };
    if (!DirectoryExists(folder) || !QFileInfo(folder).isReadable())
        return fail(SourceError::NotAFolder, QCoreApplication::translate("BackupError", "无法读取备份文件夹“%1”。").arg(folder));
    const QDir dir(folder);
    const QString plistPath = dir.filePath(QStringLiteral("Manifest.plist"));
    const QString dbPath = dir.filePath(QStringLiteral("Manifest.db"));
    if (!FileExists(plistPath))
        return fail(SourceError::BadManifest,
                    QCoreApplication::translate("BackupError", "备份文件夹“%1”中没有 Manifest.plist。").arg(folder));
    if (!FileExists(dbPath))
        return fail(SourceError::BadManifest, QCoreApplication::translate("BackupError", "备份文件夹“%1”中没有 Manifest.db。").arg(folder));

    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<BackupSource> source(new BackupSource(folder));
    QString text;
    if (!ReadManifestPlist(plistPath, &source->m_manifest, &text))
        return fail(SourceError::BadManifest, text);
    if (source->m_manifest.encrypted) {
        if (!ParseKeybag(source->m_manifest.keybag, &source->m_keybag, &text))
            return fail(SourceError::BadKeybag, text);
        return source;
    }
    // The plain Manifest.db is opened where it lies, read-only, so the backup folder stays
    // unwritten.
    if (!source->m_index.open(dbPath, SqlConnection::ReadOnlyImmutable))
        return fail(SourceError::BadManifest,
                    QCoreApplication::translate("BackupError", "无法读取 Manifest.db：%1").arg(source->m_index.errorText()));
    // readIndex fills *error itself, so it is not overwritten here.
    if (!source->readIndex(error))
        return nullptr;
    return source;
}

BackupSource::~BackupSource()
{
    m_index.close();
}

// Wipes the password on every path, even when the source is already unlocked. The steps are:
// derive the class keys, unwrap the Manifest.db key with its class key, decrypt the database,
// write it into the staging folder, then open and read it. The keys are stored only after all of
// these succeed.
bool BackupSource::unlock(QByteArray &password, SourceError *error)
{
    const auto fail = [&](SourceError::Kind kind, const QString &text) {
        WipeBytes(password);
        if (error)
            *error = {kind, text};
        return false;
    };
    if (!isLocked()) {
        WipeBytes(password);
        return true;
    }
    // An empty map means the password opened no class key.
    std::map<quint32, SecretBytes> keys = UnlockKeybag(m_keybag, password);
    WipeBytes(password);
    if (keys.empty())
        return fail(SourceError::WrongPassword, QCoreApplication::translate("BackupError", "该密码无法打开这个备份。"));

    // The first four bytes of ManifestKey name the protection class; the wrapped key itself starts
    // at byte 4.
    const quint32 manifestClass = LittleEndian32(m_manifest.manifestKey);
    const auto classKey = keys.find(manifestClass);
    if (classKey == keys.end())
        return fail(SourceError::BadManifest,
                    QCoreApplication::translate("BackupError",
                                               "Manifest.db 的密钥属于保护类 %1，而密钥包打不开这一类。")
                        .arg(manifestClass));
    const SecretBytes manifestKey = UnwrapKey(classKey->second, m_manifest.manifestKey.mid(4));
    if (manifestKey.isEmpty())
        return fail(SourceError::BadManifest, QCoreApplication::translate("BackupError", "无法解开 Manifest.db 的密钥。"));

    QFile file(QDir(m_folder).filePath(QStringLiteral("Manifest.db")));
    if (!file.open(QIODevice::ReadOnly))
        return fail(SourceError::BadManifest, QCoreApplication::translate("BackupError", "无法读取 Manifest.db：%1").arg(file.errorString()));
    QString text;
    QByteArray plain = DecryptDatabase(manifestKey, file.readAll(), &text);
    if (plain.isEmpty())
        return fail(SourceError::BadManifest, QCoreApplication::translate("BackupError", "无法解密 Manifest.db：%1。").arg(text));

    // The decrypted index goes to the private folder, where only this user
    // can read it, and goes with it.
    const QString dir = stagingPath(error);
    // stagingPath has already set *error, and the plaintext is wiped before returning.
    if (dir.isEmpty()) {
        WipeBytes(plain);
        return false;
    }
    const QString indexPath = dir + QLatin1String(kIndexName);
    QFile index(indexPath);
    // A write counts as done only when the whole buffer went out and was flushed.
    const bool written = index.open(QIODevice::WriteOnly | QIODevice::Truncate) && index.write(plain) == plain.size()
                         && index.flush();
    index.close();
    // The plaintext in memory is wiped as soon as the write is attempted, whatever its outcome.
    WipeBytes(plain);
    // Undoes a half-done unlock. Closing the index keeps isLocked() true, and resetting the
    // staging folder runs its destructor, which deletes the written copy.
    const auto dropIndex = [&] {
        m_index.close();
        m_staging.reset();
    };
    if (!written) {
        dropIndex();
        return fail(SourceError::NoPrivateFolder,
                    QCoreApplication::translate("BackupError", "无法将解密后的 Manifest.db 写入“%1”。").arg(indexPath));
    }
    if (!m_index.open(indexPath, SqlConnection::ReadOnlyImmutable)) {
        const QString reason = m_index.errorText();
        dropIndex();
        return fail(SourceError::BadManifest, QCoreApplication::translate("BackupError", "解密后无法读取 Manifest.db：%1").arg(reason));
    }
    // readIndex sets *error itself.
    if (!readIndex(error)) {
        dropIndex();
        return false;
    }
    // A failed unlock never reaches this line, so it leaves m_classKeys as it was.
    m_classKeys = std::move(keys);
    return true;
}

// First counts the app's rows and fails with NoChatData when there are none. Then it scans the
// rows under Documents/ and takes the first path component as an account when that row is a folder
// row or lies beneath the component. Any AppError from the statements becomes BadManifest, and on
// failure m_accounts keeps its old value.
bool BackupSource::readIndex(SourceError *error)
{
    const auto fail = [&](SourceError::Kind kind, const QString &text) {
        if (error)
            *error = {kind, text};
        return false;
    };
    QSet<QString> accounts;
    bool anyRow = false;
    try {
        SqlStatement check(m_index, QStringLiteral("select count(*) from Files where domain = ?"));
        check.bindText(1, appDomain());
        anyRow = check.step() && check.columnInt64(0) > 0;
        if (!anyRow)
            return fail(SourceError::NoChatData,
                        QCoreApplication::translate("BackupError", "这个备份中没有微信的文件（域 %1）。").arg(appDomain()));
        // Every row of the app under Documents/ names its account folder, so
        // a backup that lists no folder rows still shows its accounts.
        SqlStatement rows(m_index, QStringLiteral("select relativePath, flags from Files where domain = ? and "
                                                  "substr(relativePath, 1, 10) = 'Documents/'"));
        rows.bindText(1, appDomain());
        while (rows.step()) {
            const QString path = rows.columnText(0);
            const qint64 flags = rows.columnInt64(1);
            const QString rest = path.mid(kDocuments.size());
            const qsizetype slash = rest.indexOf(u'/');
            // For example, "Documents/<32 chars>/Message/x" gives the 32 characters as name. A row
            // "Documents/foo" has no slash, so it counts only if it is a folder row.
            const QString name = slash < 0 ? rest : rest.left(slash);
            // A folder row of its own, or anything beneath it.
            if ((slash >= 0 || flags == kFlagFolder) && IsAccountName(name))
                accounts.insert(name);
        }
    } catch (const AppError &e) {
        return fail(SourceError::BadManifest, QCoreApplication::translate("BackupError", "无法读取 Manifest.db：%1").arg(e.text()));
    }
    // The set drops the repeats from an account's many rows, and sorting gives a stable order.
    m_accounts = QStringList(accounts.begin(), accounts.end());
    m_accounts.sort();
    return true;
}

// Returns false when the index is closed (locked), when no row matches, or when the query throws.
// *entry is written only on success.
bool BackupSource::findEntry(const QString &domainPath, Entry *entry) const
{
    if (!m_index.isOpen())
        return false;
    // The row is found by its key, computed as the backup computes it; the
    // domain and path are checked too, so a mismatched row never stands in.
    const QString fileID = FileIdOf(domainPath);
    try {
        SqlStatement st(m_index,
                        QStringLiteral("select flags, file from Files where fileID = ? and domain = ? and relativePath = ?"));
        st.bindText(1, fileID);
        st.bindText(2, appDomain());
        st.bindText(3, domainPath);
        if (!st.step())
            return false;
        entry->fileID = fileID;
        entry->flags = st.columnInt64(0);
        entry->record = ColumnBlob(st, 1);
        return true;
    } catch (const AppError &) {
        return false;
    }
}

bool BackupSource::contains(const QString &account, const QString &relativePath) const
{
    Entry entry;
    // A folder row at that path answers false; only rows flagged as files count.
    return findEntry(DomainPath(account, relativePath), &entry) && entry.flags == kFlagFile;
}

// Lists direct children only. The trailing slash keeps "Img" from matching "Img2/…", and a name
// still holding a slash lies in a subfolder and is skipped. For example, with prefix
// "Documents/A/Img/", the row ".../Img/1.png" gives "1.png" while ".../Img/t/2.png" is dropped. A
// query error returns an empty list, never a partial one.
QStringList BackupSource::fileNames(const QString &account, const QString &relativeFolder) const
{
    QStringList names;
    if (!m_index.isOpen())
        return names;
    QString prefix = DomainPath(account, relativeFolder);
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    try {
        SqlStatement st(m_index, QStringLiteral("select relativePath from Files where domain = ? and flags = ? and "
                                                "substr(relativePath, 1, ?) = ?"));
        st.bindText(1, appDomain());
        st.bindInt64(2, kFlagFile);
        st.bindInt64(3, prefix.size());
        st.bindText(4, prefix);
        while (st.step()) {
            const QString name = st.columnText(0).mid(prefix.size());
            if (!name.isEmpty() && !name.contains(u'/'))
                names << name;
        }
    } catch (const AppError &) {
        return {};
    }
    names.sort();
    return names;
}

QString BackupSource::privateFolder() const
{
    return m_staging ? m_staging->path() : QString();
}

// Creates the staging folder on first need and reuses it afterwards. Its path ends in a slash, so
// callers append file names directly, as in dir + kIndexName.
QString BackupSource::stagingPath(SourceError *error)
{
    if (!m_staging) {
        QString text;
        m_staging = StagingFolder::create(StagingParentFolder(), &text);
        if (!m_staging) {
            if (error)
                *error = {SourceError::NoPrivateFolder, text};
            return QString();
        }
    }
    return m_staging->path();
}

// Parses the row's archived record and locates the stored file. Every failure reports FileDamaged
// and removes `to`. A plain file is only size-checked, and copied when `to` is not empty. An
// encrypted file has its key unwrapped with its class key and is decrypted into `to`, with the
// recorded size passed on, or -1 when there is none.
bool BackupSource::extract(const Entry &entry, const QString &domainPath, const QString &to, SourceError *error)
{
    const auto fail = [&](const QString &text) {
        if (error)
            *error = {SourceError::FileDamaged, QCoreApplication::translate("BackupError", "无法读取备份中的文件 %1：%2。").arg(domainPath, text)};
        QFile::remove(to);
        return false;
    };
    ArchivedFileRecord record;
    QString text;
    if (!ReadArchivedFileRecord(entry.record, &record, &text))
        return fail(text);
    // For example, file ID "ab12…" is stored as "ab/ab12…" inside the backup folder.
    const QString stored = QDir(m_folder).filePath(entry.fileID.left(2) + u'/' + entry.fileID);
    if (!FileExists(stored))
        return fail(QCoreApplication::translate("BackupError", "Manifest.db 中列有该文件，但备份文件夹中没有（%1）").arg(stored));

    if (!isEncrypted()) {
        const qint64 actual = QFileInfo(stored).size();
        if (record.hasSize && actual != record.size)
            return fail(QCoreApplication::translate("BackupError", "文件有 %1 字节，但 Manifest.db 记录的是 %2").arg(actual).arg(record.size));
        if (to.isEmpty())
            return true;
        // QFile::copy does not overwrite an existing file, so a file already at `to` makes this
        // fail. The size is checked again after copying.
        if (!QFile::copy(stored, to) || QFileInfo(to).size() != actual)
            return fail(QCoreApplication::translate("BackupError", "无法复制到私有文件夹"));
        return true;
    }

    // Four class bytes followed by at least 24 bytes of wrapped key, the same minimum
    // ParseManifestPlist asks of ManifestKey.
    if (record.encryptionKey.size() < 4 + 24)
        return fail(QCoreApplication::translate("BackupError", "其记录中没有可用的 EncryptionKey"));
    const quint32 protectionClass = LittleEndian32(record.encryptionKey);
    const auto classKey = m_classKeys.find(protectionClass);
    if (classKey == m_classKeys.end())
        return fail(QCoreApplication::translate("BackupError", "其密钥属于保护类 %1，而密钥包打不开这一类").arg(protectionClass));
    const SecretBytes key = UnwrapKey(classKey->second, record.encryptionKey.mid(4));
    if (key.isEmpty())
        return fail(QCoreApplication::translate("BackupError", "无法解开其密钥"));
    if (!DecryptFileTo(key, stored, to, record.hasSize ? record.size : -1, &text))
        return fail(text);
    return true;
}

// Answers from m_copies first, so each domain path is extracted at most once until releaseFiles
// clears the map. An encrypted backup always gets a staged file, since its stored bytes are
// ciphertext. A plain backup is staged only when copy is asked for; otherwise the stored path is
// returned after the size check. A staged file is named copyName, or the file ID when copyName is
// empty.
QString BackupSource::localFor(const QString &domainPath, bool copy, const QString &copyName, SourceError *error)
{
    if (const auto it = m_copies.constFind(domainPath); it != m_copies.constEnd())
        return it.value();
    Entry entry;
    if (!findEntry(domainPath, &entry) || entry.flags != kFlagFile) {
        if (error)
            *error = {SourceError::FileMissing, QCoreApplication::translate("BackupError", "备份中没有文件 %1。").arg(domainPath)};
        return QString();
    }
    QString local;
    if (copy || isEncrypted()) {
        const QString dir = stagingPath(error);
        if (dir.isEmpty())
            return QString();
        local = dir + (copyName.isEmpty() ? entry.fileID : copyName);
        if (!extract(entry, domainPath, local, error))
            return QString();
    } else {
        // A plain file is read where it lies; only its size is checked.
        if (!extract(entry, domainPath, QString(), error))
            return QString();
        local = QDir(m_folder).filePath(entry.fileID.left(2) + u'/' + entry.fileID);
    }
    m_copies.insert(domainPath, local);
    return local;
}

// Refused while locked. A path ending in .sqlite is always copied, as "<fileID>.sqlite". A "-wal"
// file row in the backup beside it is copied as "<fileID>.sqlite-wal". A failed log copy fails the
// call, though the database copy stays remembered in m_copies.
QString BackupSource::localFile(const QString &account, const QString &relativePath, SourceError *error)
{
    if (isLocked()) {
        if (error)
            *error = {SourceError::PasswordNeeded, QCoreApplication::translate("BackupError", "该备份已加密，需要密码。")};
        return QString();
    }
    const QString domainPath = DomainPath(account, relativePath);
    if (!relativePath.endsWith(QStringLiteral(".sqlite")))
        return localFor(domainPath, false, QString(), error);

    // A database gets a private copy named by its file ID, with its write-ahead
    // log, when the backup holds one, beside it under the name the engine looks for.
    const QString name = FileIdOf(domainPath) + QStringLiteral(".sqlite");
    const QString local = localFor(domainPath, true, name, error);
    if (local.isEmpty())
        return local;
    const QString walPath = domainPath + QStringLiteral("-wal");
    Entry wal;
    if (findEntry(walPath, &wal) && wal.flags == kFlagFile
        && localFor(walPath, true, name + QStringLiteral("-wal"), error).isEmpty()) {
        return QString();
    }
    return local;
}

// Forgets every remembered path and deletes the staged files. The staging folder's lock file is
// kept, and for an encrypted backup so is the decrypted Manifest.db, which m_index still reads. A
// plain backup's stored files lie in the backup folder and are never touched.
void BackupSource::releaseFiles()
{
    m_copies.clear();
    // The decrypted index of an encrypted backup stays while the backup is open.
    if (m_staging)
        m_staging->clear(isEncrypted() ? QStringList{QLatin1String(kIndexName)} : QStringList());
}
