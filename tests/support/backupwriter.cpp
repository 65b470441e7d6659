/*
 * Builds a backup folder from an export folder, for tests to read back. Each file and folder under
 * the export becomes a Manifest.db row carrying an NSKeyedArchiver record, and each file is stored
 * under a name made from the SHA-1 of its domain and path. When encryption is asked for, each file
 * gets its own key, wrapped by a class key from a freshly made keybag. WriteBackup walks the
 * folder, applies any requested damage, adds two rows from other domains, builds Manifest.db in a
 * scratch SQLite file, then writes the plist files. Helpers fail by throwing Failure through
 * Require, and WriteBackup turns that into its error text.
 */
#include "support/backupwriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <plist/plist.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace {

using Bytes = QByteArray;

// The only exception WriteBackup catches; its what() becomes the caller's error text, so the text
// passed to Require is what a failing test shows.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Every OpenSSL, SQLite and file step goes through this, so one failed check unwinds straight to
// the catch in WriteBackup.
void Require(bool ok, const char *what)
{
    if (!ok)
        throw Failure(what);
}

// Fresh random bytes from OpenSSL for salts, UUIDs and keys, so two backups written from the same
// options never share keys.
Bytes Random(int n)
{
    Bytes b(n, '\0');
    Require(RAND_bytes(reinterpret_cast<unsigned char *>(b.data()), n) == 1, "RAND_bytes");
    return b;
}

// Returns the SHA-1 as lowercase hex, which is 40 characters. The result is both a file's ID in
// Manifest.db and its name on disk.
Bytes Sha1Hex(const Bytes &in)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    Require(EVP_Digest(in.constData(), size_t(in.size()), md, &n, EVP_sha1(), nullptr) == 1, "SHA-1");
    return Bytes(reinterpret_cast<char *>(md), int(n)).toHex();
}

// Most significant byte first: 3 becomes 00 00 00 03. Keybag lengths and values use this order.
Bytes BigEndian(quint32 v)
{
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xff);
    return b;
}

// Least significant byte first: class 3 becomes 03 00 00 00. This is the class prefix on wrapped
// file keys and on the ManifestKey.
Bytes LittleEndian(quint32 v)
{
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

// Lets unique_ptr free OpenSSL cipher contexts on every path, including when Require throws in the
// middle.
struct CtxFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

// RFC 3394 key wrap.
Bytes Wrap(const Bytes &kek, const Bytes &key)
{
    // The wrap flag has to be set on the context before init, or OpenSSL refuses the wrap cipher.
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    Require(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_wrap(), nullptr,
                               reinterpret_cast<const unsigned char *>(kek.constData()), nullptr)
                == 1,
            "wrap init");
    // Wrapping adds 8 bytes, so a 32-byte key comes out as 40 bytes. The 16 spare bytes leave
    // room, and the buffer is truncated to what was written.
    Bytes out(key.size() + 16, '\0');
    int n = 0, m = 0;
    Require(EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
                              reinterpret_cast<const unsigned char *>(key.constData()), int(key.size()))
                == 1,
            "wrap");
    Require(EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n, &m) == 1, "wrap final");
    out.truncate(n + m);
    return out;
}

// AES-256-CBC, zero IV; with padding the library adds PKCS#7, without it the
// input must be whole blocks.
Bytes Encrypt(const Bytes &key, const Bytes &plain, bool padding)
{
    // Static and all zero, so every file encrypted here uses the same IV.
    static const unsigned char iv[16] = {};
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    Require(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                               reinterpret_cast<const unsigned char *>(key.constData()), iv)
                == 1,
            "cbc init");
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    // Padding adds at most one block of 16 bytes, so 32 spare bytes always fit. The truncate below
    // cuts the buffer to the real length.
    Bytes out(plain.size() + 32, '\0');
    int n = 0, m = 0;
    Require(EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
                              reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()))
                == 1,
            "cbc");
    Require(EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n, &m) == 1, "cbc final");
    out.truncate(n + m);
    return out;
}

