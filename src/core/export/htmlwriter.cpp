#include "core/export/htmlwriter.h"

#include "core/export/exportfile.h"

#include <QFileInfo>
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

const char kPageTail[] = "</tbody>\n</table>\n</body>\n</html>\n";

const QString kOwnColour = QStringLiteral("rgb(0,128,0)");
const QString kOtherColour = QStringLiteral("rgb(128,0,0)");

} // namespace

QString HtmlCellText(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&#39;"); break;
        case u'\r':
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            out += QLatin1String("<br>");
            break;
        case u'\n': out += QLatin1String("<br>"); break;
        case 0: out += QChar(0xFFFD); break;   // a NUL is no character a page may hold
        default: out += c;
        }
    }
    return out;
}

bool WriteHtmlExport(const QString &fileName, const ExportRowSource &source, const ExportLayout &layout,
                     QString *errorText)
{
    ExportFile file(fileName);
    if (!file.open(errorText))
        return false;

    const int columns = source.columnCount();
    const QString title = HtmlCellText(QFileInfo(fileName).completeBaseName());
    QString head = QString::fromUtf8(kPageHead).arg(title);
    head += QLatin1String("<thead>\n<tr>");
    for (int c = 0; c < columns; ++c)
        head += QLatin1String("<th>") + HtmlCellText(source.caption(c)) + QLatin1String("</th>");
    head += QLatin1String("</tr>\n</thead>\n<tbody>\n");
    file.write(head.toUtf8());

    // Each cell's opening tag depends only on its column and on who sent the row.
    QStringList ownTags, otherTags;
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
            otherTags << ownTags.last();
        }
    }

    const int rows = source.rowCount();
    QString line;
    for (int r = 0; r < rows; ++r) {
        const QStringList &tags = layout.isOwnRow(source, r) ? ownTags : otherTags;
        line = QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c) {
            const QString text = source.cell(r, c);
            if (c == layout.linkColumn && !text.isEmpty())
                line += tags.at(c) + QLatin1String("<a href=\"")
                        + QString::fromLatin1(QUrl::toPercentEncoding(text)) + QLatin1String("\">")
                        + HtmlCellText(text) + QLatin1String("</a></td>");
            else
                line += tags.at(c) + HtmlCellText(text) + QLatin1String("</td>");
        }
        line += QLatin1String("</tr>\n");
        file.write(line.toUtf8());
    }
    file.write(QByteArray(kPageTail));
    return file.commit(errorText);
}
