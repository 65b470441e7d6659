#pragma once

// The search strips' drop-downs list their choices in the order of the
// filter's values, so the current item is the value.

#include "core/conversationfilter.h"

#include <QComboBox>

inline MessageDirection ChosenDirection(const QComboBox *box)
{
    const int item = box->currentIndex();
    return item > 0 && item <= int(MessageDirection::Sent) ? MessageDirection(item) : MessageDirection::Any;
}

inline MessageKind ChosenKind(const QComboBox *box)
{
    const int item = box->currentIndex();
    return item > 0 && item <= int(MessageKind::Voice) ? MessageKind(item) : MessageKind::Any;
}
