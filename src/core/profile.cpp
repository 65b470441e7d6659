/*
 * Pulls a contact's signature and region out of the tagged text of its extended record, cutting
 * out each element with TextBetween, and supplies the query that selects that record.
 */
#include "core/profile.h"

#include <QCoreApplication>

QString TextBetween(const QString &S, const QString &open, const QString &close)
{
    const qsizetype p = S.indexOf(open, 0, Qt::CaseSensitive);
    // Without the opening marker there is nothing between (also when the
    // closing marker occurs on its own).
    if (p < 0 || open.isEmpty())
        return QString();
    // The closing marker is looked for only after the opening one: for "x<a>y</a>" with "<a>" and
    // "</a>", p is 1, s is 4, q is 5, and the result is "y".
    const qsizetype s = p + open.size();
    const qsizetype q = S.indexOf(close, s, Qt::CaseSensitive);
    if (q < 0 || close.isEmpty())
        return QString();
    return S.mid(s, q - s);
}

QString ProfileSql()
{
    return QStringLiteral("select Friend_Ext.UsrName,Friend.UsrName,ConRemark,ConStrRes2,Sex from Friend,Friend_Ext "
                          "where Friend_Ext.UsrName=?");
}

ProfileTexts ProfileFromExtText(const QString &r)
{
    return {TextBetween(r, QStringLiteral("<sign>"), QStringLiteral("</sign>")),
            QCoreApplication::translate("Profile", "地区：") + TextBetween(r, QStringLiteral("<province>"), QStringLiteral("</province>"))
                + TextBetween(r, QStringLiteral("<city>"), QStringLiteral("</city>"))};
}
