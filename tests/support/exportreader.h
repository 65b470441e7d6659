#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Reads an exported .xls or .html file back with Python's readers (xlrd and
// html.parser, see read_export.py), which share no code with the writers.
// The JSON object holds what they found and a "problems" list; on failure to
// run at all it holds "error".
QJsonObject ReadExportBack(const QString &kind, const QString &path);

// A python3 that can import xlrd, or an empty text when there is none.
QString PythonWithXlrd();

// The rows of a JSON array of arrays of strings.
QList<QStringList> JsonRows(const QJsonValue &rows);
