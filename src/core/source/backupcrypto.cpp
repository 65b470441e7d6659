/*
 * Wraps OpenSSL for reading an encrypted backup: a password becomes a key through two PBKDF2
 * rounds, that key unwraps class keys, and a class key decrypts AES-256-CBC data, either held in
 * memory or streamed from a file. Every derived or unwrapped key comes back as SecretBytes, which
 * wipes its buffer on destruction and on move-assignment, so keys pass between these functions by
 * move only. DecryptDatabase builds on DecryptBlocks and then uses the SQLite header to decide
 * about padding, while DecryptFileTo decrypts chunk by chunk and trims to a recorded size.
 */
#include "core/source/backupcrypto.h"

#include <QCoreApplication>
#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <limits>
#include <memory>

namespace {

// AES-256 key length; every function here rejects a key of any other size before calling OpenSSL.
constexpr int kKeyBytes = 32;
constexpr int kBlock = 16;

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// CBC is used with this all-zero IV for every file and database.
const unsigned char kZeroIv[kBlock] = {};

} // namespace

// Zero-filled room of the given size, for OpenSSL to write a derived or unwrapped key into.
SecretBytes::SecretBytes(qsizetype size) : m_bytes(size, '\0') {}

SecretBytes::SecretBytes(const char *data, qsizetype size) : m_bytes(data, size) {}

SecretBytes::~SecretBytes()
{
    wipe();
}

// The source is reset to empty, so its destructor has nothing to wipe and this object holds the
// only reference to the key.
SecretBytes::SecretBytes(SecretBytes &&other) noexcept : m_bytes(std::move(other.m_bytes))
{
    other.m_bytes = QByteArray();
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    // Without the self-check, wipe() would destroy the very key about to be kept.
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes = QByteArray();
    }
    return *this;
}

void SecretBytes::wipe()
{
    WipeBytes(m_bytes);
    m_bytes = QByteArray();
}

// The bytes are overwritten but the array keeps its length, so callers see a wiped buffer rather
// than an empty one.
void WipeBytes(QByteArray &bytes)
{
    // data() detaches a shared buffer first; wiping a copy that someone else
    // still holds would be pointless, wiping the one we own is the point.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

SecretBytes DerivePasswordKey(const QByteArray &password, const QByteArray &doubleSalt, quint32 doubleIterations,
                              const QByteArray &salt, quint32 iterations)
{
    // PKCS5_PBKDF2_HMAC takes an int count, so a count above INT_MAX would turn negative in the
    // cast; zero is also refused, and either case gives an empty key.
    if (doubleIterations == 0 || iterations == 0 || doubleIterations > quint32(INT_MAX) || iterations > quint32(INT_MAX))
        return {};
    // First round: SHA-256 over the password; these 32 bytes then act as the password of the SHA-1
    // round, and the destructor wipes them on every return path.
    SecretBytes first(kKeyBytes);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(doubleSalt.constData()), int(doubleSalt.size()),
                          int(doubleIterations), EVP_sha256(), kKeyBytes, first.data())
        != 1)
        return {};
    SecretBytes key(kKeyBytes);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(first.data()), int(first.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), int(iterations),
                          EVP_sha1(), kKeyBytes, key.data())
        != 1)
        return {};
    return key;
}

SecretBytes UnwrapKey(const SecretBytes &key, const QByteArray &wrapped)
{
    // RFC 3394: 8 bytes of integrity value, then the key in 8-byte blocks.
    if (key.size() != kKeyBytes || wrapped.size() < 24 || wrapped.size() % 8 != 0)
        return {};
    // RFC 3394 needs at least two 8-byte blocks after the integrity value, hence the minimum of
    // 24; a 32-byte class key comes wrapped as 40 bytes.
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return {};
    // OpenSSL refuses the wrap modes through EVP unless this flag is set; the null IV selects the
    // standard RFC 3394 integrity value.
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_wrap(), nullptr, key.data(), nullptr) != 1)
        return {};
    SecretBytes out(wrapped.size() + kBlock);
    int n = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &n, reinterpret_cast<const unsigned char *>(wrapped.constData()),
                          int(wrapped.size()))
        != 1)
        return {};
    int tail = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return {};
    const int length = n + tail;
    // Unwrapping strips exactly the 8 integrity bytes (40 in, 32 out); any other length is treated
    // as a failure.
    if (length != wrapped.size() - 8)
        return {};
    return SecretBytes(reinterpret_cast<const char *>(out.data()), length);
}

QByteArray DecryptBlocks(const SecretBytes &key, const QByteArray &data, QString *error)
{
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return QByteArray();
    };
    // Empty data passes both checks and decrypts to an empty array with no error set;
    // DecryptDatabase gives that case its own message.
    if (key.size() != kKeyBytes)
        return fail(QCoreApplication::translate("BackupError", "密钥长度不是 32 字节"));
    if (data.size() % kBlock != 0)
        return fail(QCoreApplication::translate("BackupError", "加密数据不完整（%1 字节，不是 16 字节块的整数倍）")
                        .arg(data.size()));
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), kZeroIv) != 1)
        return fail(QCoreApplication::translate("BackupError", "无法设置解密算法"));
    // With padding off, the last block comes back as decrypted, so callers decide for themselves
    // whether a pad is there.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One extra block of room, because DecryptUpdate may write more than it was given in a single
    // call; truncate() then keeps only what was produced.
    QByteArray out(data.size() + kBlock, Qt::Uninitialized);
    int n = 0;
    int tail = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
                          reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()))
            != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n, &tail) != 1)
        return fail(QCoreApplication::translate("BackupError", "数据无法解密"));
    out.truncate(n + tail);
    return out;
}

