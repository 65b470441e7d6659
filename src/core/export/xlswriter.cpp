#include "core/export/xlswriter.h"

#include "core/export/exportfile.h"
#include "core/export/exporttime.h"
#include "core/textcut.h"

#include <QCoreApplication>
#include <QHash>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <vector>

// The workbook is built in two passes over the same code: the first only
// counts bytes, which gives the stream's size (the compound file's header and
// allocation table come before it) and the sheets' stream offsets (the
// workbook globals name them before the sheets follow); the second writes. So
// nothing but the shared strings and one index per cell is held in memory.

namespace {

// ---- BIFF8 record types -------------------------------------------------
enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kInterfaceHdr = 0x00E1,
    kMms = 0x00C1,
    kInterfaceEnd = 0x00E2,
    kCodePage = 0x0042,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kPrecision = 0x000E,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kLabelSst = 0x00FD,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kWindow2 = 0x023E,
};

// The largest record body BIFF8 allows; longer data goes on in CONTINUE records.
constexpr int kMaxRecordData = 8224;
constexpr quint32 kNoString = 0xFFFFFFFFu;
// In place of a string number: the cell is a date, its value kept apart.
constexpr quint32 kDateCell = 0xFFFFFFFEu;
constexpr quint16 kTextFormat = 164;     // "@", text
constexpr quint16 kDateFormat = 165;     // the grid's time format

// Fonts: 0 to 3 are the default font (index 4 does not exist in the format).
enum : quint16 { kFontNormal = 0, kFontBold = 5, kFontOwn = 6, kFontOther = 7 };
// Palette entries of the default BIFF8 palette.
enum : quint16 { kColourAuto = 0x7FFF, kColourMaroon = 0x10, kColourGreen = 0x11 };

// Cell formats after the 16 that every workbook carries (15 styles, 1 cell).
enum : quint16 {
    kXfDefault = 15,
    kXfHeader = 16,
    kXfCentred,
    kXfWrapped,
    kXfOwnCentred,
    kXfOwnWrapped,
    kXfOtherCentred,
    kXfOtherWrapped,
    kXfDate,
};

// Who sent a row, for its colours.
enum RowLook : quint8 { kLookPlain = 0, kLookOwn = 1, kLookOther = 2 };

// ---- little-endian building blocks ---------------------------------------
class Bytes
{
public:
    Bytes() { m_data.reserve(kMaxRecordData); }
    void u8(quint8 v) { m_data.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v));
        u8(quint8(v >> 8));
    }
    void u32(quint32 v)
    {
        u16(quint16(v));
        u16(quint16(v >> 16));
    }
    void zeros(int n) { m_data.append(n, '\0'); }
    // UTF-16 units, one byte each when compressed (all below 0x100).
    void units(const QChar *text, qsizetype n, bool wide)
    {
        const qsizetype at = m_data.size();
        m_data.resize(at + (wide ? 2 * n : n));
        char *p = m_data.data() + at;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = text[i].unicode();
            if (wide) {
                qToLittleEndian<quint16>(u, p);
                p += 2;
            } else {
                *p++ = char(quint8(u));
            }
        }
    }
    qsizetype size() const { return m_data.size(); }
    const QByteArray &data() const { return m_data; }
    void clear() { m_data.resize(0); }

private:
    QByteArray m_data;
};

bool NeedsWide(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x100; });
}

// A ShortXLUnicodeString: 8-bit count, option byte, units (names, font names).
void ShortString(Bytes &b, const QString &text)
{
    const QString t = text.left(255);
    const bool wide = NeedsWide(t);
    b.u8(quint8(t.size()));
    b.u8(wide ? 1 : 0);
    b.units(t.constData(), t.size(), wide);
}

// An XLUnicodeString: 16-bit count, option byte, units.
void LongString(Bytes &b, const QString &text)
{
    const bool wide = NeedsWide(text);
    b.u16(quint16(text.size()));
    b.u8(wide ? 1 : 0);
    b.units(text.constData(), text.size(), wide);
}

