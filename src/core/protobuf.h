#pragma once

// A tolerant reader of protocol buffer messages in wire format, for the blobs
// other programs leave in the stores: whatever the bytes, it reads what it can,
// stops at the first field that cannot be read, and never reads past the end.

#include <QByteArray>
#include <QList>
#include <QString>

struct ProtobufField
{
    enum WireType : quint8 {
        Varint = 0,
        Fixed64 = 1,
        LengthDelimited = 2,
        Fixed32 = 5,
    };
    quint32 number = 0;
    WireType type = Varint;
    // Varint, Fixed64 and Fixed32: the value; LengthDelimited: unused.
    quint64 value = 0;
    // LengthDelimited: the bytes.
    QByteArray bytes;
};

// The fields of a message, in the order they stand. Reading stops, keeping the
// fields read so far, at a field that cannot be read: a varint of more than ten
// bytes, a length beyond the end, a field number 0 or beyond the format's
// range, a group or an unknown wire type. complete tells whether every byte was
// read.
QList<ProtobufField> ReadProtobufFields(const QByteArray &message, bool *complete = nullptr);

// The text of the last length-delimited field with this number, as protocol
// buffers let a later field replace an earlier one; bytes that are not UTF-8
// become replacement characters. A null text when there is no such field.
QString ProtobufText(const QList<ProtobufField> &fields, quint32 number);
