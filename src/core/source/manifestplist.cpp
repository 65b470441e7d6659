/*
 * Reads Manifest.plist into a ManifestPlist. ReadManifestPlist opens the file, rejects one over
 * the size cap and hands its bytes to ParseManifestPlist. That function parses them through
 * PlistDocument and checks the encryption fields. Both functions build the result locally and copy
 * it to *manifest only on success, so a failure leaves the caller's struct unchanged.
 */
#include "core/source/manifestplist.h"

#include "core/source/plistdocument.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// A real Manifest.plist is a few kilobytes; more is not one.
constexpr qint64 kMaxManifestPlistBytes = 16 << 20;

} // namespace

bool ParseManifestPlist(const QByteArray &bytes, ManifestPlist *manifest, QString *error)
{
    const auto fail = [&](const QString &text) {
        if (error)
            *error = QCoreApplication::translate("BackupError", "Manifest.plist %1。").arg(text);
        return false;
    };
    const PlistDocument doc(bytes);
    if (!doc.root() || plist_get_node_type(doc.root()) != PLIST_DICT)
        return fail(QCoreApplication::translate("BackupError", "不是属性列表"));

    ManifestPlist m;
    // A missing IsEncrypted means a plain backup.
    if (const plist_t node = PlistDictItem(doc.root(), "IsEncrypted"); node && !PlistBool(node, &m.encrypted))
        return fail(QCoreApplication::translate("BackupError", "的 IsEncrypted 值既不是 true 也不是 false"));
    if (m.encrypted) {
        if (!PlistData(PlistDictItem(doc.root(), "BackupKeyBag"), &m.keybag) || m.keybag.isEmpty())
            return fail(QCoreApplication::translate("BackupError", "表明备份已加密，却没有 BackupKeyBag"));
        // Needs four class bytes and then at least 24 bytes of wrapped key; extract applies the
        // same minimum to a file's EncryptionKey.
        if (!PlistData(PlistDictItem(doc.root(), "ManifestKey"), &m.manifestKey) || m.manifestKey.size() < 4 + 24)
            return fail(QCoreApplication::translate("BackupError", "表明备份已加密，却没有可用的 ManifestKey"));
    }
    *manifest = m;
    return true;
}

bool ReadManifestPlist(const QString &path, ManifestPlist *manifest, QString *error)
{
    QFile file(path);
    const auto fail = [&](const QString &text) {
        if (error)
            *error = QCoreApplication::translate("BackupError", "Manifest.plist %1。").arg(text);
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return fail(QCoreApplication::translate("BackupError", "无法读取：%1").arg(file.errorString()));
    if (file.size() > kMaxManifestPlistBytes)
        return fail(QCoreApplication::translate("BackupError", "太大，不会是备份的清单"));
    // The read is capped at the same limit, so a file that grew after the size check still yields
    // at most 16 MiB.
    return ParseManifestPlist(file.read(kMaxManifestPlistBytes), manifest, error);
}