// Where the stream goes: nowhere (counting pass) or into the export file.
class StreamOut
{
public:
    explicit StreamOut(ExportFile *file) : m_file(file) {}
    qint64 pos() const { return m_pos; }
    void write(const char *data, qsizetype n)
    {
        m_pos += n;
        if (m_file)
            m_file->write(data, n);
    }
    void record(quint16 type, const Bytes &body) { record(type, body.data().constData(), body.size()); }
    void record(quint16 type, const char *body, qsizetype n)
    {
        char head[4];
        qToLittleEndian<quint16>(type, head);
        qToLittleEndian<quint16>(quint16(n), head + 2);
        write(head, 4);
        write(body, n);
    }

private:
    ExportFile *m_file;
    qint64 m_pos = 0;
};

// A record that may overflow into CONTINUE records.
class ContinuedRecord
{
public:
    ContinuedRecord(StreamOut &out, quint16 type) : m_out(out), m_type(type) {}
    Bytes &body() { return m_body; }
    int room() const { return kMaxRecordData - int(m_body.size()); }
    // Stream position and in-record offset (header included) of the next byte.
    qint64 nextStreamPos() const { return m_out.pos() + 4 + m_body.size(); }
    quint16 nextRecordOffset() const { return quint16(4 + m_body.size()); }
    void startContinue()
    {
        finish();
        m_type = kContinue;
    }
    void finish()
    {
        m_out.record(m_type, m_body);
        m_body.clear();
    }

private:
    StreamOut &m_out;
    quint16 m_type;
    Bytes m_body;
};

// Display width of a text's first line in character cells (wide glyphs count
// two), for the column widths. Long texts are not measured beyond the cap.
int DisplayWidth(const QString &text, int cap)
{
    int width = 0;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || width >= cap)
            break;
        if (c.isLowSurrogate())
            continue;
        width += (c.unicode() >= 0x1100 || c.isHighSurrogate()) ? 2 : 1;
    }
    return std::min(width, cap);
}

// The shared strings' index: open addressing over string numbers with each
// string's hash kept beside it. A look-up hashes the text once and compares
// texts only where the hashes agree; nothing is allocated or copied per
// string, which matters with a cell per message and column.
class StringIndex
{
public:
    // The number of the string equal to text among strings, or kNoString.
    quint32 find(const QString &text, size_t hash, const QVector<QString> &strings) const
    {
        if (m_ids.empty())
            return kNoString;
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const quint32 id = m_ids[i];
            if (id == kNoString)
                return kNoString;
            if (m_hashes[i] == hash && strings.at(id) == text)
                return id;
        }
    }
    void insert(quint32 id, size_t hash)
    {
        if (2 * (m_count + 1) > m_ids.size())
            grow();
        place(id, hash);
        ++m_count;
    }

private:
    void place(quint32 id, size_t hash)
    {
        size_t i = hash & m_mask;
        while (m_ids[i] != kNoString)
            i = (i + 1) & m_mask;
        m_ids[i] = id;
        m_hashes[i] = hash;
    }
    void grow()
    {
        std::vector<quint32> ids;
        std::vector<size_t> hashes;
        ids.swap(m_ids);
        hashes.swap(m_hashes);
        const size_t size = std::max<size_t>(1024, ids.size() * 2);
        m_ids.assign(size, kNoString);
        m_hashes.assign(size, 0);
        m_mask = size - 1;
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] != kNoString)
                place(ids[i], hashes[i]);
    }

    std::vector<quint32> m_ids;    // kNoString: empty slot
    std::vector<size_t> m_hashes;
    size_t m_mask = 0;
    size_t m_count = 0;
};