// Always yields 32 bytes, the AES-256 key size. An iteration count of 0 is run as 1, so options
// with zero iterations still give a key.
Bytes Pbkdf2(const Bytes &password, const Bytes &salt, quint32 iterations, const EVP_MD *md)
{
    Bytes out(32, '\0');
    Require(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                              reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                              int(qMax<quint32>(iterations, 1)), md, 32, reinterpret_cast<unsigned char *>(out.data()))
                == 1,
            "PBKDF2");
    return out;
}

// Owns a libplist tree and frees it with its root. Nodes added into the tree become part of it, so
// only the root is ever wrapped here.
struct Plist
{
    plist_t node;
    explicit Plist(plist_t n) : node(n) {}
    ~Plist() { plist_free(node); }
    // Serialises to binary plist form, copies it into a Bytes, and frees libplist's buffer with
    // the matching call.
    Bytes binary() const
    {
        char *bin = nullptr;
        uint32_t length = 0;
        plist_to_bin(node, &bin, &length);
        Require(bin != nullptr, "plist_to_bin");
        Bytes out(bin, int(length));
        plist_to_bin_free(bin);
        return out;
    }
};

plist_t Data(const Bytes &b)
{
    return plist_new_data(b.constData(), uint64_t(b.size()));
}

// The class description an archive's $class UID points at: the class name and its chain of
// superclasses.
plist_t ClassInfo(const char *name, std::initializer_list<const char *> chain)
{
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "$classname", plist_new_string(name));
    plist_t classes = plist_new_array();
    for (const char *c : chain)
        plist_array_append_item(classes, plist_new_string(c));
    plist_dict_set_item(d, "$classes", classes);
    return d;
}

// The MBFile record as NSKeyedArchiver writes it.
Bytes FileRecord(const QString &relativePath, qint64 size, bool folder, const Bytes &encryptionKey)
{
    // The UIDs below are indexes into this array, so the order of the appends fixes them. $null is
    // at 0, the file dict at 1 and the path at 2. With a key, its data is at 3 and its class at 4,
    // which moves MBFile's class from 3 to 5.
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t file = plist_new_dict();
    plist_array_append_item(objects, file);                                           // 1
    plist_array_append_item(objects, plist_new_string(relativePath.toUtf8().constData())); // 2
    uint64_t mbfileClass = 3;
    plist_dict_set_item(file, "RelativePath", plist_new_uid(2));
    if (!encryptionKey.isEmpty()) {
        plist_t data = plist_new_dict();
        plist_dict_set_item(data, "NS.data", Data(encryptionKey));
        plist_dict_set_item(data, "$class", plist_new_uid(4));
        plist_array_append_item(objects, data);                                            // 3
        plist_array_append_item(objects, ClassInfo("NSMutableData", {"NSMutableData", "NSData", "NSObject"})); // 4
        plist_dict_set_item(file, "EncryptionKey", plist_new_uid(3));
        mbfileClass = 5;
    }
    plist_array_append_item(objects, ClassInfo("MBFile", {"MBFile", "NSObject"}));
    plist_dict_set_item(file, "$class", plist_new_uid(mbfileClass));
    plist_dict_set_item(file, "Size", plist_new_uint(uint64_t(size)));
    // Standard Unix mode words: a directory with 0755 permissions or a regular file with 0644.
    plist_dict_set_item(file, "Mode", plist_new_uint(folder ? 040755 : 0100644));
    plist_dict_set_item(file, "LastModified", plist_new_uint(1357380000));
    plist_dict_set_item(file, "Birth", plist_new_uint(1357380000));
    plist_dict_set_item(file, "UserID", plist_new_uint(501));
    plist_dict_set_item(file, "GroupID", plist_new_uint(501));
    plist_dict_set_item(file, "ProtectionClass", plist_new_uint(3));

    // Taking over the root makes it own $objects and $top, so freeing the root frees the whole
    // record.
    Plist root(plist_new_dict());
    plist_dict_set_item(root.node, "$version", plist_new_uint(100000));
    plist_dict_set_item(root.node, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root.node, "$top", top);
    plist_dict_set_item(root.node, "$objects", objects);
    return root.binary();
}

// Creates the parent folders first and fails unless every byte is written, so a short write cannot
// pass unnoticed.
void WriteFile(const QString &path, const Bytes &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    Require(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(), "write file");
}

