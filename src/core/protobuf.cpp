/*
 * Walks a wire-format message field by field: each key varint gives a field number and wire type,
 * readVarint and readFixed consume the value while advancing one shared position, and
 * ReadProtobufFields keeps each whole field until the bytes run out or a field fails. ProtobufText
 * then picks the latest length-delimited field with a given number from that list.
 */
#include "core/protobuf.h"

namespace {

// Field numbers go up to 2^29 - 1.
constexpr quint64 kMaxFieldNumber = (quint64(1) << 29) - 1;

// Reads a varint at pos; false when it runs past the end or beyond ten bytes.
bool readVarint(const char *data, qsizetype size, qsizetype &pos, quint64 &value)
{
    value = 0;
    // Ten bytes at most, shifts 0 to 63; a tenth byte whose high bit is still set fails, and bits
    // shifted past 63 are lost.
    for (int shift = 0; shift < 70; shift += 7) {
        if (pos >= size)
            return false;
        const auto byte = static_cast<unsigned char>(data[pos++]);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool readFixed(const char *data, qsizetype size, qsizetype &pos, int bytes, quint64 &value)
{
    // Little-endian: byte i lands at bit 8*i, so the bytes 01 02 read as fixed give 0x0201.
    if (size - pos < bytes)
        return false;
    value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= quint64(static_cast<unsigned char>(data[pos + i])) << (8 * i);
    pos += bytes;
    return true;
}

} // namespace

QList<ProtobufField> ReadProtobufFields(const QByteArray &message, bool *complete)
{
    QList<ProtobufField> fields;
    const char *data = message.constData();
    const qsizetype size = message.size();
    qsizetype pos = 0;
    bool ok = true;
    while (pos < size) {
        quint64 key = 0;
        // key >> 3 is the field number and key & 7 the wire type; a key of 0x12 is field 2,
        // length-delimited.
        if (!readVarint(data, size, pos, key) || (key >> 3) == 0 || (key >> 3) > kMaxFieldNumber) {
            ok = false;
            break;
        }
        ProtobufField field;
        field.number = quint32(key >> 3);
        switch (key & 7) {
        case ProtobufField::Varint:
            field.type = ProtobufField::Varint;
            ok = readVarint(data, size, pos, field.value);
            break;
        case ProtobufField::Fixed64:
            field.type = ProtobufField::Fixed64;
            ok = readFixed(data, size, pos, 8, field.value);
            break;
        case ProtobufField::Fixed32:
            field.type = ProtobufField::Fixed32;
            ok = readFixed(data, size, pos, 4, field.value);
            break;
        case ProtobufField::LengthDelimited: {
            field.type = ProtobufField::LengthDelimited;
            quint64 length = 0;
            // Compared as unsigned so that a huge length never wraps around.
            ok = readVarint(data, size, pos, length) && length <= quint64(size - pos);
            if (ok) {
                field.bytes = message.mid(pos, qsizetype(length));
                pos += qsizetype(length);
            }
            break;
        }
        default:
            // Groups (3, 4) are long retired and 6, 7 were never defined: the
            // rest of the message cannot be told apart from garbage.
            ok = false;
        }
        if (!ok)
            break;
        fields.append(field);
    }
    // The field that failed is not appended; every field before it is still returned.
    if (complete)
        *complete = ok;
    return fields;
}

QString ProtobufText(const QList<ProtobufField> &fields, quint32 number)
{
    for (qsizetype i = fields.size() - 1; i >= 0; --i) {
        const ProtobufField &f = fields.at(i);
        if (f.number == number && f.type == ProtobufField::LengthDelimited)
            return f.bytes.isEmpty() ? QStringLiteral("") : QString::fromUtf8(f.bytes);
    }
    return QString();
}
