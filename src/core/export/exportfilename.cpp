#include "core/export/exportfilename.h"

QString ExportFileName(const QString &chosenName, const QString &ext)
{
    const qsizetype slash = chosenName.lastIndexOf(u'/');
    const qsizetype dot = chosenName.lastIndexOf(u'.');
    const QString stem = dot > slash ? chosenName.left(dot) : chosenName;
    return stem + u'.' + ext;
}
