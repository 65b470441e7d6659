/*
 * Appends protocol buffer fields to a byte array in wire format. Each call writes a tag varint
 * (field number shifted left by three, OR the wire type), then the value, and returns the writer
 * so calls can be chained.
 */
#include "support/protobufwriter.h"

QByteArray ProtobufWriter::encodeVarint(quint64 value)
{
    QByteArray out;
    // Seven bits go into each byte, lowest first, with the high bit set while more follow: 300
    // gives 0xAC then 0x02. Zero still writes one byte, hence the do-while.
    do {
        char byte = char(value & 0x7f);
        value >>= 7;
        if (value)
            byte = char(byte | 0x80);
        out += byte;
    } while (value);
    return out;
}

ProtobufWriter &ProtobufWriter::varint(quint32 field, quint64 value)
{
    m_data += encodeVarint(quint64(field) << 3 | 0) + encodeVarint(value);
    return *this;
}

ProtobufWriter &ProtobufWriter::fixed32(quint32 field, quint32 value)
{
    m_data += encodeVarint(quint64(field) << 3 | 5);
    // The value is written little-endian, low byte first, as the fixed wire types require.
    for (int i = 0; i < 4; ++i)
        m_data += char((value >> (8 * i)) & 0xff);
    return *this;
}

ProtobufWriter &ProtobufWriter::fixed64(quint32 field, quint64 value)
{
    m_data += encodeVarint(quint64(field) << 3 | 1);
    for (int i = 0; i < 8; ++i)
        m_data += char((value >> (8 * i)) & 0xff);
    return *this;
}

ProtobufWriter &ProtobufWriter::bytes(quint32 field, const QByteArray &value)
{
    // The length prefix counts bytes, so text() passes UTF-8 bytes and a Chinese character counts
    // as three.
    m_data += encodeVarint(quint64(field) << 3 | 2) + encodeVarint(quint64(value.size())) + value;
    return *this;
}

ProtobufWriter &ProtobufWriter::raw(const QByteArray &value)
{
    m_data += value;
    return *this;
}
