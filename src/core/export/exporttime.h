#pragma once

#include <QString>

// A message time as the conversation query gives it, "yyyy-MM-dd hh:mm:ss",
// taken apart so that spreadsheets can hold it as a date cell.
struct ExportTime
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    // Days since 1899-12-30 with the time as the fraction: the serial number
    // spreadsheets keep dates as (1900 date system).
    double spreadsheetSerial() const;
};

// The number format both workbook writers give time cells, so they read as
// the grid shows them.
inline const char *ExportTimeFormat() { return "yyyy-mm-dd hh:mm:ss"; }

// Reads a time in exactly that form; false for anything else (an empty text,
// another form, a date that does not exist, or one before 1900-03-01, where
// spreadsheets count days differently), which is then written as text.
bool ParseExportTime(const QString &text, ExportTime *out);
