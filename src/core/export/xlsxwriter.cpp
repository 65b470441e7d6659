#include "core/export/xlsxwriter.h"

#include "core/export/exportfile.h"
#include "core/export/exporttime.h"
#include "core/export/xlswriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr lxw_color_t kOwnColour = 0x008000;     // the grid's green
constexpr lxw_color_t kOtherColour = 0x800000;   // the grid's maroon

// The text as a cell of the format holds it: the cell limit, every line break
// (CR LF, CR) as LF, which is what a cell breaks lines at, and characters that
// XML cannot carry (NUL and the other control characters but tab) as U+FFFD.
QByteArray CellBytes(const QString &text)
{
    QString t = XlsCellText(text);
    if (t.contains(u'\r'))
        t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    for (QChar &c : t) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF)
            c = QChar(0xFFFD);
    }
    return t.toUtf8();
}

// Column widths in characters: what the header and the first rows need,
// the content column wide enough to read, every column within bounds.
double ColumnWidth(const ExportRowSource &source, const ExportLayout &layout, int column)
{
    if (column == layout.contentColumn)
        return 60;
    if (column == layout.timeColumn)
        return 20;
    int width = 0;
    const auto measure = [&](const QString &text) {
        int w = 0;
        for (const QChar c : text) {
            if (c == u'\n' || c == u'\r')
                break;
            if (!c.isLowSurrogate())
                w += (c.unicode() >= 0x1100 || c.isHighSurrogate()) ? 2 : 1;
        }
        width = std::max(width, w);
    };
    measure(source.caption(column));
    const int rows = std::min(source.rowCount(), 1000);
    for (int r = 0; r < rows; ++r)
        measure(source.cell(r, column));
    return std::clamp(width + 2, 6, 60);
}

class Workbook
{
public:
    explicit Workbook(lxw_workbook *book) : m_book(book) {}
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    lxw_workbook *get() const { return m_book; }
    lxw_error close()
    {
        lxw_workbook *book = m_book;
        m_book = nullptr;
        return workbook_close(book);
    }

private:
    lxw_workbook *m_book;
};

lxw_format *AddFormat(lxw_workbook *book, bool wrapped, lxw_color_t colour, bool coloured)
{
    lxw_format *f = workbook_add_format(book);
    if (wrapped) {
        format_set_text_wrap(f);
        format_set_align(f, LXW_ALIGN_LEFT);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    } else {
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (coloured)
        format_set_font_color(f, colour);
    return f;
}

bool Fail(QString *errorText, const QString &fileName, const QString &why)
{
    if (errorText)
        *errorText = QCoreApplication::translate("ExportError", "无法写入文件“%1”。%2").arg(QDir::toNativeSeparators(fileName), why);
    return false;
}

} // namespace

bool WriteXlsxExport(const QString &fileName, const ExportRowSource &source, const ExportLayout &layout,
                     QString *errorText)
{
    // The workbook goes to a name of its own beside the target first.
    const QFileInfo target(fileName);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                        + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        if (errorText)
            *errorText = QCoreApplication::translate("ExportError", "无法创建文件“%1”。%2")
                             .arg(QDir::toNativeSeparators(fileName), temp.errorString());
        return false;
    }
    temp.close();
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;   // rows go to disk as they are written
    options.use_zip64 = LXW_TRUE;         // parts beyond 4 GB stay readable
    Workbook book(workbook_new_opt(tempName.constData(), &options));
    if (!book.get())
        return Fail(errorText, fileName, QCoreApplication::translate("ExportError", "无法开始写入工作簿。"));

    const int columns = std::clamp(source.columnCount(), 0, LXW_COL_MAX);
    const int rows = std::max(source.rowCount(), 0);
    const int sheets = std::max(1, (rows + kXlsxRecordsPerSheet - 1) / kXlsxRecordsPerSheet);

    lxw_format *header = workbook_add_format(book.get());
    format_set_bold(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format *date = AddFormat(book.get(), false, 0, false);
    format_set_num_format(date, ExportTimeFormat());
    // Per column: plain, own row, other row.
    QList<lxw_format *> plain, own, other;
    const bool noRoles = layout.directionColumn < 0 && layout.contentColumn < 0;
    for (int c = 0; c < columns; ++c) {
        const bool wrapped = noRoles || c == layout.contentColumn;
        const bool coloured = layout.isColoured(c);
        plain << AddFormat(book.get(), wrapped, 0, false);
        own << (coloured ? AddFormat(book.get(), wrapped, kOwnColour, true) : plain.last());
        other << (coloured ? AddFormat(book.get(), wrapped, kOtherColour, true) : plain.last());
    }
    QList<double> widths;
    for (int c = 0; c < columns; ++c)
        widths << ColumnWidth(source, layout, c);

    lxw_error error = LXW_NO_ERROR;
    const auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && error == LXW_NO_ERROR)
            error = e;
    };
    for (int s = 0; s < sheets && error == LXW_NO_ERROR; ++s) {
        const QByteArray name = QStringLiteral("Sheet%1").arg(s + 1).toUtf8();
        lxw_worksheet *sheet = workbook_add_worksheet(book.get(), name.constData());
        if (!sheet)
            return Fail(errorText, fileName, QCoreApplication::translate("ExportError", "无法添加工作表。"));
        for (int c = 0; c < columns; ++c)
            check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths.at(c), nullptr));
        worksheet_freeze_panes(sheet, 1, 0);
        for (int c = 0; c < columns; ++c)
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), CellBytes(source.caption(c)).constData(), header));

        const int first = s * kXlsxRecordsPerSheet;
        const int last = std::min(rows, first + kXlsxRecordsPerSheet);
        for (int r = first; r < last && error == LXW_NO_ERROR; ++r) {
            const lxw_row_t row = lxw_row_t(r - first + 1);
            const QList<lxw_format *> &formats = !layout.knowsDirection() ? plain
                                                 : layout.isOwnRow(source, r) ? own
                                                                              : other;
            for (int c = 0; c < columns; ++c) {
                const QString text = source.cell(r, c);
                if (text.isEmpty())
                    continue;
                ExportTime time;
                if (c == layout.timeColumn && ParseExportTime(text, &time)) {
                    lxw_datetime when = {time.year, time.month, time.day, time.hour, time.minute,
                                         double(time.second)};
                    check(worksheet_write_datetime(sheet, row, lxw_col_t(c), &when, date));
                } else {
                    check(worksheet_write_string(sheet, row, lxw_col_t(c), CellBytes(text).constData(),
                                                 formats.at(c)));
                }
            }
        }
    }
    if (error != LXW_NO_ERROR)
        return Fail(errorText, fileName, QString::fromUtf8(lxw_strerror(error)));
    error = book.close();
    if (error != LXW_NO_ERROR)
        return Fail(errorText, fileName, QString::fromUtf8(lxw_strerror(error)));

    // On disk before it takes the target's place, so a crash leaves the old
    // file or the new one, never a part.
    QFile written(temp.fileName());
    if (!written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0)
        return Fail(errorText, fileName, written.errorString());
    written.close();
    SetCreatedPermissions(temp.fileName(), false);
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return Fail(errorText, fileName, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    return true;
}
