#pragma once

#include <QString>

// The file name an export writes: the chosen name with the part after its last
// dot replaced by ext, or with "." + ext appended when the name has no dot. A dot
// in a folder name is not an extension.
QString ExportFileName(const QString &chosenName, const QString &ext);

// The longest display name part of a contact's export file name, in UTF-8
// bytes: with "_", the user hash and the extension the name stays well below
// the 255 bytes file systems allow.
constexpr int kContactNameMaxBytes = 180;

// The base name (no extension) of a contact's export file: the display name
// with every character that file systems refuse (/ \ : * ? " < > | and control
// characters) replaced by "_", blanks and dots trimmed from both ends, capped at
// kContactNameMaxBytes, then "_" and the user hash. A name that comes out empty
// gives the user hash alone.
QString ContactExportBaseName(const QString &displayName, const QString &userHash);
