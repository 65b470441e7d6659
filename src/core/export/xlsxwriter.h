#pragma once

#include "core/export/rowsource.h"

#include <QString>

// Records one worksheet of an .xlsx workbook holds below its header row; a
// table with more goes on over further sheets, each with the header.
constexpr int kXlsxRecordsPerSheet = 1048575;

// Writes the table as an Excel 2007 workbook (.xlsx): the captions in a bold
// first row that stays in view when scrolling, the time column
// (layout.timeColumn) as date cells shown as "yyyy-mm-dd hh:mm:ss", the content
// column wrapped, direction and content coloured by who sent the row. Rows are
// streamed to the file, so memory does not grow with the table. The workbook is
// written under a temporary name beside fileName and renamed into place when
// complete. Returns false with a text for the user in *errorText when it
// cannot be written.
bool WriteXlsxExport(const QString &fileName, const ExportRowSource &source, const ExportLayout &layout,
                     QString *errorText);