class XlsWorkbook
{
public:
    XlsWorkbook(const ExportRowSource &source, const ExportLayout &layout);
    // Emits the whole Workbook stream.
    void emitStream(StreamOut &out);
    // After a pass: the offsets of the sheets' BOF records that pass wrote.
    const QVector<qint64> &writtenSheetOffsets() const { return m_writtenOffsets; }
    void setSheetOffsets(const QVector<qint64> &offsets) { m_sheetOffsets = offsets; }

private:
    quint32 intern(const QString &text);
    void emitGlobals(StreamOut &out);
    void emitSst(StreamOut &out);
    void emitSheet(StreamOut &out, int sheet);
    void emitCell(StreamOut &out, int row, int column, quint16 xf, quint32 string);
    void emitDate(StreamOut &out, int row, int column, double serial);

    int m_columns = 0;
    int m_rows = 0;
    int m_sheets = 1;
    QVector<quint32> m_header;            // string per caption
    QVector<quint32> m_cells;             // string per cell, row by row
    QVector<quint8> m_looks;              // RowLook per row
    QVector<quint16> m_xf[3];             // cell format per RowLook and column
    QVector<int> m_widths;                // column widths in character cells
    int m_timeColumn = -1;
    QVector<double> m_dates;              // per row: the time column's date, when it is one

    QVector<QString> m_strings;           // the shared string table
    QVector<bool> m_wide;                 // per string: stored as 16-bit units
    StringIndex m_index;
    quint32 m_references = 0;             // cells that refer to a string

    QVector<qint64> m_sheetOffsets;
    QVector<qint64> m_writtenOffsets;
    struct BucketInfo
    {
        quint32 streamPos;
        quint16 recordOffset;
    };
    QVector<BucketInfo> m_buckets;        // for EXTSST
};

XlsWorkbook::XlsWorkbook(const ExportRowSource &source, const ExportLayout &givenLayout)
{
    m_columns = std::clamp(source.columnCount(), 0, kXlsMaxColumns);
    m_rows = std::max(source.rowCount(), 0);
    constexpr int dataRowsPerSheet = kXlsRowsPerSheet - 1;
    m_sheets = std::max(1, (m_rows + dataRowsPerSheet - 1) / dataRowsPerSheet);

    ExportLayout layout = givenLayout;
    if (layout.directionColumn >= m_columns)
        layout.directionColumn = -1;
    if (layout.contentColumn >= m_columns)
        layout.contentColumn = -1;
    m_timeColumn = layout.timeColumn < m_columns ? layout.timeColumn : -1;
    const bool plain = layout.directionColumn < 0 && layout.contentColumn < 0;
    for (int c = 0; c < m_columns; ++c) {
        const bool wrapped = plain || c == layout.contentColumn;
        const bool coloured = layout.isColoured(c);
        m_xf[kLookPlain].append(wrapped ? kXfWrapped : kXfCentred);
        m_xf[kLookOwn].append(!coloured ? m_xf[kLookPlain].last() : quint16(wrapped ? kXfOwnWrapped : kXfOwnCentred));
        m_xf[kLookOther].append(!coloured ? m_xf[kLookPlain].last()
                                          : quint16(wrapped ? kXfOtherWrapped : kXfOtherCentred));
    }

    constexpr int widthCap = 60;
    m_widths.fill(0, m_columns);
    quint32 headerRefs = 0;
    for (int c = 0; c < m_columns; ++c) {
        const QString caption = XlsCellText(source.caption(c));
        m_header.append(intern(caption));
        headerRefs += m_header.last() != kNoString;
        m_widths[c] = DisplayWidth(caption, widthCap);
    }
    m_references = headerRefs * quint32(m_sheets);

    m_cells.reserve(qsizetype(m_rows) * m_columns);
    m_looks.reserve(m_rows);
    if (m_timeColumn >= 0)
        m_dates.reserve(m_rows);
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            const QString text = XlsCellText(source.cell(r, c));
            ExportTime time;
            if (c == m_timeColumn) {
                const bool isDate = ParseExportTime(text, &time);
                m_dates.append(isDate ? time.spreadsheetSerial() : 0.0);
                if (isDate) {
                    m_cells.append(kDateCell);
                    m_widths[c] = std::max(m_widths[c], int(text.size()));
                    continue;
                }
            }
            m_cells.append(intern(text));
            m_references += m_cells.last() != kNoString;
            m_widths[c] = std::max(m_widths[c], DisplayWidth(text, widthCap));
        }
        m_looks.append(!layout.knowsDirection()       ? kLookPlain
                       : layout.isOwnRow(source, r) ? kLookOwn
                                                    : kLookOther);
    }
    m_sheetOffsets.fill(0, m_sheets);
}

