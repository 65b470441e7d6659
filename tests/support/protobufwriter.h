#pragma once

#include <QByteArray>
#include <QString>

// Writes protocol buffer messages in wire format, field by field, for blobs
// in fixtures; raw() appends any bytes, well-formed or not.
class ProtobufWriter
{
public:
    ProtobufWriter &varint(quint32 field, quint64 value);
    ProtobufWriter &fixed32(quint32 field, quint32 value);
    ProtobufWriter &fixed64(quint32 field, quint64 value);
    ProtobufWriter &bytes(quint32 field, const QByteArray &value);
    ProtobufWriter &text(quint32 field, const QString &value) { return bytes(field, value.toUtf8()); }
    ProtobufWriter &raw(const QByteArray &value);
    QByteArray data() const { return m_data; }

    static QByteArray encodeVarint(quint64 value);

private:
    QByteArray m_data;
};
