/*
 * Parses "yyyy-MM-dd hh:mm:ss" into an ExportTime field by field and turns the result into a
 * spreadsheet day serial.
 */
#include "core/export/exporttime.h"

#include <QDate>

namespace {

// Reads count ASCII digits starting at from; the caller has checked the length first. *value is
// left untouched on a non-digit.
bool Digits(const QString &text, int from, int count, int *value)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    *value = v;
    return true;
}

} // namespace

double ExportTime::spreadsheetSerial() const
{
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(QDate(year, month, day));
    // Example: 1900-03-01 12:00:00 is 61 days after the epoch, plus 43200/86400, which gives 61.5.
    return double(days) + double(hour * 3600 + minute * 60 + second) / 86400.0;
}

bool ParseExportTime(const QString &text, ExportTime *out)
{
    if (text.size() != 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' || text.at(13) != u':'
        || text.at(16) != u':')
        return false;
    ExportTime t;
    if (!Digits(text, 0, 4, &t.year) || !Digits(text, 5, 2, &t.month) || !Digits(text, 8, 2, &t.day)
        || !Digits(text, 11, 2, &t.hour) || !Digits(text, 14, 2, &t.minute) || !Digits(text, 17, 2, &t.second))
        return false;
    const QDate date(t.year, t.month, t.day);
    // Digits accepts month 13 or day 31 in any month, so QDate has to reject those here.
    if (!date.isValid() || date < QDate(1900, 3, 1) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    *out = t;
    return true;
}
