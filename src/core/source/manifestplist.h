#pragma once

// Manifest.plist of a backup: whether it is encrypted, and then its keybag and
// the key of Manifest.db.

#include <QByteArray>
#include <QString>

struct ManifestPlist
{
    bool encrypted = false;
    QByteArray keybag;        // BackupKeyBag
    QByteArray manifestKey;   // ManifestKey: 4-byte little-endian class + wrapped key
};

// False with an English reason when the file cannot be read, is no property
// list, or an encrypted backup lacks its keybag or its Manifest.db key.
bool ReadManifestPlist(const QString &path, ManifestPlist *manifest, QString *error);
// The same for the file's bytes.
bool ParseManifestPlist(const QByteArray &bytes, ManifestPlist *manifest, QString *error);
