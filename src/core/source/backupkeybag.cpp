#include "core/source/backupkeybag.h"

namespace {

quint32 BigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// A 4-byte integer value (CLAS, WRAP, ITER, DPIC); false for any other length.
bool Integer(const QByteArray &value, quint32 *out)
{
    if (value.size() != 4)
        return false;
    *out = BigEndian32(value.constData());
    return true;
}

// A tag as text when it is printable, in hex otherwise.
QString TagName(const QByteArray &tag)
{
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
            *error = QStringLiteral("The backup's keybag is damaged: ") + text + u'.';
        return false;
    };
    BackupKeybag bag;
    bool headerUuid = false;
    bool haveIter = false;
    bool haveDpic = false;
    // Per class entry, which of its tags have been seen.
    struct Seen
    {
        bool clas = false, wrap = false, wpky = false;
    };
    QList<Seen> seen;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 8)
            return fail(QStringLiteral("a tag is cut short at byte %1").arg(pos));
        const QByteArray tag = bytes.mid(pos, 4);
        const quint32 length = BigEndian32(bytes.constData() + pos + 4);
        pos += 8;
        if (length > quint32(bytes.size() - pos))
            return fail(QStringLiteral("the tag %1 claims %2 bytes, but only %3 remain")
                            .arg(TagName(tag))
                            .arg(length)
                            .arg(bytes.size() - pos));
        const QByteArray value = bytes.mid(pos, length);
        pos += length;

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
        if (!bag.classKeys.isEmpty()) {
            BackupKeybag::ClassKey &k = bag.classKeys.last();
            Seen &s = seen.last();
            if (tag == "CLAS") {
                if (!Integer(value, &k.protectionClass))
                    return fail(QStringLiteral("a CLAS value is not 4 bytes long"));
                s.clas = true;
            } else if (tag == "WRAP") {
                if (!Integer(value, &k.wrap))
                    return fail(QStringLiteral("a WRAP value is not 4 bytes long"));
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
                return fail(QStringLiteral("the ITER value is not 4 bytes long"));
            haveIter = true;
        } else if (tag == "DPSL") {
            bag.doubleSalt = value;
        } else if (tag == "DPIC") {
            if (!Integer(value, &bag.doubleIterations))
                return fail(QStringLiteral("the DPIC value is not 4 bytes long"));
            haveDpic = true;
        }
    }

    if (bag.salt.isEmpty())
        return fail(QStringLiteral("the SALT tag is missing"));
    if (!haveIter)
        return fail(QStringLiteral("the ITER tag is missing"));
    if (bag.doubleSalt.isEmpty())
        return fail(QStringLiteral("the DPSL tag is missing"));
    if (!haveDpic)
        return fail(QStringLiteral("the DPIC tag is missing"));
    if (bag.iterations == 0 || bag.doubleIterations == 0)
        return fail(QStringLiteral("an iteration count is zero"));
    if (bag.iterations > kMaxKeybagIterations || bag.doubleIterations > kMaxKeybagDoubleIterations)
        return fail(QStringLiteral("the iteration counts (%1 and %2) are far beyond what a backup uses")
                        .arg(bag.iterations)
                        .arg(bag.doubleIterations));
    if (bag.classKeys.isEmpty())
        return fail(QStringLiteral("it holds no class keys"));
    for (qsizetype i = 0; i < bag.classKeys.size(); ++i) {
        if (!seen[i].clas || !seen[i].wrap || !seen[i].wpky)
            return fail(QStringLiteral("class entry %1 lacks its CLAS, WRAP or WPKY tag").arg(i + 1));
    }
    *keybag = bag;
    return true;
}

std::map<quint32, SecretBytes> UnlockKeybag(const BackupKeybag &keybag, const QByteArray &password)
{
    std::map<quint32, SecretBytes> keys;
    const SecretBytes passwordKey = DerivePasswordKey(password, keybag.doubleSalt, keybag.doubleIterations,
                                                      keybag.salt, keybag.iterations);
    if (passwordKey.isEmpty())
        return keys;
    for (const BackupKeybag::ClassKey &k : keybag.classKeys) {
        if (!(k.wrap & 2))
            continue;
        SecretBytes key = UnwrapKey(passwordKey, k.wrappedKey);
        if (key.isEmpty())
            return {};
        keys[k.protectionClass] = std::move(key);
    }
    return keys;
}
