#pragma once

#include "core/export/rowsource.h"

#include <QString>

// Writes the table as one UTF-8 HTML page: the captions as the table's header,
// one row per record, every text escaped and its line breaks kept; the cells of
// layout.linkColumn become links to the file they name. The page is
// written to a temporary file beside fileName and renamed into place when it is
// complete, so a failure never leaves a partial file under that name.
// Returns false with a text for the user in *errorText when the file cannot be
// written.
bool WriteHtmlExport(const QString &fileName, const ExportRowSource &source, const ExportLayout &layout,
                     QString *errorText);

class ExportFile;
// The same into an export file that is not open yet: opens and writes it, and
// leaves its commit (rename into place) to the caller.
bool WriteHtmlFile(ExportFile &file, const ExportRowSource &source, const ExportLayout &layout, QString *errorText);

// The text as HTML: markup characters and quotes escaped, each line break
// (CR LF, LF or CR) as <br>.
QString HtmlCellText(const QString &text);
