#pragma once

// The message grid's items, in the order the grid shows them: type, direction,
// content, time, and the server identifier, which stays hidden (the context
// jump finds rows by it). The window's grid and every export of a conversation
// take their columns from here.

#include <QList>
#include <QString>

namespace MessageItem {
enum : int {
    Type = 0,
    Direction = 1,
    Content = 2,
    Time = 3,
    ServerId = 4,
};
}

struct MessageColumn
{
    QString field;     // result column of the conversation query
    QString caption;   // header text, shown as given (the direction's is empty)
    bool merged;       // equal adjacent cells drawn as one
    bool hidden;
};

const QList<MessageColumn> &MessageColumns();