quint32 XlsWorkbook::intern(const QString &text)
{
    if (text.isEmpty())
        return kNoString;
    const size_t hash = qHash(text);
    const quint32 found = m_index.find(text, hash, m_strings);
    if (found != kNoString)
        return found;
    const quint32 id = quint32(m_strings.size());
    m_strings.append(text);
    m_wide.append(NeedsWide(text));
    m_index.insert(id, hash);
    return id;
}

void XlsWorkbook::emitStream(StreamOut &out)
{
    m_writtenOffsets.clear();
    emitGlobals(out);
    for (int s = 0; s < m_sheets; ++s)
        emitSheet(out, s);
}

void EmitBof(StreamOut &out, quint16 kind)
{
    Bytes b;
    b.u16(0x0600);       // BIFF8
    b.u16(kind);         // 0x0005 workbook globals, 0x0010 worksheet
    b.u16(0x0DBB);       // build
    b.u16(0x07CC);       // year
    b.u32(0);            // file history
    b.u32(6);            // lowest BIFF version that can read it
    out.record(kBof, b);
}

void EmitFont(StreamOut &out, bool bold, quint16 colour)
{
    Bytes b;
    b.u16(220);          // 11 points, in twips
    b.u16(bold ? 1 : 0); // bold also here, where older readers look for it
    b.u16(colour);
    b.u16(bold ? 700 : 400);
    b.u16(0);            // no super- or subscript
    b.u8(0);             // not underlined
    b.u8(0);             // family: any
    b.u8(0x86);          // GB2312 character set
    b.u8(0);
    ShortString(b, QStringLiteral("宋体"));
    out.record(kFont, b);
}

// One XF record. align: horizontal (bits 0-2), wrap (bit 3), vertical (4-6).
// used: the attribute groups this record sets itself.
void EmitXf(StreamOut &out, quint16 font, quint16 format, quint16 kindAndParent, quint8 align, quint8 used)
{
    Bytes b;
    b.u16(font);
    b.u16(format);
    b.u16(kindAndParent);
    b.u8(align);
    b.u8(0);             // no rotation
    b.u8(0);             // no indent, no shrinking
    b.u8(used);
    b.u32(0);            // no borders
    b.u32(0);            // no fill
    b.u16(0x20C0);       // default pattern colours
    out.record(kXf, b);
}

