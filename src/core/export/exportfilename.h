#pragma once

#include <QString>

// The file name an export writes: the chosen name with the part after its last
// dot replaced by ext, or with "." + ext appended when the name has no dot. A dot
// in a folder name is not an extension.
QString ExportFileName(const QString &chosenName, const QString &ext);
