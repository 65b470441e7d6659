#pragma once

// The `file` blob of a Manifest.db row: an NSKeyedArchiver binary plist of an
// MBFile object. The archive is a graph: `$top.root` points (by UID) into the
// `$objects` array, and the object's values are either inline or UIDs of
// further entries of `$objects`.

#include <QByteArray>
#include <QString>

struct ArchivedFileRecord
{
    bool hasSize = false;
    qint64 size = 0;               // Size
    QByteArray encryptionKey;      // EncryptionKey: 4-byte class + wrapped key; empty in a plain backup
};

// Reads the record. False with an English reason when the blob is not an
// archive, has no root object, or a value has an unexpected type.
bool ReadArchivedFileRecord(const QByteArray &blob, ArchivedFileRecord *record, QString *error);