void XlsWorkbook::emitGlobals(StreamOut &out)
{
    EmitBof(out, 0x0005);
    Bytes b;
    b.u16(1200);         // the text of this file is UTF-16
    out.record(kInterfaceHdr, b);
    b.clear();
    b.u16(0);
    out.record(kMms, b);
    out.record(kInterfaceEnd, nullptr, 0);
    b.clear();
    b.u16(1200);
    out.record(kCodePage, b);

    b.clear();
    b.u16(0x01E0);       // window position and size in twips
    b.u16(0x005A);
    b.u16(0x3FCF);
    b.u16(0x2A4E);
    b.u16(0x0038);       // scroll bars and sheet tabs shown
    b.u16(0);            // active sheet
    b.u16(0);            // first visible tab
    b.u16(1);            // selected sheets
    b.u16(0x0258);       // tab bar width ratio
    out.record(kWindow1, b);
    b.clear();
    b.u16(0);            // dates count from 1900
    out.record(kDateMode, b);
    b.clear();
    b.u16(1);            // full precision
    out.record(kPrecision, b);

    for (int i = 0; i < 4; ++i)
        EmitFont(out, false, kColourAuto);
    EmitFont(out, true, kColourAuto);
    EmitFont(out, false, kColourGreen);
    EmitFont(out, false, kColourMaroon);

    b.clear();
    b.u16(kTextFormat);
    LongString(b, QStringLiteral("@"));
    out.record(kFormat, b);
    b.clear();
    b.u16(kDateFormat);
    LongString(b, QString::fromLatin1(ExportTimeFormat()));
    out.record(kFormat, b);

    // The 15 style records every workbook starts with, then the default cell.
    EmitXf(out, 0, 0, 0xFFF5, 0x20, 0x00);
    for (int i = 1; i < 15; ++i)
        EmitXf(out, i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, 0xFFF5, 0x20, 0xF4);
    EmitXf(out, 0, 0, 0x0001, 0x20, 0x00);
    // Ours: locked cells with parent style 0, text format, font and alignment.
    constexpr quint8 used = 0xFC;
    constexpr quint8 centred = 0x02 | 0x10;        // centred both ways
    constexpr quint8 wrapped = 0x01 | 0x08;        // left, top, wrapped
    EmitXf(out, kFontBold, kTextFormat, 0x0001, centred, used);
    EmitXf(out, kFontNormal, kTextFormat, 0x0001, centred, used);
    EmitXf(out, kFontNormal, kTextFormat, 0x0001, wrapped, used);
    EmitXf(out, kFontOwn, kTextFormat, 0x0001, centred, used);
    EmitXf(out, kFontOwn, kTextFormat, 0x0001, wrapped, used);
    EmitXf(out, kFontOther, kTextFormat, 0x0001, centred, used);
    EmitXf(out, kFontOther, kTextFormat, 0x0001, wrapped, used);
    EmitXf(out, kFontNormal, kDateFormat, 0x0001, centred, used);

    b.clear();
    b.u16(0x8000);       // built-in style on XF 0
    b.u8(0);             // "Normal"
    b.u8(0xFF);
    out.record(kStyle, b);

    for (int s = 0; s < m_sheets; ++s) {
        b.clear();
        b.u32(quint32(m_sheetOffsets.value(s)));
        b.u8(0);         // visible
        b.u8(0);         // worksheet
        ShortString(b, QStringLiteral("Sheet%1").arg(s + 1));
        out.record(kBoundSheet, b);
    }

    emitSst(out);

    b.clear();
    const quint32 unique = quint32(m_strings.size());
    b.u16(quint16(std::max<quint32>(8, (unique + 127) / 128)));
    for (const BucketInfo &info : std::as_const(m_buckets)) {
        b.u32(info.streamPos);
        b.u16(info.recordOffset);
        b.u16(0);
    }
    out.record(kExtSst, b);

    out.record(kEof, nullptr, 0);
}

void XlsWorkbook::emitSst(StreamOut &out)
{
    const quint32 unique = quint32(m_strings.size());
    const quint32 perBucket = std::max<quint32>(8, (unique + 127) / 128);
    m_buckets.clear();

    ContinuedRecord rec(out, kSst);
    rec.body().u32(m_references);
    rec.body().u32(unique);
    for (quint32 i = 0; i < unique; ++i) {
        const QString &text = m_strings.at(i);
        const bool wide = m_wide.at(i);
        const int unit = wide ? 2 : 1;
        // A string's count and option byte stay in one record with its first
        // character (two units, in case it starts with a surrogate pair).
        if (rec.room() < 3 + 2 * unit)
            rec.startContinue();
        if (i % perBucket == 0)
            m_buckets.append({quint32(rec.nextStreamPos()), rec.nextRecordOffset()});
        rec.body().u16(quint16(text.size()));
        rec.body().u8(wide ? 1 : 0);
        const qsizetype n = text.size();
        qsizetype pos = 0;
        while (pos < n) {
            qsizetype take = std::min<qsizetype>(rec.room() / unit, n - pos);
            // Never part a surrogate pair: readers decode each record's piece
            // on its own.
            if (take > 0 && take < n - pos && text.at(pos + take - 1).isHighSurrogate()
                && text.at(pos + take).isLowSurrogate())
                --take;
            if (take == 0) {
                // The rest goes on in a CONTINUE record, which repeats the
                // option byte.
                rec.startContinue();
                rec.body().u8(wide ? 1 : 0);
                continue;
            }
            rec.body().units(text.constData() + pos, take, wide);
            pos += take;
        }
    }
    rec.finish();
}

