/*
 * Writes a row source as one HTML table page into an ExportFile. WriteHtmlFile opens the file and
 * writes the page head with the captions. It then writes one row per record, picking each cell's
 * prepared opening tag by column and by whether the row is the account holder's own.
 * WriteHtmlExport adds the commit. AppendHtmlCellText escapes the title, the captions and every
 * cell.
 */
#include "core/export/htmlwriter.h"

#include "core/export/exportfile.h"

#include <QFileInfo>
#include <QStringEncoder>
#include <QUrl>

namespace {

// The grid's look: grey header, light rows, direction and content coloured by
// who sent the message. pre-wrap keeps tabs and runs of spaces visible.
const char kPageHead[] =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>%1</title>\n"
    "<style>\n"
    "body{margin:8px;background:#fff}\n"
    "table{border-collapse:collapse;font-family:\"Microsoft YaHei\",\"Noto Sans CJK SC\",\"WenQuanYi Micro Hei\","
    "sans-serif;font-size:14px;color:#000}\n"
    "th{height:25px;padding:2px 6px;border:1px solid #c8c8c8;background:rgb(231,231,231);font-weight:bold;"
    "text-align:center}\n"
    "td{height:28px;padding:2px 6px;border:1px solid #dcdcdc;background:rgb(245,245,245);text-align:center;"
    "vertical-align:middle;white-space:pre-wrap}\n"
    "td.d{font-weight:bold}\n"
    "td.m{text-align:left;vertical-align:top}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<table>\n";

// Closes the tbody, table, body and html elements that the head and the row loop leave open.
const char kPageTail[] = "</tbody>\n</table>\n</body>\n</html>\n";

const QString kOwnColour = QStringLiteral("rgb(0,128,0)");
const QString kOtherColour = QStringLiteral("rgb(128,0,0)");

} // namespace

namespace {

// Appends the text as HTML: runs of ordinary characters in one piece, markup
// characters and quotes escaped, line breaks as <br>.
void AppendHtmlCellText(QString &out, QStringView text)
{
    const qsizetype n = text.size();
    const QChar *data = text.data();
    // Ordinary characters only advance i. Each special character first flushes the pending run
    // [run, i) and then appends its replacement.
    qsizetype run = 0;   // start of the ordinary characters not yet appended
    for (qsizetype i = 0; i < n; ++i) {
        QLatin1String replacement;
        switch (data[i].unicode()) {
        case u'&': replacement = QLatin1String("&amp;"); break;
        case u'<': replacement = QLatin1String("&lt;"); break;
        case u'>': replacement = QLatin1String("&gt;"); break;
        case u'"': replacement = QLatin1String("&quot;"); break;
        case u'\'': replacement = QLatin1String("&#39;"); break;
        case u'\r':
        case u'\n': replacement = QLatin1String("<br>"); break;
        // A NUL leaves the switch with an empty replacement and is recognised separately below.
        case 0: break;
        default: continue;
        }
        out.append(data + run, i - run);
        if (data[i].unicode() == 0)
            out += QChar(0xFFFD);   // a NUL is no character a page may hold
        else
            out += replacement;
        // A CR LF pair yields one <br> because the LF is skipped: "a\r\nb" gives "a<br>b", while
        // "a\n\rb" gives two.
        if (data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n')
            ++i;
        run = i + 1;
    }
    out.append(data + run, n - run);
}

} // namespace

QString HtmlCellText(const QString &text)
{
    QString out;
    // The extra eighth only sizes the first allocation; more escaping simply grows the string.
    out.reserve(text.size() + text.size() / 8);
    AppendHtmlCellText(out, text);
    return out;
}

bool WriteHtmlExport(const QString &fileName, const ExportRowSource &source, const ExportLayout &layout,
                     QString *errorText)
{
    ExportFile file(fileName);
    return WriteHtmlFile(file, source, layout, errorText) && file.commit(errorText);
}

bool WriteHtmlFile(ExportFile &file, const ExportRowSource &source, const ExportLayout &layout, QString *errorText)
{
    if (!file.open(errorText))
        return false;

    const int columns = source.columnCount();
    // The title is the file name without its folder and last extension, escaped like any cell.
    const QString title = HtmlCellText(QFileInfo(file.fileName()).completeBaseName());
    QString head = QString::fromUtf8(kPageHead).arg(title);
    head += QLatin1String("<thead>\n<tr>");
    for (int c = 0; c < columns; ++c)
        head += QLatin1String("<th>") + HtmlCellText(source.caption(c)) + QLatin1String("</th>");
    head += QLatin1String("</tr>\n</thead>\n<tbody>\n");
    file.write(head.toUtf8());

    // Each cell's opening tag depends only on its column and on who sent the row.
    QStringList ownTags, otherTags;
    // Tags are built once per column, so the row loop only picks a list and indexes it; both lists
    // hold exactly columns entries.
    for (int c = 0; c < columns; ++c) {
        QString cls;
        if (c == layout.directionColumn)
            cls = QStringLiteral(" class=\"d\"");
        else if (c == layout.contentColumn)
            cls = QStringLiteral(" class=\"m\"");
        if (layout.isColoured(c)) {
            ownTags << QStringLiteral("<td%1 style=\"color:%2\">").arg(cls, kOwnColour);
            otherTags << QStringLiteral("<td%1 style=\"color:%2\">").arg(cls, kOtherColour);
        } else {
            ownTags << QStringLiteral("<td%1>").arg(cls);
            // An uncoloured cell uses the same tag in both lists.
            otherTags << ownTags.last();
        }
    }

    // Each row is built in one reused string and encoded into one reused
    // buffer: a conversation may have hundreds of thousands of rows.
    const int rows = source.rowCount();
    QString line;
    QByteArray bytes;
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    for (int r = 0; r < rows; ++r) {
        // When the layout knows no direction, isColoured is false for every column, so both lists
        // are identical and the choice makes no difference.
        const QStringList &tags = layout.isOwnRow(source, r) ? ownTags : otherTags;
        line.resize(0);
        line += QLatin1String("<tr>");
        for (int c = 0; c < columns; ++c) {
            const QString text = source.cell(r, c);
            line += tags.at(c);
            if (c == layout.linkColumn && !text.isEmpty()) {
                // The href is the cell text percent-encoded, which leaves only ASCII letters,
                // digits, "-._~" and %XX. It therefore needs no further escaping inside the
                // quotes.
                line += QLatin1String("<a href=\"") + QString::fromLatin1(QUrl::toPercentEncoding(text))
                        + QLatin1String("\">");
                AppendHtmlCellText(line, text);
                line += QLatin1String("</a>");
            } else {
                AppendHtmlCellText(line, text);
            }
            line += QLatin1String("</td>");
        }
        line += QLatin1String("</tr>\n");
        // requiredSpace is an upper bound for the encoded row, and the buffer only ever grows.
        // appendToBuffer returns the end of the bytes it actually wrote, and that end decides how
        // many are passed on.
        const qsizetype room = utf8.requiredSpace(line.size());
        if (bytes.size() < room)
            bytes.resize(room);
        const char *end = utf8.appendToBuffer(bytes.data(), line);
        file.write(bytes.constData(), end - bytes.constData());
    }
    file.write(QByteArray(kPageTail));
    // Returns true even after a failed write. ExportFile remembers the failure, and commit()
    // reports it.
    return true;
}
