/*
 * Gives the message grid's columns as one list, built once and returned by reference to every
 * caller.
 */
#include "core/messagecolumns.h"

#include <QCoreApplication>

const QList<MessageColumn> &MessageColumns()
{
    // Built on the first call. Captions are only marked for translation, so each holds its source
    // text, and the direction and server-id columns have no caption.
    static const QList<MessageColumn> columns = {
        {QStringLiteral("type0"), QString::fromUtf8(QT_TRANSLATE_NOOP("MessageColumns", "类型")), true, false},
        {QStringLiteral("des0"), QString(), true, false},
        {QStringLiteral("mes0"), QString::fromUtf8(QT_TRANSLATE_NOOP("MessageColumns", "内容")), false, false},
        {QStringLiteral("time0"), QString::fromUtf8(QT_TRANSLATE_NOOP("MessageColumns", "发送时间")), false, false},
        {QStringLiteral("MesSvrID"), QString(), true, true},
    };
    return columns;
}
