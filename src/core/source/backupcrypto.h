#pragma once

// The backup's cryptography, all of it done by OpenSSL: the two-step password
// key derivation, RFC 3394 key unwrap and AES-256-CBC with a zero IV.

#include <QByteArray>
#include <QString>

// Bytes that hold key material: wiped (OPENSSL_cleanse) when they go away or
// are replaced. Copies are not made implicitly, so no second unwiped buffer
// exists behind the caller's back.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(qsizetype size);
    SecretBytes(const char *data, qsizetype size);
    ~SecretBytes();
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    void wipe();
    bool isEmpty() const { return m_bytes.isEmpty(); }
    qsizetype size() const { return m_bytes.size(); }
    const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(m_bytes.constData()); }
    unsigned char *data() { return reinterpret_cast<unsigned char *>(m_bytes.data()); }

private:
    QByteArray m_bytes;
};

// Wipes a buffer that held a password or a key.
void WipeBytes(QByteArray &bytes);

// PBKDF2-HMAC-SHA1(PBKDF2-HMAC-SHA256(password, doubleSalt, doubleIterations, 32), salt, iterations, 32).
// Empty on failure (the library refused).
SecretBytes DerivePasswordKey(const QByteArray &password, const QByteArray &doubleSalt, quint32 doubleIterations,
                              const QByteArray &salt, quint32 iterations);

// RFC 3394 unwrap of `wrapped` with a 32-byte key. Empty when the integrity
// check fails: the wrapping key is not the one it was wrapped with.
SecretBytes UnwrapKey(const SecretBytes &key, const QByteArray &wrapped);

// AES-256-CBC decryption with a zero IV and no padding removed; `data` must be
// a whole number of blocks. Empty with a reason on failure.
QByteArray DecryptBlocks(const SecretBytes &key, const QByteArray &data, QString *error);

// Decrypts the file `from` (AES-256-CBC, zero IV, PKCS#7 padding) into `to`,
// keeping the first `size` bytes of the plaintext (all of it when size < 0). Works in chunks, so a store
// of gigabytes never sits in memory. Returns false with an English reason: a
// ciphertext that is not whole blocks or shorter than `size` ("truncated"), a
// padding that does not check out, or a plaintext shorter than `size`.
bool DecryptFileTo(const SecretBytes &key, const QString &from, const QString &to, qint64 size, QString *error);

// Decrypts the whole of `data` (AES-256-CBC, zero IV) as a database: the
// plaintext may or may not end in PKCS#7 padding, so a valid pad is stripped
// only when the plaintext is not a whole number of the database's pages. The
// page size is read from the SQLite header. Empty with a reason when the data
// is not whole blocks or does not decrypt to a database.
QByteArray DecryptDatabase(const SecretBytes &key, const QByteArray &data, QString *error);
