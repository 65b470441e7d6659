#pragma once

#include "core/export/rowsource.h"

#include <QString>

// Rows one worksheet of an .xls workbook holds, its header row included. A
// table with more records goes on over further sheets, each with the header.
constexpr int kXlsRowsPerSheet = 65536;
// The longest text a cell of the format holds; longer texts are cut there.
constexpr int kXlsMaxCellText = 32767;
// Columns one worksheet holds; columns beyond are not written.
constexpr int kXlsMaxColumns = 256;

// Writes the table as an Excel 97-2003 workbook (BIFF8 in an OLE2 compound
// file): the captions in bold as the first row of every sheet, every cell as
// text. Like the HTML export it streams to a temporary file beside fileName and
// renames it into place when complete. Returns false with a text for the user
// in *errorText when the file cannot be written.
bool WriteXlsExport(const QString &fileName, const ExportRowSource &source, const ExportLayout &layout,
                    QString *errorText);

class ExportFile;
// The same into an export file that is not open yet: opens and writes it, and
// leaves its commit (rename into place) to the caller.
bool WriteXlsFile(ExportFile &file, const ExportRowSource &source, const ExportLayout &layout, QString *errorText);

// The text as a cell holds it: at most kXlsMaxCellText UTF-16 units, never
// ending in the first half of a surrogate pair.
QString XlsCellText(const QString &text);
