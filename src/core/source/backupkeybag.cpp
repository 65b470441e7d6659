/*
 * Turns a keybag's tag-length-value bytes into a BackupKeybag and then, given a password, into the
 * class keys it protects. ParseKeybag checks only structure, the presence of fields and the range
 * of the counts; a wrong password shows up only in UnlockKeybag, through the unwrap integrity
 * check. UnlockKeybag relies on a keybag that ParseKeybag has accepted, with non-zero, bounded
 * counts and salts present.
 */
#include "core/source/backupkeybag.h"

#include <QCoreApplication>

namespace {

// The caller must make sure four bytes are readable at p; they are read as unsigned, most
// significant first.
quint32 BigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// A 4-byte integer value (CLAS, WRAP, ITER, DPIC); false for any other length.
bool Integer(const QByteArray &value, quint32 *out)
{
    // For example, the value bytes 00 00 27 10 give 10000.
    if (value.size() != 4)
        return false;
    *out = BigEndian32(value.constData());
    return true;
}

// A tag as text when it is printable, in hex otherwise.
QString TagName(const QByteArray &tag)
{
    // Whether char is signed or unsigned, a byte of 0x80 or above fails one of the two tests, so
    // only ASCII 0x20 to 0x7e stays text; the bytes 01 02 03 04 become "0x01020304".
    for (char c : tag)
        if (c < 0x20 || c > 0x7e)
            return QStringLiteral("0x") + QString::fromLatin1(tag.toHex());
    return QString::fromLatin1(tag);
}

} // namespace

