#pragma once

// Tests reach a window's widgets the way automation does: by objectName.

#include <QObject>
#include <QtGlobal>

template<typename T>
T *child(const QObject &parent, const char *objectName)
{
    T *found = parent.findChild<T *>(QLatin1String(objectName));
    if (!found)
        qFatal("%s has no %s named %s", qPrintable(parent.objectName()), T::staticMetaObject.className(), objectName);
    return found;
}