void XlsWorkbook::emitCell(StreamOut &out, int row, int column, quint16 xf, quint32 string)
{
    char b[14];
    const bool blank = string == kNoString;
    qToLittleEndian<quint16>(blank ? kBlank : kLabelSst, b);
    qToLittleEndian<quint16>(blank ? 6 : 10, b + 2);
    qToLittleEndian<quint16>(quint16(row), b + 4);
    qToLittleEndian<quint16>(quint16(column), b + 6);
    qToLittleEndian<quint16>(xf, b + 8);
    if (!blank)
        qToLittleEndian<quint32>(string, b + 10);
    out.write(b, blank ? 10 : 14);
}

void XlsWorkbook::emitDate(StreamOut &out, int row, int column, double serial)
{
    char b[18];
    qToLittleEndian<quint16>(kNumber, b);
    qToLittleEndian<quint16>(14, b + 2);
    qToLittleEndian<quint16>(quint16(row), b + 4);
    qToLittleEndian<quint16>(quint16(column), b + 6);
    qToLittleEndian<quint16>(kXfDate, b + 8);
    qToLittleEndian<double>(serial, b + 10);
    out.write(b, 18);
}

void XlsWorkbook::emitSheet(StreamOut &out, int sheet)
{
    constexpr int dataRowsPerSheet = kXlsRowsPerSheet - 1;
    const int first = sheet * dataRowsPerSheet;
    const int last = std::min(m_rows, first + dataRowsPerSheet);

    m_writtenOffsets.append(out.pos());
    EmitBof(out, 0x0010);

    Bytes b;
    b.u16(8);
    out.record(kDefColWidth, b);
    for (int c = 0; c < m_columns; ++c) {
        b.clear();
        b.u16(quint16(c));
        b.u16(quint16(c));
        b.u16(quint16(std::clamp(m_widths[c] + 2, 6, 62) * 256));
        b.u16(kXfDefault);
        b.u16(0);
        b.u16(0);
        out.record(kColInfo, b);
    }
    b.clear();
    b.u32(0);
    b.u32(quint32(last - first + 1));   // one past the last row
    b.u16(0);
    b.u16(quint16(m_columns));          // one past the last column
    b.u16(0);
    out.record(kDimensions, b);

    for (int c = 0; c < m_columns; ++c)
        emitCell(out, 0, c, kXfHeader, m_header[c]);
    for (int r = first; r < last; ++r) {
        const QVector<quint16> &xf = m_xf[m_looks[r]];
        const quint32 *cells = m_cells.constData() + qsizetype(r) * m_columns;
        for (int c = 0; c < m_columns; ++c) {
            if (cells[c] == kDateCell)
                emitDate(out, r - first + 1, c, m_dates[r]);
            else
                emitCell(out, r - first + 1, c, xf[c], cells[c]);
        }
    }

    b.clear();
    // Grid lines, headings, zeros, default grid colour, outline symbols; the
    // first sheet is the selected one.
    b.u16(sheet == 0 ? 0x06B6 : 0x00B6);
    b.u16(0);            // top row shown
    b.u16(0);            // left column shown
    b.u16(0x40);         // grid line colour: default
    b.u16(0);
    b.u16(0);            // zoom: default
    b.u16(0);
    b.u16(0);
    b.u16(0);
    out.record(kWindow2, b);
    out.record(kEof, nullptr, 0);
}

