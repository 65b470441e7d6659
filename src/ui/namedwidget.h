#pragma once

#include <QLatin1String>

class QWidget;

// A widget created under its parent with the objectName that tests and
// desktop automation find it by.
template<typename W>
W *MakeNamed(QWidget *parent, const char *objectName)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(objectName));
    return w;
}
