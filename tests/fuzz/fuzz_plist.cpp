// Fuzz target: a property list from a backup, binary or XML, as the two
// readers of one take it: Manifest.plist, and the NSKeyedArchiver file record
// of a Manifest.db row, whose UIDs point around the $objects array.
#include "core/source/keyedarchive.h"
#include "core/source/manifestplist.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ManifestPlist manifest;
    QString error;
    if (ParseManifestPlist(bytes, &manifest, &error)) {
        if (manifest.encrypted && (manifest.keybag.isEmpty() || manifest.manifestKey.size() < 28))
            __builtin_trap();
    } else if (error.isEmpty()) {
        __builtin_trap();
    }

    ArchivedFileRecord record;
    error.clear();
    if (ReadArchivedFileRecord(bytes, &record, &error)) {
        if (record.size < 0)
            __builtin_trap();
    } else if (error.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