// ---- OLE2 compound file (version 3, 512-byte sectors) ---------------------
constexpr int kSector = 512;
constexpr quint32 kFreeSect = 0xFFFFFFFFu;
constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
constexpr quint32 kFatSect = 0xFFFFFFFDu;
constexpr quint32 kDifSect = 0xFFFFFFFCu;
constexpr quint32 kNoStream = 0xFFFFFFFFu;
constexpr int kIdsPerSector = kSector / 4;
constexpr int kHeaderDifat = 109;
// Streams below this size would belong in the mini stream; the Workbook stream
// is padded up to it instead (readers stop at the last sheet's EOF record).
constexpr qint64 kMiniStreamCutoff = 4096;

// Sectors in file order: the Workbook stream, one directory sector, the
// allocation table (FAT), then the DIFAT sectors that list the FAT sectors
// beyond the 109 the header holds.
struct CompoundPlan
{
    qint64 streamSize = 0;
    quint32 streamSectors = 0;
    quint32 directory = 0;
    quint32 fatStart = 0, fatCount = 0;
    quint32 difatStart = 0, difatCount = 0;
    quint32 total = 0;
};

CompoundPlan PlanCompound(qint64 workbookSize)
{
    CompoundPlan p;
    p.streamSize = std::max(workbookSize, kMiniStreamCutoff);
    p.streamSectors = quint32((p.streamSize + kSector - 1) / kSector);
    for (;;) {
        p.total = p.streamSectors + 1 + p.fatCount + p.difatCount;
        const quint32 fat = (p.total + kIdsPerSector - 1) / kIdsPerSector;
        const quint32 difat = fat > kHeaderDifat ? (fat - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
        if (fat == p.fatCount && difat == p.difatCount)
            break;
        p.fatCount = fat;
        p.difatCount = difat;
    }
    p.directory = p.streamSectors;
    p.fatStart = p.directory + 1;
    p.difatStart = p.fatStart + p.fatCount;
    return p;
}

void WriteU32(ExportFile &file, quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    file.write(b, 4);
}

void WriteU16(ExportFile &file, quint16 v)
{
    char b[2];
    qToLittleEndian<quint16>(v, b);
    file.write(b, 2);
}

void WriteCompoundHeader(ExportFile &file, const CompoundPlan &p)
{
    file.write("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.write(QByteArray(16, '\0'));   // class id
    WriteU16(file, 0x003E);               // minor version
    WriteU16(file, 0x0003);               // major version 3: 512-byte sectors
    WriteU16(file, 0xFFFE);               // little-endian
    WriteU16(file, 9);                    // sector size 2^9
    WriteU16(file, 6);                    // mini sector size 2^6
    file.write(QByteArray(6, '\0'));
    WriteU32(file, 0);                    // directory sectors (always 0 in version 3)
    WriteU32(file, p.fatCount);
    WriteU32(file, p.directory);
    WriteU32(file, 0);                    // transactions: none
    WriteU32(file, quint32(kMiniStreamCutoff));
    WriteU32(file, kEndOfChain);          // no mini FAT
    WriteU32(file, 0);
    WriteU32(file, p.difatCount ? p.difatStart : kEndOfChain);
    WriteU32(file, p.difatCount);
    for (quint32 i = 0; i < kHeaderDifat; ++i)
        WriteU32(file, i < p.fatCount ? p.fatStart + i : kFreeSect);
}

void WriteDirectoryEntry(ExportFile &file, const QString &name, quint8 type, quint32 child, quint32 start,
                         quint32 size)
{
    QByteArray entry(128, '\0');
    if (!name.isEmpty()) {
        for (qsizetype i = 0; i < name.size(); ++i)
            qToLittleEndian<quint16>(name.at(i).unicode(), entry.data() + 2 * i);
        qToLittleEndian<quint16>(quint16(2 * (name.size() + 1)), entry.data() + 64);
    }
    entry[66] = char(type);
    entry[67] = char(type ? 1 : 0);     // black in the red-black tree
    qToLittleEndian<quint32>(kNoStream, entry.data() + 68);   // left sibling
    qToLittleEndian<quint32>(kNoStream, entry.data() + 72);   // right sibling
    qToLittleEndian<quint32>(child, entry.data() + 76);
    qToLittleEndian<quint32>(start, entry.data() + 116);
    qToLittleEndian<quint32>(size, entry.data() + 120);
    file.write(entry);
}

void WriteCompoundTail(ExportFile &file, const CompoundPlan &p)
{
    // Directory: the root (no mini stream), the Workbook stream, two unused.
    WriteDirectoryEntry(file, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    WriteDirectoryEntry(file, QStringLiteral("Workbook"), 2, kNoStream, 0, quint32(p.streamSize));
    WriteDirectoryEntry(file, QString(), 0, kNoStream, 0, 0);
    WriteDirectoryEntry(file, QString(), 0, kNoStream, 0, 0);

    const quint32 entries = p.fatCount * kIdsPerSector;
    for (quint32 i = 0; i < entries; ++i) {
        quint32 next = kFreeSect;
        if (i + 1 < p.streamSectors)
            next = i + 1;
        else if (i + 1 == p.streamSectors || i == p.directory)
            next = kEndOfChain;
        else if (i >= p.fatStart && i < p.fatStart + p.fatCount)
            next = kFatSect;
        else if (i >= p.difatStart && i < p.difatStart + p.difatCount)
            next = kDifSect;
        WriteU32(file, next);
    }

    quint32 listed = kHeaderDifat;
    for (quint32 d = 0; d < p.difatCount; ++d) {
        for (int k = 0; k < kIdsPerSector - 1; ++k, ++listed)
            WriteU32(file, listed < p.fatCount ? p.fatStart + listed : kFreeSect);
        WriteU32(file, d + 1 < p.difatCount ? p.difatStart + d + 1 : kEndOfChain);
    }
}

} // namespace

QString XlsCellText(const QString &text)
{
    return LeftWholeCharacters(text, kXlsMaxCellText);
}

bool WriteXlsExport(const QString &fileName, const ExportRowSource &source, const ExportLayout &layout,
                    QString *errorText)
{
    ExportFile file(fileName);
    return WriteXlsFile(file, source, layout, errorText) && file.commit(errorText);
}

bool WriteXlsFile(ExportFile &file, const ExportRowSource &source, const ExportLayout &layout, QString *errorText)
{
    const QString fileName = file.fileName();
    XlsWorkbook book(source, layout);

    StreamOut counter(nullptr);
    book.emitStream(counter);
    const qint64 streamSize = counter.pos();
    const auto tooLarge = [&] {
        if (errorText)
            *errorText = QCoreApplication::translate("ExportError", "无法写入文件“%1”。工作簿太大，.xls格式容纳不下。")
                             .arg(fileName);
        return false;
    };
    // Sheet offsets and the stream size are 32-bit in the format.
    if (streamSize > qint64(0x7FFFFFFF) - 64 * 1024 * 1024)
        return tooLarge();
    book.setSheetOffsets(book.writtenSheetOffsets());

    if (!file.open(errorText))
        return false;
    const CompoundPlan plan = PlanCompound(streamSize);
    WriteCompoundHeader(file, plan);
    StreamOut out(&file);
    book.emitStream(out);
    if (out.pos() != streamSize) {
        // Both passes run the same code; differing sizes would mean a corrupt file.
        if (errorText)
            *errorText = QCoreApplication::translate("ExportError", "无法写入文件“%1”。生成的工作簿前后不一致。").arg(fileName);
        return false;
    }
    file.write(QByteArray(qsizetype(plan.streamSectors) * kSector - streamSize, '\0'));
    WriteCompoundTail(file, plan);
    Q_ASSERT(file.written() == qint64(kSector) * (1 + plan.total));
    return true;
}
