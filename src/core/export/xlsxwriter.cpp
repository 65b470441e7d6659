#include "core/export/xlsxwriter.h"

#include "core/export/exportfile.h"
#include "core/export/exporttime.h"
#include "core/export/xlswriter.h"
#include "core/export/zipwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kMaxColumns = 16384;   // columns a worksheet holds
// A sheet's XML goes to the compressing thread in parts of about this size.
constexpr qsizetype kChunkSize = 256 * 1024;

// The cell formats (indexes into cellXfs of styles.xml). Own rows are the
// account holder's messages (green 008000, as in the grid), others maroon
// 800000; the content column is wrapped and left/top aligned, every other
// column centred.
enum Style : int {
    kStyleDefault,
    kStyleHeader,        // bold, centred
    kStylePlain,
    kStylePlainWrapped,
    kStyleOwn,
    kStyleOwnWrapped,
    kStyleOther,
    kStyleOtherWrapped,
    kStyleDate,          // centred, shown as ExportTimeFormat()
};

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kMainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelationshipNamespace[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Writes text as the content of an XML element at p, which has room for
// 6 bytes a UTF-16 unit (the worst case: "&amp;" or 3 bytes of UTF-8), and
// returns the end. The text is sanitised as a cell of the format holds it:
// every line break (CR LF, CR) as LF, which is what a cell breaks lines at,
// and characters that XML cannot carry (NUL and the other control characters
// but tab, U+FFFE, U+FFFF, halves of surrogate pairs) as U+FFFD. One pass
// from UTF-16 to escaped UTF-8, since it runs for every cell.
char *EncodeCellText(char *p, const QString &text)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *end = s + text.size();
    const auto put3 = [&p](char32_t u) {
        *p++ = char(0xE0 | (u >> 12));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
        *p++ = char(0x80 | (u & 0x3F));
    };
    while (s < end) {
        const char16_t u = *s++;
        if (u >= 0x80) {
            if (u < 0x800) {
                *p++ = char(0xC0 | (u >> 6));
                *p++ = char(0x80 | (u & 0x3F));
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                if (u <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
                    const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(*s++) - 0xDC00);
                    *p++ = char(0xF0 | (c >> 18));
                    *p++ = char(0x80 | ((c >> 12) & 0x3F));
                    *p++ = char(0x80 | ((c >> 6) & 0x3F));
                    *p++ = char(0x80 | (c & 0x3F));
                } else {
                    put3(0xFFFD);
                }
            } else {
                put3(u == 0xFFFE || u == 0xFFFF ? 0xFFFD : u);
            }
        } else if (u >= 0x20) {
            switch (u) {
            case u'&': std::memcpy(p, "&amp;", 5); p += 5; break;
            case u'<': std::memcpy(p, "&lt;", 4); p += 4; break;
            case u'>': std::memcpy(p, "&gt;", 4); p += 4; break;
            default: *p++ = char(u);
            }
        } else if (u == u'\t' || u == u'\n') {
            *p++ = char(u);
        } else if (u == u'\r') {
            *p++ = '\n';
            if (s < end && *s == u'\n')
                ++s;
        } else {
            put3(0xFFFD);
        }
    }
    return p;
}

bool IsXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

char *Put(char *p, const char *text, size_t size)
{
    std::memcpy(p, text, size);
    return p + size;
}

template<size_t N>
char *Put(char *p, const char (&text)[N])
{
    return Put(p, text, N - 1);
}

char *PutNumber(char *p, double value)
{
    return std::to_chars(p, p + 32, value).ptr;
}

char *PutNumber(char *p, int value)
{
    return std::to_chars(p, p + 16, value).ptr;
}

