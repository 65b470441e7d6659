/*
 * Makes the message grid's type and direction columns, and the contact list's ltime0 column, show
 * texts derived from the stored values rather than the texts the statements produce.
 */
#include "ui/gridlabels.h"

#include "core/messagecolumns.h"
#include "core/messagestore.h"
#include "ui/querygridmodel.h"

void ShowMessageLabels(QueryGridModel &messages)
{
    // Captured by value into each lambda, so the labels outlive this function.
    const ShownMessageLabels labels;
    messages.setDerivedText(MessageItem::Type, {QStringLiteral("Type")},
                            [labels](const QStringList &values) { return labels.typeOfText(values.at(0)); });
    messages.setDerivedText(MessageItem::Direction, {QStringLiteral("Des")},
                            [labels](const QStringList &values) { return labels.directionOfText(values.at(0)); });
}

void ShowContactTimes(QueryGridModel &contacts)
{
    // The column is found by its name in the query, not by a fixed position.
    const int column = contacts.columnOf(QStringLiteral("ltime0"));
    contacts.setDerivedText(column, {QStringLiteral("ltime0")},
                            [](const QStringList &values) { return ShownContactTime(values.at(0)); });
}
