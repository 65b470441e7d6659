#include "core/messagecolumns.h"

const QList<MessageColumn> &MessageColumns()
{
    static const QList<MessageColumn> columns = {
        {QStringLiteral("type0"), QStringLiteral("类型"), true, false},
        {QStringLiteral("des0"), QString(), true, false},
        {QStringLiteral("mes0"), QStringLiteral("内容"), false, false},
        {QStringLiteral("time0"), QStringLiteral("发送时间"), false, false},
        {QStringLiteral("MesSvrID"), QString(), true, true},
    };
    return columns;
}
