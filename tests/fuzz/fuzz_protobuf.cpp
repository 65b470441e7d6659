// Fuzz target: a protocol buffer blob from a store (the contact remark blob of
// WCDB_Contact), through the tolerant wire-format reader.
#include "core/protobuf.h"
#include "core/splitcontacts.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    bool complete = false;
    const QList<ProtobufField> fields = ReadProtobufFields(bytes, &complete);
    // Every field costs at least two bytes (key and value), and no field's
    // bytes can be more than the message holds.
    if (fields.size() * 2 > bytes.size())
        __builtin_trap();
    qsizetype carried = 0;
    for (const ProtobufField &f : fields) {
        if (f.number == 0)
            __builtin_trap();
        carried += f.bytes.size();
        ProtobufText(fields, f.number);
        // A length-delimited field is a message itself in most blobs.
        if (f.type == ProtobufField::LengthDelimited)
            ReadProtobufFields(f.bytes);
    }
    if (carried > bytes.size())
        __builtin_trap();
    if (complete && bytes.isEmpty() != fields.isEmpty())
        __builtin_trap();
    ReadContactRemark(bytes);
    return 0;
}