bool DecryptFileTo(const SecretBytes &key, const QString &from, const QString &to, qint64 size, QString *error)
{
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (key.size() != kKeyBytes)
        return fail(QCoreApplication::translate("BackupError", "其密钥长度不是 32 字节"));
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QCoreApplication::translate("BackupError", "该文件无法读取：%1").arg(in.errorString()));
    const qint64 total = in.size();
    // An empty file is rejected as well, because PKCS#7 always adds at least one byte; for
    // example, 32 bytes of ciphertext can hold at most 31 bytes of plaintext, so a recorded size
    // of 32 fails here.
    if (total % kBlock != 0 || total == 0)
        return fail(QCoreApplication::translate("BackupError", "文件不完整（%1 字节，不是 16 字节块的整数倍）").arg(total));
    // The padding adds 1 to 16 bytes, so the plaintext is at most total - 1.
    const bool whole = size < 0;
    if (whole)
        size = std::numeric_limits<qint64>::max();
    else if (total - 1 < size)
        return fail(QCoreApplication::translate("BackupError", "文件不完整（%1 字节的加密数据容纳不下记录的大小 %2）")
                        .arg(total)
                        .arg(size));

    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QCoreApplication::translate("BackupError", "无法写入解密后的副本：%1").arg(out.errorString()));
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), kZeroIv) != 1)
        return fail(QCoreApplication::translate("BackupError", "无法设置解密算法"));

    // Reads 1 MiB at a time; the plaintext buffer has one block of spare room for what
    // DecryptUpdate may carry over from earlier input.
    constexpr qint64 kChunk = 1 << 20;
    QByteArray chunk;
    QByteArray plain(kChunk + kBlock, Qt::Uninitialized);
    qint64 written = 0;   // plaintext bytes produced so far
    // Writes only the part of each piece that still falls within size, for example size 100,
    // written 96, n 16 gives wanted 4. Written still counts the whole piece, so the later check
    // sees the full plaintext length.
    const auto keep = [&](const unsigned char *bytes, int n) {
        // Everything past the recorded size is dropped.
        const qint64 wanted = qMin<qint64>(n, qMax<qint64>(0, size - written));
        written += n;
        return wanted == 0 || out.write(reinterpret_cast<const char *>(bytes), wanted) == wanted;
    };
    while (!in.atEnd()) {
        chunk = in.read(kChunk);
        // An empty read while the file is not at its end means the read failed.
        if (chunk.isEmpty())
            return fail(QCoreApplication::translate("BackupError", "该文件无法读取：%1").arg(in.errorString()));
        int n = 0;
        if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &n,
                              reinterpret_cast<const unsigned char *>(chunk.constData()), int(chunk.size()))
            != 1)
            return fail(QCoreApplication::translate("BackupError", "文件无法解密"));
        if (!keep(reinterpret_cast<const unsigned char *>(plain.constData()), n))
            return fail(QCoreApplication::translate("BackupError", "无法写入解密后的副本：%1").arg(out.errorString()));
    }
    int tail = 0;
    // The final call checks and removes the PKCS#7 padding; a wrong key almost always fails here.
    // Its output reuses the start of plain, which has already been written out.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &tail) != 1)
        return fail(QCoreApplication::translate("BackupError", "文件的填充无效（密钥错误或文件已损坏）"));
    if (!keep(reinterpret_cast<const unsigned char *>(plain.constData()), tail))
        return fail(QCoreApplication::translate("BackupError", "无法写入解密后的副本：%1").arg(out.errorString()));
    WipeBytes(plain);
    // Only a size recorded by the caller can be too short; for whole-file decryption, size is the
    // largest qint64 value.
    if (!whole && written < size)
        return fail(QCoreApplication::translate("BackupError", "文件只有 %1 字节，少于记录的大小 %2").arg(written).arg(size));
    // Pushes QFile's buffered bytes to disk so that a write error shows up here instead of being
    // lost when the file closes.
    if (!out.flush())
        return fail(QCoreApplication::translate("BackupError", "无法写入解密后的副本：%1").arg(out.errorString()));
    return true;
}

QByteArray DecryptDatabase(const SecretBytes &key, const QByteArray &data, QString *error)
{
    QByteArray plain = DecryptBlocks(key, data, error);
    if (plain.isEmpty()) {
        if (error && error->isEmpty())
            *error = QCoreApplication::translate("BackupError", "文件是空的");
        return plain;
    }
    static const QByteArray kMagic("SQLite format 3\0", 16);
    // A SQLite header is 100 bytes and starts with this 16-byte string, including its NUL;
    // anything else means a wrong key or damaged data.
    if (plain.size() < 100 || !plain.startsWith(kMagic)) {
        if (error)
            *error = QCoreApplication::translate("BackupError", "解密后不是数据库（密钥错误或文件已损坏）");
        return QByteArray();
    }
    const auto *header = reinterpret_cast<const unsigned char *>(plain.constData());
    // Page size is a big-endian 16-bit value at offset 16, where 1 stands for 65536.
    qint64 pageSize = (qint64(header[16]) << 8) | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    // A whole number of pages means no pad is present. For example, 4 pages of 4096 bytes
    // decrypting to 16400 bytes whose last 16 bytes all equal 16 are cut back to 16384. A page
    // size below 512 leaves the data untouched.
    if (pageSize >= 512 && plain.size() % pageSize != 0) {
        const int pad = static_cast<unsigned char>(plain.back());
        bool valid = pad >= 1 && pad <= kBlock && pad <= plain.size();
        for (int i = 1; valid && i <= pad; ++i)
            valid = static_cast<unsigned char>(plain.at(plain.size() - i)) == pad;
        if (valid)
            plain.chop(pad);
    }
    return plain;
}