void Exec(sqlite3 *db, const char *sql)
{
    // On failure, Require gets SQLite's own error message as its text.
    Require(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
}

// One Manifest.db row. In this file, flags are 2 for folders and 1 for files.
struct Row
{
    QString domain;
    QString relativePath;
    int flags;
    Bytes record;
};

// The keys of an encrypted backup: the password key, the class keys and their
// keybag.
struct Keys
{
    // Holds only the classes wrapped by the password key: classes 1 to 11 except 8. WriteBackup
    // uses classes 3 and 4.
    std::map<quint32, Bytes> classKeys;
    Bytes keybag;
};

// Tag, 4-byte big-endian length, then value. With absurd set, the length field says 0x7ffffff0
// whatever the value's real size is.
Bytes Tlv(const char *tag, const Bytes &value, bool absurd = false)
{
    return Bytes(tag, 4) + BigEndian(absurd ? 0x7ffffff0u : quint32(value.size())) + value;
}

Keys MakeKeys(const BackupWriteOptions &o)
{
    Keys k;
    const Bytes salt = Random(20);
    const Bytes doubleSalt = Random(20);
    // The password is run through SHA-256 PBKDF2 with the double salt first, then through SHA-1
    // PBKDF2 with the salt. A reader must repeat both steps in this order to open the class keys.
    const Bytes passwordKey = Pbkdf2(Pbkdf2(o.password, doubleSalt, o.doubleIterations, EVP_sha256()), salt,
                                     o.iterations, EVP_sha1());
    QList<QPair<QByteArray, Bytes>> tags = {
        {"VERS", BigEndian(3)},   {"TYPE", BigEndian(1)},          {"UUID", Random(16)},
        {"HMCK", Random(40)},     {"WRAP", BigEndian(0)},          {"SALT", salt},
        {"ITER", BigEndian(o.iterations)}, {"DPWT", BigEndian(1)}, {"DPIC", BigEndian(o.doubleIterations)},
        {"DPSL", doubleSalt},
    };
    // Eleven classes, each a run of five tags that starts with UUID, so a reader can tell where
    // each class key begins.
    for (quint32 cls = 1; cls <= 11; ++cls) {
        const Bytes key = Random(32);
        // Class 8 is kept on the device only: not wrapped by the password, so
        // its WPKY is nothing the password opens and a reader must skip it.
        const quint32 wrap = cls == 8 ? 1 : 2;
        tags.append({"UUID", Random(16)});
        tags.append({"CLAS", BigEndian(cls)});
        tags.append({"WRAP", BigEndian(wrap)});
        tags.append({"KTYP", BigEndian(0)});
        tags.append({"WPKY", wrap == 2 ? Wrap(passwordKey, key) : Random(40)});
        if (wrap == 2)
            k.classKeys[cls] = key;
    }
    // Only the first SALT gets the false length. A keybagLeaveOut entry drops every tag with that
    // name, for example all UUIDs at once.
    bool absurdDone = false;
    for (const auto &[tag, value] : tags) {
        if (o.keybagLeaveOut.contains(tag))
            continue;
        const bool absurd = o.keybagAbsurdLength && !absurdDone && tag == "SALT";
        absurdDone = absurdDone || absurd;
        k.keybag += Tlv(tag.constData(), value, absurd);
    }
    return k;
}

constexpr quint32 kFileClass = 3;
constexpr quint32 kManifestClass = 4;

} // namespace

// Uses the domain, a dash and the path under Documents, the same string Manifest.db's fileID is
// made from. The file is stored in a subfolder named by the first two hex characters of that ID.
QString BackupStoredPath(const QString &backupDir, const QString &exportRelativePath, const QString &domain)
{
    const QString id = QString::fromLatin1(Sha1Hex((domain + "-Documents/" + exportRelativePath).toUtf8()));
    return backupDir + u'/' + id.left(2) + u'/' + id;
}

