#include "core/source/manifestplist.h"

#include "core/source/plistdocument.h"

#include <QFile>

namespace {

// A real Manifest.plist is a few kilobytes; more is not one.
constexpr qint64 kMaxManifestPlistBytes = 16 << 20;

} // namespace

bool ParseManifestPlist(const QByteArray &bytes, ManifestPlist *manifest, QString *error)
{
    const auto fail = [&](const QString &text) {
        if (error)
            *error = QStringLiteral("Manifest.plist ") + text + u'.';
        return false;
    };
    const PlistDocument doc(bytes);
    if (!doc.root() || plist_get_node_type(doc.root()) != PLIST_DICT)
        return fail(QStringLiteral("is not a property list"));

    ManifestPlist m;
    // A missing IsEncrypted means a plain backup.
    if (const plist_t node = PlistDictItem(doc.root(), "IsEncrypted"); node && !PlistBool(node, &m.encrypted))
        return fail(QStringLiteral("has an IsEncrypted value that is not true or false"));
    if (m.encrypted) {
        if (!PlistData(PlistDictItem(doc.root(), "BackupKeyBag"), &m.keybag) || m.keybag.isEmpty())
            return fail(QStringLiteral("says the backup is encrypted but holds no BackupKeyBag"));
        if (!PlistData(PlistDictItem(doc.root(), "ManifestKey"), &m.manifestKey) || m.manifestKey.size() < 4 + 24)
            return fail(QStringLiteral("says the backup is encrypted but holds no usable ManifestKey"));
    }
    *manifest = m;
    return true;
}

bool ReadManifestPlist(const QString &path, ManifestPlist *manifest, QString *error)
{
    QFile file(path);
    const auto fail = [&](const QString &text) {
        if (error)
            *error = QStringLiteral("Manifest.plist ") + text + u'.';
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    if (file.size() > kMaxManifestPlistBytes)
        return fail(QStringLiteral("is too large to be a backup manifest"));
    return ParseManifestPlist(file.read(kMaxManifestPlistBytes), manifest, error);
}