bool ParseKeybag(const QByteArray &bytes, BackupKeybag *keybag, QString *error)
{
    const auto fail = [&](const QString &text) {
        if (error)
            *error = QCoreApplication::translate("BackupError", "备份的密钥包已损坏：%1。").arg(text);
        return false;
    };
    // Work goes into a local keybag, so *keybag is only assigned when every check has passed.
    BackupKeybag bag;
    bool headerUuid = false;
    bool haveIter = false;
    bool haveDpic = false;
    // Per class entry, which of its tags have been seen.
    struct Seen
    {
        bool clas = false, wrap = false, wpky = false;
    };
    // Kept in step with bag.classKeys: index i records which tags class entry i has seen.
    QList<Seen> seen;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // Each tag needs 8 bytes for its name and length before its value.
        if (bytes.size() - pos < 8)
            return fail(QCoreApplication::translate("BackupError", "第 %1 字节处的标记不完整").arg(pos));
        const QByteArray tag = bytes.mid(pos, 4);
        const quint32 length = BigEndian32(bytes.constData() + pos + 4);
        pos += 8;
        // Compares against the bytes left after the header; for example, a 20-byte keybag whose
        // first tag claims 100 bytes fails with 12 left.
        if (length > quint32(bytes.size() - pos))
            return fail(QCoreApplication::translate("BackupError", "标记 %1 声称有 %2 字节，但只剩 %3 字节")
                            .arg(TagName(tag))
                            .arg(length)
                            .arg(bytes.size() - pos));
        const QByteArray value = bytes.mid(pos, length);
        pos += length;

        // The first UUID belongs to the header; each later one starts a class entry, and every tag
        // after that goes to the newest entry.
        if (tag == "UUID") {
            // The header has its UUID; every later one starts a class entry.
            if (!headerUuid) {
                headerUuid = true;
            } else {
                bag.classKeys.append(BackupKeybag::ClassKey());
                seen.append(Seen());
            }
            continue;
        }
        // Inside a class entry, unknown tags are skipped and a repeated tag overwrites the earlier
        // one; header tags before the second UUID follow the same rule.
        if (!bag.classKeys.isEmpty()) {
            BackupKeybag::ClassKey &k = bag.classKeys.last();
            Seen &s = seen.last();
            if (tag == "CLAS") {
                if (!Integer(value, &k.protectionClass))
                    return fail(QCoreApplication::translate("BackupError", "CLAS 值的长度不是 4 字节"));
                s.clas = true;
            } else if (tag == "WRAP") {
                if (!Integer(value, &k.wrap))
                    return fail(QCoreApplication::translate("BackupError", "WRAP 值的长度不是 4 字节"));
                s.wrap = true;
            } else if (tag == "WPKY") {
                k.wrappedKey = value;
                s.wpky = true;
            }
            continue;
        }
        if (tag == "SALT") {
            bag.salt = value;
        } else if (tag == "ITER") {
            if (!Integer(value, &bag.iterations))
                return fail(QCoreApplication::translate("BackupError", "ITER 值的长度不是 4 字节"));
            haveIter = true;
        } else if (tag == "DPSL") {
            bag.doubleSalt = value;
        } else if (tag == "DPIC") {
            if (!Integer(value, &bag.doubleIterations))
                return fail(QCoreApplication::translate("BackupError", "DPIC 值的长度不是 4 字节"));
            haveDpic = true;
        }
    }

    // An empty SALT or DPSL value counts as missing; ITER and DPIC use flags because their zero
    // values are judged separately, below.
    if (bag.salt.isEmpty())
        return fail(QCoreApplication::translate("BackupError", "缺少 SALT 标记"));
    if (!haveIter)
        return fail(QCoreApplication::translate("BackupError", "缺少 ITER 标记"));
    if (bag.doubleSalt.isEmpty())
        return fail(QCoreApplication::translate("BackupError", "缺少 DPSL 标记"));
    if (!haveDpic)
        return fail(QCoreApplication::translate("BackupError", "缺少 DPIC 标记"));
    if (bag.iterations == 0 || bag.doubleIterations == 0)
        return fail(QCoreApplication::translate("BackupError", "迭代次数为零"));
    // These caps keep a crafted keybag from making the derivation run for hours.
    if (bag.iterations > kMaxKeybagIterations || bag.doubleIterations > kMaxKeybagDoubleIterations)
        return fail(QCoreApplication::translate("BackupError", "迭代次数（%1 和 %2）远远超出备份所用的次数")
                        .arg(bag.iterations)
                        .arg(bag.doubleIterations));
    if (bag.classKeys.isEmpty())
        return fail(QCoreApplication::translate("BackupError", "其中没有类密钥"));
    // Every class entry must have all three tags, even an entry whose WRAP later means it is
    // skipped.
    for (qsizetype i = 0; i < bag.classKeys.size(); ++i) {
        if (!seen[i].clas || !seen[i].wrap || !seen[i].wpky)
            return fail(QCoreApplication::translate("BackupError", "第 %1 个类条目缺少 CLAS、WRAP 或 WPKY 标记").arg(i + 1));
    }
    *keybag = bag;
    return true;
}

std::map<quint32, SecretBytes> UnlockKeybag(const BackupKeybag &keybag, const QByteArray &password)
{
    std::map<quint32, SecretBytes> keys;
    // The slow step: the two PBKDF2 rounds at the keybag's counts.
    const SecretBytes passwordKey = DerivePasswordKey(password, keybag.doubleSalt, keybag.doubleIterations,
                                                      keybag.salt, keybag.iterations);
    if (passwordKey.isEmpty())
        return keys;
    for (const BackupKeybag::ClassKey &k : keybag.classKeys) {
        // Only class keys whose WRAP has the value-2 bit set are wrapped with the password key;
        // the others are left out of the result.
        if (!(k.wrap & 2))
            continue;
        SecretBytes key = UnwrapKey(passwordKey, k.wrappedKey);
        // A failed integrity check means a wrong password, and returning an empty map drops, and
        // so wipes, any keys already unwrapped.
        if (key.isEmpty())
            return {};
        // A repeated protection class replaces the earlier key, and move-assignment wipes the key
        // it replaces.
        keys[k.protectionClass] = std::move(key);
    }
    return keys;
}