// The part of a sheet being filled, written through a pointer: appending
// piece by piece to a QByteArray costs a call and a check a piece, and a
// sheet has millions of them.
class SheetBuffer
{
public:
    SheetBuffer() { m_bytes.resize(kChunkSize + 64 * 1024); }
    // Where to write at least size more bytes.
    char *room(qsizetype size)
    {
        if (m_bytes.size() - m_used < size)
            m_bytes.resize(std::max(m_used + size, m_bytes.size() * 2));
        return m_bytes.data() + m_used;
    }
    // The bytes up to end are written.
    void wrote(const char *end) { m_used = end - m_bytes.constData(); }
    void append(const QByteArray &text) { wrote(Put(room(text.size()), text.constData(), size_t(text.size()))); }
    qsizetype size() const { return m_used; }
    // Hands what is written over as the next part of the entry.
    bool flush(ZipWriter &zip)
    {
        m_bytes.resize(m_used);
        const bool ok = zip.write(m_bytes);
        m_used = 0;
        m_bytes.resize(std::max<qsizetype>(m_bytes.capacity(), kChunkSize + 64 * 1024));
        return ok;
    }

private:
    QByteArray m_bytes;
    qsizetype m_used = 0;
};

// The column's letters as a cell reference writes them: A … Z, AA … XFD.
QByteArray ColumnName(int column)
{
    QByteArray name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(char('A' + (c - 1) % 26));
    return name;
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

// A width in characters as a worksheet stores it: with the cell's 5 pixels
// of padding, at the default font's 7 pixels a character, in steps of 1/256.
double StoredWidth(double characters)
{
    return std::floor((characters * 7 + 5) / 7 * 256) / 256;
}

QByteArray ContentTypes(int sheets)
{
    QByteArray xml = kXmlDeclaration;
    xml.append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/xl/workbook.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
               "<Override PartName=\"/xl/styles.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>");
    for (int s = 1; s <= sheets; ++s)
        xml.append("<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(s)
                   + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
    xml.append("</Types>");
    return xml;
}

QByteArray PackageRelationships()
{
    QByteArray xml = kXmlDeclaration;
    xml.append("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    return xml;
}

QByteArray Workbook(int sheets)
{
    QByteArray xml = kXmlDeclaration;
    xml.append(QByteArray("<workbook xmlns=\"") + kMainNamespace + "\" xmlns:r=\"" + kRelationshipNamespace
               + "\"><bookViews><workbookView/></bookViews><sheets>");
    for (int s = 1; s <= sheets; ++s) {
        const QByteArray n = QByteArray::number(s);
        xml.append("<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>");
    }
    xml.append("</sheets></workbook>");
    return xml;
}

QByteArray WorkbookRelationships(int sheets)
{
    QByteArray xml = kXmlDeclaration;
    xml.append("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (int s = 1; s <= sheets; ++s) {
        const QByteArray n = QByteArray::number(s);
        xml.append("<Relationship Id=\"rId" + n + "\" Type=\"" + kRelationshipNamespace
                   + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>");
    }
    xml.append("<Relationship Id=\"rId" + QByteArray::number(sheets + 1) + "\" Type=\"" + kRelationshipNamespace
               + "/styles\" Target=\"styles.xml\"/></Relationships>");
    return xml;
}

// The formats in the order of Style.
QByteArray Styles()
{
    const auto font = [](bool bold, const char *colour) {
        QByteArray xml = bold ? "<font><b/><sz val=\"11\"/>" : "<font><sz val=\"11\"/>";
        if (colour)
            xml.append(QByteArray("<color rgb=\"FF") + colour + "\"/>");
        return xml + "<name val=\"Calibri\"/><family val=\"2\"/></font>";
    };
    const auto format = [](int fontId, bool wrapped, int numberFormat = 0) {
        QByteArray xf = "<xf numFmtId=\"" + QByteArray::number(numberFormat) + "\" fontId=\""
                        + QByteArray::number(fontId) + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
        if (numberFormat)
            xf.append(" applyNumberFormat=\"1\"");
        if (fontId)
            xf.append(" applyFont=\"1\"");
        xf.append(" applyAlignment=\"1\">");
        xf.append(wrapped ? "<alignment horizontal=\"left\" vertical=\"top\" wrapText=\"1\"/>"
                          : "<alignment horizontal=\"center\" vertical=\"center\"/>");
        return xf + "</xf>";
    };
    QByteArray xml = kXmlDeclaration;
    xml.append(QByteArray("<styleSheet xmlns=\"") + kMainNamespace + "\">");
    xml.append(QByteArray("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"") + ExportTimeFormat()
               + "\"/></numFmts>");
    xml.append("<fonts count=\"4\">" + font(false, nullptr) + font(true, nullptr) + font(false, "008000")
               + font(false, "800000") + "</fonts>");
    xml.append("<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
               "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>");
    xml.append("<cellXfs count=\"9\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
    xml.append(format(1, false));                      // kStyleHeader
    xml.append(format(0, false) + format(0, true));    // kStylePlain…
    xml.append(format(2, false) + format(2, true));    // kStyleOwn…
    xml.append(format(3, false) + format(3, true));    // kStyleOther…
    xml.append(format(0, false, 164));                 // kStyleDate
    xml.append("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "</styleSheet>");
    return xml;
}

bool Fail(QString *errorText, const QString &fileName, const QString &why)
{
    if (errorText)
        *errorText = QCoreApplication::translate("ExportError", "无法写入文件“%1”。%2").arg(QDir::toNativeSeparators(fileName), why);
    return false;
}

// Writes the worksheets: each starts with the header row, kept in view, and
// holds up to kXlsxRecordsPerSheet rows.
class SheetWriter
{
public:
    SheetWriter(ZipWriter &zip, const ExportRowSource &source, const ExportLayout &layout)
        : m_zip(zip), m_source(source), m_layout(layout),
          m_columns(std::clamp(source.columnCount(), 0, kMaxColumns))
    {
        const bool noRoles = layout.directionColumn < 0 && layout.contentColumn < 0;
        for (int c = 0; c < m_columns; ++c) {
            const bool wrapped = noRoles || c == layout.contentColumn;
            const bool coloured = layout.isColoured(c);
            m_plain.append(wrapped ? kStylePlainWrapped : kStylePlain);
            m_own.append(!coloured ? m_plain.last() : wrapped ? kStyleOwnWrapped : kStyleOwn);
            m_other.append(!coloured ? m_plain.last() : wrapped ? kStyleOtherWrapped : kStyleOther);
            m_names.append(ColumnName(c));
            m_widths.append(ColumnWidth(source, layout, c));
        }
        for (int style = 0; style <= kStyleDate; ++style)
            m_styleAttributes.append(" s=\"" + QByteArray::number(style) + "\"");
    }

    bool write(int sheet, int first, int last)
    {
        if (!m_zip.beginEntry("xl/worksheets/sheet" + QByteArray::number(sheet + 1) + ".xml"))
            return false;
        QByteArray head = kXmlDeclaration;
        head.append(QByteArray("<worksheet xmlns=\"") + kMainNamespace + "\" xmlns:r=\"" + kRelationshipNamespace
                    + "\">");
        if (m_columns > 0)
            head.append("<dimension ref=\"A1:" + m_names.last() + QByteArray::number(last - first + 1) + "\"/>");
        head.append("<sheetViews><sheetView");
        if (sheet == 0)
            head.append(" tabSelected=\"1\"");
        head.append(" workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
                    "state=\"frozen\"/><selection pane=\"bottomLeft\"/></sheetView></sheetViews>"
                    "<sheetFormatPr defaultRowHeight=\"15\"/>");
        if (m_columns > 0) {
            head.append("<cols>");
            for (int c = 0; c < m_columns; ++c) {
                const QByteArray n = QByteArray::number(c + 1);
                head.append("<col min=\"" + n + "\" max=\"" + n + "\" width=\""
                            + QByteArray::number(StoredWidth(m_widths.at(c)), 'g', 17) + "\" customWidth=\"1\"/>");
            }
            head.append("</cols>");
        }
        head.append("<sheetData><row r=\"1\">");
        m_xml.append(head);
        for (int c = 0; c < m_columns; ++c) {
            const QString caption = m_source.caption(c);
            if (caption.isEmpty())
                m_xml.append("<c" + m_styleAttributes.at(kStyleHeader) + "/>");
            else
                putStringCell(caption, kStyleHeader, -1, 0);
        }
        m_xml.append("</row>");

        for (int r = first; r < last; ++r) {
            if (!writeRow(r, r - first + 2))
                return false;
        }
        m_xml.append("</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                     "header=\"0.3\" footer=\"0.3\"/></worksheet>");
        return m_xml.flush(m_zip) && m_zip.endEntry();
    }

private:
    bool writeRow(int r, int number)
    {
        const QList<int> &styles = !m_layout.knowsDirection()      ? m_plain
                                   : m_layout.isOwnRow(m_source, r) ? m_own
                                                                    : m_other;
        char *p = m_xml.room(32);
        p = Put(p, "<row r=\"");
        p = PutNumber(p, number);
        m_xml.wrote(Put(p, "\">"));
        // A cell says where it is only after an empty cell was left out;
        // otherwise it is the next column.
        bool gap = false;
        for (int c = 0; c < m_columns; ++c) {
            const QString text = m_source.cell(r, c);
            if (text.isEmpty()) {
                gap = true;
                continue;
            }
            ExportTime time;
            if (c == m_layout.timeColumn && ParseExportTime(text, &time)) {
                p = putCellStart(m_xml.room(128), kStyleDate, gap ? c : -1, number);
                p = Put(p, "><v>");
                p = PutNumber(p, time.spreadsheetSerial());
                m_xml.wrote(Put(p, "</v></c>"));
            } else {
                putStringCell(text, styles.at(c), gap ? c : -1, number);
            }
            gap = false;
        }
        m_xml.wrote(Put(m_xml.room(8), "</row>"));
        return m_xml.size() < kChunkSize || m_xml.flush(m_zip);
    }

    // "<c", the cell's reference when column >= 0, and its style.
    char *putCellStart(char *p, int style, int column, int row) const
    {
        p = Put(p, "<c");
        if (column >= 0) {
            p = Put(p, " r=\"");
            p = Put(p, m_names.at(column).constData(), size_t(m_names.at(column).size()));
            p = PutNumber(p, row);
            p = Put(p, "\"");
        }
        const QByteArray &attribute = m_styleAttributes.at(style);
        return Put(p, attribute.constData(), size_t(attribute.size()));
    }

    // An inline string cell. Readers drop leading and trailing white space of
    // a text unless told to keep it.
    void putStringCell(const QString &whole, int style, int column, int row)
    {
        const QString text = whole.size() > kXlsMaxCellText ? XlsCellText(whole) : whole;
        char *p = putCellStart(m_xml.room(128 + text.size() * 6), style, column, row);
        p = Put(p, " t=\"inlineStr\"><is><t");
        if (IsXmlSpace(text.front()) || IsXmlSpace(text.back()))
            p = Put(p, " xml:space=\"preserve\"");
        p = Put(p, ">");
        p = EncodeCellText(p, text);
        m_xml.wrote(Put(p, "</t></is></c>"));
    }

    ZipWriter &m_zip;
    const ExportRowSource &m_source;
    const ExportLayout &m_layout;
    const int m_columns;
    QList<int> m_plain, m_own, m_other;   // per column, the style of a row of each kind
    QList<QByteArray> m_names;
    QList<double> m_widths;
    QList<QByteArray> m_styleAttributes;   // per style, ' s="n"'
    SheetBuffer m_xml;   // the part being filled
};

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

    const int rows = std::max(source.rowCount(), 0);
    const int sheets = std::max(1, (rows + kXlsxRecordsPerSheet - 1) / kXlsxRecordsPerSheet);
    {
        ZipWriter zip(temp.handle());
        bool ok = zip.addEntry("[Content_Types].xml", ContentTypes(sheets))
                  && zip.addEntry("_rels/.rels", PackageRelationships())
                  && zip.addEntry("xl/workbook.xml", Workbook(sheets))
                  && zip.addEntry("xl/_rels/workbook.xml.rels", WorkbookRelationships(sheets))
                  && zip.addEntry("xl/styles.xml", Styles());
        SheetWriter sheetWriter(zip, source, layout);
        for (int s = 0; s < sheets && ok; ++s)
            ok = sheetWriter.write(s, s * kXlsxRecordsPerSheet, std::min(rows, (s + 1) * kXlsxRecordsPerSheet));
        if (!ok || !zip.finish())
            return Fail(errorText, fileName, zip.errorString());
    }

    // On disk before it takes the target's place, so a crash leaves the old
    // file or the new one, never a part.
    if (::fsync(temp.handle()) != 0)
        return Fail(errorText, fileName, QString::fromLocal8Bit(std::strerror(errno)));
    temp.close();
    SetCreatedPermissions(temp.fileName(), false);
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        return Fail(errorText, fileName, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    return true;
}