bool WriteBackup(const QString &exportFolder, const QString &backupDir, const BackupWriteOptions &o, QString *error)
{
    try {
        // When encrypted is false, keys stays empty and is never read.
        QDir().mkpath(backupDir);
        const QDir source(exportFolder);
        Keys keys;
        if (o.encrypted)
            keys = MakeKeys(o);
        using Damage = BackupWriteOptions::Damage;

        QList<Row> rows;
        // Another app's file and a system file: a reader must keep to the app's domain.
        const QList<QPair<QString, QString>> others = {
            {QStringLiteral("HomeDomain"), QStringLiteral("Library/Preferences/com.apple.example.plist")},
            {QStringLiteral("AppDomain-com.example.other"),
             QStringLiteral("Documents/0123456789abcdef0123456789abcdef/DB/MM.sqlite")},
        };
        QDirIterator it(exportFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // The Documents folder itself needs a row, since the iterator lists only what is inside
        // it.
        rows.append({o.domain, QStringLiteral("Documents"), 2, FileRecord("Documents", 0, true, Bytes())});
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            // rel is relative to the export folder. It is the key into o.damage and the input to
            // BackupStoredPath.
            const QString rel = source.relativeFilePath(info.filePath());
            const QString path = QStringLiteral("Documents/") + rel;
            if (info.isDir()) {
                rows.append({o.domain, path, 2, FileRecord(path, 0, true, Bytes())});
                continue;
            }
            QFile in(info.filePath());
            Require(in.open(QIODevice::ReadOnly), "read export file");
            const Bytes content = in.readAll();
            const auto damage = o.damage.constFind(rel);
            const bool damaged = damage != o.damage.constEnd();
            const QString stored = BackupStoredPath(backupDir, rel, o.domain);
            qint64 size = content.size();
            // The record then claims one byte more than the file holds, while the stored bytes are
            // left as they are.
            if (damaged && damage.value() == Damage::WrongSize)
                size += 1;
            Bytes key;
            Bytes out = content;
            if (o.encrypted) {
                const Bytes fileKey = Random(32);
                // The file key, wrapped by class 3, with that class number in front: 4 + 40 = 44
                // bytes.
                key = LittleEndian(kFileClass) + Wrap(keys.classKeys[kFileClass], fileKey);
                if (damaged && damage.value() == Damage::BadPadding) {
                    // A final block ending in 0x11: no pad is longer than a block.
                    const int pad = 16 - int(content.size() % 16);
                    out = Encrypt(fileKey, content + Bytes(pad, char(0x11)), false);
                } else {
                    out = Encrypt(fileKey, content, true);
                }
            }
            // Applied after encryption, so an encrypted file loses part of its last cipher block.
            if (damaged && damage.value() == Damage::Truncated)
                out.chop(5);
            rows.append({o.domain, path, 1, FileRecord(path, size, false, key)});
            // A missing file still gets its row, so the manifest lists a file the backup does not
            // hold.
            if (!(damaged && damage.value() == Damage::Missing))
                WriteFile(stored, out);
        }
        // These are stored under their own domain, not under o.domain, so a reader that ignores
        // the domain would pick them up.
        for (const auto &[domain, path] : others) {
            const Bytes content("not the app's");
            Bytes key;
            Bytes out = content;
            if (o.encrypted) {
                const Bytes fileKey = Random(32);
                key = LittleEndian(kFileClass) + Wrap(keys.classKeys[kFileClass], fileKey);
                out = Encrypt(fileKey, content, true);
            }
            rows.append({domain, path, 1, FileRecord(path, content.size(), false, key)});
            const QString id = QString::fromLatin1(Sha1Hex((domain + u'-' + path).toUtf8()));
            WriteFile(backupDir + u'/' + id.left(2) + u'/' + id, out);
        }

        // Manifest.db, built in a scratch file next to the backup's.
        const QString scratch = backupDir + QStringLiteral("/Manifest.db.new");
        // Removes any scratch file left by an earlier run, so sqlite3_open starts an empty
        // database.
        QFile::remove(scratch);
        sqlite3 *db = nullptr;
        Require(sqlite3_open(QFile::encodeName(scratch).constData(), &db) == SQLITE_OK, "open Manifest.db");
        std::unique_ptr<sqlite3, int (*)(sqlite3 *)> guard(db, sqlite3_close);
        // A fixed 4096-byte page size keeps the file a whole number of pages, which unpadded
        // encryption below needs. DELETE journaling leaves no journal file behind to be picked up.
        Exec(db, "PRAGMA page_size=4096; PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF");
        // Writes the schema and two fixed Properties rows, then opens the transaction that the
        // COMMIT below closes around every insert.
        Exec(db, "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB);"
                 "CREATE INDEX FilesDomainIdx ON Files(domain);"
                 "CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);"
                 "INSERT INTO Properties VALUES ('salt', x'00112233'), ('passwordHash', x'44556677');"
                 "BEGIN");
        sqlite3_stmt *st = nullptr;
        Require(sqlite3_prepare_v2(db, "INSERT INTO Files VALUES (?, ?, ?, ?, ?)", -1, &st, nullptr) == SQLITE_OK,
                "prepare");
        for (const Row &r : rows) {
            // The same SHA-1 of domain, dash and path that named the stored file, so each row
            // finds its copy.
            const Bytes id = Sha1Hex((r.domain + u'-' + r.relativePath).toUtf8());
            const Bytes domain = r.domain.toUtf8();
            const Bytes path = r.relativePath.toUtf8();
            sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, domain.constData(), int(domain.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, path.constData(), int(path.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 4, r.flags);
            sqlite3_bind_blob(st, 5, r.record.constData(), int(r.record.size()), SQLITE_TRANSIENT);
            Require(sqlite3_step(st) == SQLITE_DONE, sqlite3_errmsg(db));
            // Resets the one prepared statement so it can be reused for the next row; the bindings
            // are replaced on each pass.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Exec(db, "COMMIT");
        // Closes the database before the file is read, so everything is on disk.
        guard.reset();
        QFile scratchFile(scratch);
        Require(scratchFile.open(QIODevice::ReadOnly), "read Manifest.db");
        Bytes manifestDb = scratchFile.readAll();
        scratchFile.close();
        QFile::remove(scratch);

        plist_t manifest = plist_new_dict();
        Plist manifestPlist(manifest);
        plist_dict_set_item(manifest, "Version", plist_new_string("10.0"));
        plist_dict_set_item(manifest, "IsEncrypted", plist_new_bool(o.encrypted));
        plist_dict_set_item(manifest, "WasPasscodeSet", plist_new_bool(true));
        if (o.encrypted) {
            // Manifest.db gets its own key, wrapped by class 4 with the class number in front, the
            // same layout as file keys.
            const Bytes manifestKey = Random(32);
            plist_dict_set_item(manifest, "BackupKeyBag", Data(keys.keybag));
            plist_dict_set_item(manifest, "ManifestKey",
                                Data(LittleEndian(kManifestClass) + Wrap(keys.classKeys[kManifestClass], manifestKey)));
            // Without padding, CBC takes only whole 16-byte blocks. 4096-byte pages always meet
            // this, and padManifest chooses between the two forms.
            Require(manifestDb.size() % 16 == 0, "Manifest.db is whole pages");
            manifestDb = Encrypt(manifestKey, manifestDb, o.padManifest);
        }
        WriteFile(backupDir + QStringLiteral("/Manifest.db"), manifestDb);
        // Written after Manifest.db has been encrypted, since both come from the same key.
        WriteFile(backupDir + QStringLiteral("/Manifest.plist"), manifestPlist.binary());

        Plist info(plist_new_dict());
        plist_dict_set_item(info.node, "Device Name", plist_new_string("Test iPhone"));
        plist_dict_set_item(info.node, "Product Version", plist_new_string("16.7"));
        WriteFile(backupDir + QStringLiteral("/Info.plist"), info.binary());
        Plist status(plist_new_dict());
        plist_dict_set_item(status.node, "IsFullBackup", plist_new_bool(true));
        plist_dict_set_item(status.node, "SnapshotState", plist_new_string("finished"));
        WriteFile(backupDir + QStringLiteral("/Status.plist"), status.binary());
        return true;
    } catch (const Failure &f) {
        if (error)
            *error = QString::fromUtf8(f.what());
        return false;
    }
}
