/*
 * Round-trip tests for the export writers. An ExportTable is written as XLS, HTML or XLSX, or raw
 * entries are written through ZipWriter, and then ReadExportBack parses the file into JSON holding
 * rows, colours, date cells, formats and any problems found. MakeFixture builds tables that stress
 * text encoding, string-table record boundaries, compound files that need DIFAT sectors, and
 * splitting across sheets. The failure cases check that a bad target, a source that throws
 * partway, or a disk that fills up leaves earlier files unchanged and no temporary file behind.
 * initTestCase skips every test when PythonWithXlrd finds no python3 with xlrd.
 */
#include "core/apperror.h"
#include "core/export/exportfilename.h"
#include "core/export/htmlwriter.h"
#include "core/export/xlswriter.h"
#include "core/export/xlsxwriter.h"
#include "core/export/zipwriter.h"
#include "support/exportfixture.h"
#include "support/exportreader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// The second caption is empty, and header rows must still carry it as an empty cell.
const QStringList kCaptions = {QStringLiteral("类型"), QString(), QStringLiteral("内容"), QStringLiteral("发送时间")};
// Direction in column 1 and content in column 2, matching kCaptions. The colours test shows the
// same field order with ExportLayout{3, 1}.
const ExportLayout kGridLayout{1, 2};
const QString kEmoji = QStringLiteral("\U0001F600");        // outside the BMP: a surrogate pair
const QString kExtB = QStringLiteral("\U00020000");         // CJK extension B, also a pair

// SeventyThousand needs more rows than one XLS sheet holds.
enum Fixture { NoRecords, OneRecord, Mixed, BoundarySpread, LargeFile, SeventyThousand };

ExportTable MakeFixture(Fixture kind)
{
    ExportTable table(kCaptions);
    switch (kind) {
    case NoRecords:
        break;
    case OneRecord:
        table.addRow({"文字", "我", "你好", "2013-01-05 10:00:00"}, Direction::Sent);
        break;
    case Mixed:
        table.addRow({"文字", "对方", "混合 Chinese 中文 " + kEmoji + " and " + kExtB, "2013-01-05 10:00:00"}, Direction::Received);
        table.addRow({"文字", "我", "tab\tseparated\tand  two spaces", "2013-01-05 10:00:01"}, Direction::Sent);
        table.addRow({"文字", "我", "line one\nline two\r\nline three\rend", "2013-01-05 10:00:02"}, Direction::Sent);
        table.addRow({"文字", "对方", "<script>alert('x')</script>", "2013-01-05 10:00:03"}, Direction::Received);
        table.addRow({"文字", "对方", "Tom & Jerry &amp; \"quoted\" 'single' <b>not bold</b> &lt;", "2013-01-05 10:00:04"}, Direction::Received);
        table.addRow({"图片", "", "", "2013-01-05 10:00:05"});          // empty direction and content
        table.addRow({"文字", "我", "Café crème, naïve — ½ ÿ", "2013-01-05 10:00:06"});
        // An emoji-only text with an empty time cell.
        table.addRow({"文字", "我", kEmoji, ""}, Direction::Sent);
        table.addRow({"文字", "对方", "  leading and trailing  ", "2013-01-05 10:00:08"}, Direction::Received);
        break;
    case BoundarySpread: {
        // Texts of scattered lengths, wide and narrow, full of surrogate
        // pairs, so that the string table's record boundaries fall everywhere:
        // in narrow and wide texts, between the two halves of a pair, right
        // after a text's header.
        QRandomGenerator rng(20130105);
        const QString wideChars = QStringLiteral("中文聊天记录导出测试");
        for (int r = 0; r < 700; ++r) {
            QString text = QString::number(r) + u' ';
            // The target lengths run from 1 to 5999 units. Because a whole pair or character is
            // appended each time, a text can end one or two units past its target.
            const int length = int(rng.bounded(1, 6000));
            // Two rows in three are wide. Every third row is narrow: Latin letters with an
            // occasional é.
            const bool wide = r % 3 != 0;
            while (text.size() < length) {
                const quint32 pick = rng.bounded(10);
                if (!wide)
                    text += QChar(u'a' + pick) + QString(pick == 0 ? "é" : "");
                else if (pick < 3)
                    text += pick == 0 ? kExtB : kEmoji;
                else
                    text += wideChars.at(pick);
            }
            table.addRow({"文字", r % 2 ? "我" : "对方", text, QString::number(r)}, r % 2 ? Direction::Sent : Direction::Received);
        }
        break;
    }
    case LargeFile:
        // Over 7 MB: the allocation table no longer fits the 109 places the
        // compound file's header holds, so DIFAT sectors carry the rest.
        for (int r = 0; r < 270; ++r) {
            // 270 rows of about 30,000 letters each, around 8.1 million characters in all.
            QString text = QString::number(r).repeated(2) + u' ';
            text += QString(30000, QChar(u'a' + r % 26));
            table.addRow({"文字", "对方", text, QString::number(r)}, Direction::Received);
        }
        break;
    case SeventyThousand:
        // Every fifth row is a picture row, and the direction alternates by row parity.
        for (int r = 0; r < 70000; ++r)
            table.addRow({r % 5 ? "文字" : "图片", r % 2 ? "我" : "对方", QStringLiteral("第%1条消息").arg(r),
                          QStringLiteral("2013-01-05 %1").arg(r)}, r % 2 ? Direction::Sent : Direction::Received);
        break;
    }
    return table;
}

// The table as rows of texts, header first.
QList<QStringList> Rows(const ExportRowSource &table, int first, int last)
{
    QList<QStringList> rows;
    QStringList header;
    for (int c = 0; c < table.columnCount(); ++c)
        header << table.caption(c);
    rows << header;
    for (int r = first; r < last; ++r) {
        QStringList row;
        for (int c = 0; c < table.columnCount(); ++c)
            row << table.cell(r, c);
        rows << row;
    }
    return rows;
}

QString HtmlShown(QString text)
{
    // The page shows every CRLF and every lone CR as LF, so the expected texts are changed the
    // same way.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

// Merges the reader's error with its problem list, so an empty result means the file read back
// cleanly.
QStringList Problems(const QJsonObject &result)
{
    QStringList out;
    if (result.contains("error"))
        out << result.value("error").toString();
    for (const QJsonValue &p : result.value("problems").toArray())
        out << p.toString();
    return out;
}

// Compares row by row so a failure names the first differing cell.
void CompareRows(const QList<QStringList> &actual, const QList<QStringList> &expected, const char *what)
{
    QVERIFY2(actual.size() == expected.size(),
             qPrintable(QStringLiteral("%1: %2 rows, expected %3").arg(what).arg(actual.size()).arg(expected.size())));
    for (qsizetype r = 0; r < expected.size(); ++r) {
        QStringList row = actual[r];
        while (row.size() < expected[r].size())
            row << QString();   // a reader may drop empty cells at a row's end
        if (row != expected[r])
            QFAIL(qPrintable(QStringLiteral("%1 row %2: got [%3], expected [%4]")
                                 .arg(what).arg(r).arg(row.join("|").left(300), expected[r].join("|").left(300))));
    }
}

// Throws after handing out a number of rows, as a source that fails mid-way.
class FailingSource : public ExportRowSource
{
public:
    int columnCount() const override { return 2; }
    QString caption(int column) const override { return QStringLiteral("列%1").arg(column); }
    int rowCount() const override { return 5000; }
    QString cell(int row, int column) const override
    {
        // Row 4000 of 5000 throws, so a writer has already produced part of its output when the
        // failure comes.
        if (row == 4000)
            throw AppError(QStringLiteral("read failed"));
        return QStringLiteral("%1/%2").arg(row).arg(column);
    }
};

} // namespace

class TestExportWriters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void longTextCutInWorkbookOnly();
    void colours();
    void unwritableTarget_data();
    void unwritableTarget();
    void failureKeepsExistingFile_data();
    void failureKeepsExistingFile();
    void fileName_data();
    void fileName();
    void xlsxRoundTrip_data();
    void xlsxRoundTrip();
    void timeCellsAreDates_data();
    void timeCellsAreDates();
    void xlsxFailureLeavesTargetAlone_data();
    void xlsxFailureLeavesTargetAlone();
    void xlsxWriteFailureLeavesNothing_data();
    void xlsxWriteFailureLeavesNothing();
    void zipEntriesReadBack();
};

void TestExportWriters::initTestCase()
{
    if (PythonWithXlrd().isEmpty())
        QSKIP("python3 with xlrd (Debian python3-xlrd) is needed to read the files back");
}

void TestExportWriters::roundTrip_data()
{
    QTest::addColumn<int>("fixture");
    QTest::addColumn<int>("sheets");
    QTest::newRow("one record") << int(OneRecord) << 1;
    QTest::newRow("mixed texts") << int(Mixed) << 1;
    QTest::newRow("string table boundaries") << int(BoundarySpread) << 1;
    QTest::newRow("file with DIFAT") << int(LargeFile) << 1;
    // 70,000 records split into two sheets.
    QTest::newRow("70000 records") << int(SeventyThousand) << 2;
}

void TestExportWriters::roundTrip()
{
    QFETCH(int, fixture);
    QFETCH(int, sheets);
    const ExportTable table = MakeFixture(Fixture(fixture));
    QTemporaryDir dir;
    const QString xls = dir.filePath("会话.xls");
    const QString html = dir.filePath("会话.html");
    QString error;
    // If a write fails, the writer's error text becomes the failure message.
    QVERIFY2(WriteXlsExport(xls, table, kGridLayout, &error), qPrintable(error));
    QVERIFY2(WriteHtmlExport(html, table, kGridLayout, &error), qPrintable(error));
    // Only the two files: no temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    const QJsonObject book = ReadExportBack("xls", xls);
    QVERIFY2(Problems(book).isEmpty(), qPrintable(Problems(book).join('\n')));
    const QJsonArray sheetList = book.value("sheets").toArray();
    QCOMPARE(sheetList.size(), sheets);
    // One row per sheet is the header, so each sheet holds kXlsRowsPerSheet - 1 records, and
    // record s * perSheet starts sheet s + 1.
    constexpr int perSheet = kXlsRowsPerSheet - 1;
    for (int s = 0; s < sheets; ++s) {
        const QJsonObject sheet = sheetList[s].toObject();
        QCOMPARE(sheet.value("name").toString(), QStringLiteral("Sheet%1").arg(s + 1));
        const int first = s * perSheet;
        // The last sheet holds only what is left over.
        const int last = std::min(table.rowCount(), first + perSheet);
        CompareRows(JsonRows(sheet.value("rows")), Rows(table, first, last), "xls");
        // A QFAIL inside CompareRows returns only from that helper, so the test checks for failure
        // here and stops.
        if (QTest::currentTestFailed())
            return;
        // The header row in bold, the records not.
        for (const QJsonValue &bold : sheet.value("header_bold").toArray())
            QVERIFY(bold.toBool());
        QVERIFY(!sheet.value("data_bold").toBool());
    }

    if (fixture == LargeFile) {
        QFile f(xls);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(512);
        // In the compound file header, the FAT sector count at offset 44 is larger than the 109
        // places the header holds, and the DIFAT sector count at offset 72 is not zero.
        QVERIFY(qFromLittleEndian<quint32>(head.constData() + 44) > 109);   // FAT sectors
        QVERIFY(qFromLittleEndian<quint32>(head.constData() + 72) > 0);     // DIFAT sectors
    }

    const QJsonObject page = ReadExportBack("html", html);
    QVERIFY2(Problems(page).isEmpty(), qPrintable(Problems(page).join('\n')));
    // The page declares UTF-8, compared without regard to case.
    QCOMPARE(page.value("charset").toString().toLower(), QString("utf-8"));
    // Nothing in the texts became markup.
    const QStringList pageTags = {"html", "head", "meta", "title", "style", "body", "table",
                                  "thead", "tbody", "tr", "th", "td", "br"};
    // Every element found must be one of the page's own tags. An element coming from a cell's
    // text, such as script or b, fails the test.
    for (const QString &tag : page.value("tags").toObject().keys())
        QVERIFY2(pageTags.contains(tag), qPrintable("unexpected element " + tag));
    QList<QStringList> expected = Rows(table, 0, table.rowCount());
    for (QStringList &row : expected)
        for (QString &cell : row)
            cell = HtmlShown(cell);
    QStringList header;
    for (const QJsonValue &h : page.value("header").toArray())
        header << h.toString();
    // The reader gives the page's header apart from its data rows, so it is put in front here to
    // match Rows.
    QList<QStringList> actual{header};
    actual += JsonRows(page.value("rows"));
    CompareRows(actual, expected, "html");
}

void TestExportWriters::longTextCutInWorkbookOnly()
{
    ExportTable table(kCaptions);
    const QString ascii = QString(40000, u'x');
    // The 32,767th unit is the first half of a pair: the pair is not split.
    const QString pairAtLimit = QString(kXlsMaxCellText - 1, u'y') + kEmoji + QString(100, u'z');
    // A text of exactly kXlsMaxCellText units, which must come through whole.
    const QString exact = QString(kXlsMaxCellText, u'w');
    table.addRow({"文字", "我", ascii, "1"}, Direction::Sent);
    table.addRow({"文字", "我", pairAtLimit, "2"}, Direction::Sent);
    table.addRow({"文字", "我", exact, "3"}, Direction::Sent);
    QTemporaryDir dir;
    QString error;
    QVERIFY2(WriteXlsExport(dir.filePath("long.xls"), table, kGridLayout, &error), qPrintable(error));
    QVERIFY2(WriteHtmlExport(dir.filePath("long.html"), table, kGridLayout, &error), qPrintable(error));

    const QJsonObject book = ReadExportBack("xls", dir.filePath("long.xls"));
    QVERIFY2(Problems(book).isEmpty(), qPrintable(Problems(book).join('\n')));
    const QList<QStringList> rows = JsonRows(book.value("sheets").toArray().at(0).toObject().value("rows"));
    // The header plus three records.
    QCOMPARE(rows.size(), 4);
    // The ASCII text is cut to 32,767 units, and the other cells of its row stay whole.
    QCOMPARE(rows[1][2].size(), 32767);
    QCOMPARE(rows[1][2], ascii.left(32767));
    // The pair straddling the limit is dropped whole. Only the y's before it remain, one unit
    // short of the limit.
    QCOMPARE(rows[2][2], QString(kXlsMaxCellText - 1, u'y'));
    QCOMPARE(rows[3][2], exact);
    QCOMPARE(rows[1][3], QString("1"));   // the rest of the row is whole

    // The page has no such limit.
    const QJsonObject page = ReadExportBack("html", dir.filePath("long.html"));
    const QList<QStringList> cells = JsonRows(page.value("rows"));
    // The page rows carry no header, and their texts come through uncut.
    QCOMPARE(cells.size(), 3);
    QCOMPARE(cells[0][2], ascii);
    QCOMPARE(cells[1][2], pairAtLimit);
}

void TestExportWriters::colours()
{
    // Direction and content take green for the account holder's own rows,
    // maroon otherwise, by the row's direction code whatever a cell says; the
    // type and time columns keep the plain colour. The direction column is named, not
    // guessed: here it is the last column.
    ExportTable table({"类型", "内容", "发送时间", ""});
    table.addRow({"文字", "mine", "t1", "我"}, Direction::Sent);
    table.addRow({"文字", "theirs", "t2", "对方"}, Direction::Received);
    // This row has no direction code and its content reads 我, yet it is expected in maroon,
    // because the code decides the colour, not the text.
    table.addRow({"文字", "我", "t3", ""});
    // Direction in column 3 and content in column 1.
    const ExportLayout layout{3, 1};
    const QString green = "rgb(0,128,0)", maroon = "rgb(128,0,0)";
    // In each row the type and time cells stay uncoloured, while content and direction share one
    // colour.
    const QList<QStringList> expected = {{"", green, "", green}, {"", maroon, "", maroon}, {"", maroon, "", maroon}};

    QTemporaryDir dir;
    QString error;
    QVERIFY2(WriteHtmlExport(dir.filePath("c.html"), table, layout, &error), qPrintable(error));
    QVERIFY2(WriteXlsExport(dir.filePath("c.xls"), table, layout, &error), qPrintable(error));
    CompareRows(JsonRows(ReadExportBack("html", dir.filePath("c.html")).value("colours")), expected, "html");
    const QJsonObject book = ReadExportBack("xls", dir.filePath("c.xls"));
    CompareRows(JsonRows(book.value("sheets").toArray().at(0).toObject().value("colours")), expected, "xls");

    // Without a direction column nothing is coloured.
    QVERIFY2(WriteHtmlExport(dir.filePath("p.html"), table, ExportLayout{}, &error), qPrintable(error));
    for (const QStringList &row : JsonRows(ReadExportBack("html", dir.filePath("p.html")).value("colours")))
        QCOMPARE(row, QStringList({"", "", "", ""}));
}

void TestExportWriters::unwritableTarget_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("relative");
    QTest::newRow("xls, folder is a file") << false << "plain-file/out.xls";
    QTest::newRow("html, folder is a file") << true << "plain-file/out.html";
    QTest::newRow("xls, missing folder") << false << "missing/out.xls";
    // An existing folder with the target's name makes the write fail.
    QTest::newRow("xls, name is a folder") << false << "folder.xls";
    QTest::newRow("html, name is a folder") << true << "folder.html";
}

void TestExportWriters::unwritableTarget()
{
    QFETCH(bool, html);
    QFETCH(QString, relative);
    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("plain-file"), "x"));
    QVERIFY(QDir(dir.path()).mkdir("folder.xls"));
    QVERIFY(QDir(dir.path()).mkdir("folder.html"));
    // The listing taken before the write. It must be identical afterwards, so no temporary file or
    // created folder may remain.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const ExportTable table = MakeFixture(OneRecord);
    const QString target = dir.filePath(relative);
    QString error;
    const bool ok = html ? WriteHtmlExport(target, table, kGridLayout, &error)
                         : WriteXlsExport(target, table, kGridLayout, &error);
    QVERIFY(!ok);
    // The error message must name the target path.
    QVERIFY2(error.contains(target), qPrintable(error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    // folder.xls stays empty, so nothing was written into it.
    QVERIFY(QDir(dir.filePath("folder.xls")).isEmpty());
}

void TestExportWriters::failureKeepsExistingFile_data()
{
    QTest::addColumn<bool>("html");
    QTest::newRow("xls") << false;
    QTest::newRow("html") << true;
}

void TestExportWriters::failureKeepsExistingFile()
{
    QFETCH(bool, html);
    QTemporaryDir dir;
    const QString target = dir.filePath(html ? "old.html" : "old.xls");
    QVERIFY(WriteBytes(target, "the earlier export"));
    const FailingSource source;
    QString error;
    // The source's AppError propagates out of the writer, which had already started writing.
    QVERIFY_THROWS_EXCEPTION(AppError, html ? WriteHtmlExport(target, source, ExportLayout{}, &error)
                                            : WriteXlsExport(target, source, ExportLayout{}, &error));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("the earlier export"));
    // Only the earlier file is left, and its bytes were checked above.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({f.fileName().section('/', -1)}));
}

void TestExportWriters::fileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("written");
    // .htm is replaced too, not only extensions that differ from the wanted one.
    QTest::newRow("htm to html") << "/d/chat.htm" << "html" << "/d/chat.html";
    QTest::newRow("htm to xls") << "/d/chat.htm" << "xls" << "/d/chat.xls";
    QTest::newRow("no extension") << "/d/chat" << "xls" << "/d/chat.xls";
    // Only the part after the last dot counts as the extension.
    QTest::newRow("last dot counts") << "/d/chat.2013.txt" << "xls" << "/d/chat.2013.xls";
    // A dot in a folder name is not taken as an extension.
    QTest::newRow("dot in folder only") << "/d/my.folder/chat" << "html" << "/d/my.folder/chat.html";
    // A trailing dot marks an empty extension, and it is replaced.
    QTest::newRow("ends in dot") << "/d/chat." << "xls" << "/d/chat.xls";
    QTest::newRow("already right") << "/d/chat.xls" << "xls" << "/d/chat.xls";
}

void TestExportWriters::fileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, ext);
    QFETCH(QString, written);
    QCOMPARE(ExportFileName(chosen, ext), written);
}

// The grid's columns with the time column named, so workbooks write dates.
const ExportLayout kDatedLayout{1, 2, 3};

// What a workbook cell holds of a text: line breaks as LF, characters XML
// cannot carry replaced, the rest kept.
QString XlsxShown(QString text)
{
    // Line breaks are turned into LF first, as on the page.
    text = HtmlShown(text);
    // Each other control unit below 0x20 becomes one U+FFFD. Tab, LF and CR are kept.
    for (QChar &c : text)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            c = QChar(0xFFFD);
    return text;
}

void TestExportWriters::xlsxRoundTrip_data()
{
    QTest::addColumn<int>("fixture");
    QTest::newRow("header only") << int(NoRecords);
    QTest::newRow("one record") << int(OneRecord);
    QTest::newRow("mixed texts") << int(Mixed);
    QTest::newRow("long wide texts") << int(BoundarySpread);
}

void TestExportWriters::xlsxRoundTrip()
{
    QFETCH(int, fixture);
    ExportTable table = MakeFixture(Fixture(fixture));
    if (fixture == Mixed)
        table.addRow({"文字", "对方", QStringLiteral("nul") + QChar(0) + "bell\x07end", "2013-01-05 10:00:09"}, Direction::Received);
    QTemporaryDir dir;
    const QString xlsx = dir.filePath("会话.xlsx");
    QString error;
    QVERIFY2(WriteXlsxExport(xlsx, table, kDatedLayout, &error), qPrintable(error));
    // Only the workbook is left, with no temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"会话.xlsx"}));

    const QJsonObject book = ReadExportBack("xlsx", xlsx);
    QVERIFY2(Problems(book).isEmpty(), qPrintable(Problems(book).join('\n')));
    const QJsonArray sheets = book.value("sheets").toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    QCOMPARE(sheet.value("name").toString(), QString("Sheet1"));
    QList<QStringList> expected = Rows(table, 0, table.rowCount());
    for (QStringList &row : expected)
        for (QString &cell : row)
            cell = XlsxShown(cell);
    CompareRows(JsonRows(sheet.value("rows")), expected, "xlsx");
    if (QTest::currentTestFailed())
        return;
    // Bold header kept in view, the content column wrapped, no row of a fixed height.
    QVERIFY(sheet.value("header_bold").toBool());
    // Freezing at A2 keeps row 1, the header, in view.
    QCOMPARE(sheet.value("freeze").toString(), QString("A2"));
    // Column 2, the content column, is wrapped only when there are records.
    QCOMPARE(sheet.value("wrapped_columns").toArray(), table.rowCount() ? QJsonArray({2}) : QJsonArray());
    QCOMPARE(sheet.value("fixed_heights").toArray().size(), 0);
    // Colours as in the grid: direction and content by who sent the row.
    const QList<QStringList> colours = JsonRows(sheet.value("colours"));
    for (int r = 0; r < colours.size(); ++r) {
        // Hex RGB here, the same green and maroon as in colours(), chosen by each record's
        // direction.
        const QString want = table.direction(r) == Direction::Sent ? "008000" : "800000";
        // Empty cells are not written at all.
        QCOMPARE(colours[r].value(1), table.cell(r, 1).isEmpty() ? QString() : want);
        QCOMPARE(colours[r].value(2), table.cell(r, 2).isEmpty() ? QString() : want);
    }
}

void TestExportWriters::timeCellsAreDates_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xls") << "xls";
    QTest::newRow("xlsx") << "xlsx";
}

void TestExportWriters::timeCellsAreDates()
{
    QFETCH(QString, format);
    // Times as the conversation query gives them become dates; anything else
    // stays the text it is.
    ExportTable table(kCaptions);
    // These must become dates, from 1900-03-01 up to 9999-12-31, including a leap day.
    const QStringList dates = {"2013-01-05 10:00:00", "1999-12-31 23:59:59", "2024-02-29 00:00:01",
                               "1900-03-01 00:00:00", "9999-12-31 23:59:59"};
    // Each of these stays the text it is: an impossible day, 1899-12-31, hour 24, missing seconds,
    // non-time text, a T separator, and an empty cell.
    const QStringList texts = {"", "2013-02-30 10:00:00", "1899-12-31 00:00:00", "2013-01-05 24:00:00",
                               "2013-01-05 10:00", "不是时间", "2013-01-05T10:00:00"};
    for (const QString &t : dates + texts)
        table.addRow({"文字", "我", "x", t}, Direction::Sent);
    QTemporaryDir dir;
    const QString path = dir.filePath("t." + format);
    QString error;
    QVERIFY2(format == "xls" ? WriteXlsExport(path, table, kDatedLayout, &error)
                             : WriteXlsxExport(path, table, kDatedLayout, &error),
             qPrintable(error));
    const QJsonObject book = ReadExportBack(format, path);
    QVERIFY2(Problems(book).isEmpty(), qPrintable(Problems(book).join('\n')));
    const QJsonObject sheet = book.value("sheets").toArray().at(0).toObject();
    // Every cell reads as the text the grid shows.
    CompareRows(JsonRows(sheet.value("rows")), Rows(table, 0, table.rowCount()), qPrintable(format));
    QJsonArray expectedDates;
    for (int r = 0; r < dates.size(); ++r)
        expectedDates.append(QJsonArray({r + 1, 3}));
    QCOMPARE(sheet.value("dates").toArray(), expectedDates);
    // All the dates share one number format.
    QCOMPARE(sheet.value("date_formats").toArray(), QJsonArray({"yyyy-mm-dd hh:mm:ss"}));
}

void TestExportWriters::xlsxFailureLeavesTargetAlone_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("failingSource");
    QTest::newRow("folder is a file") << "plain-file/out.xlsx" << false;
    QTest::newRow("missing folder") << "missing/out.xlsx" << false;
    QTest::newRow("name is a folder") << "folder.xlsx" << false;
    // A throwing source with an earlier file in place: the old bytes must stay.
    QTest::newRow("source fails, earlier file kept") << "old.xlsx" << true;
}

void TestExportWriters::xlsxFailureLeavesTargetAlone()
{
    QFETCH(QString, relative);
    QFETCH(bool, failingSource);
    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("plain-file"), "x"));
    QVERIFY(WriteBytes(dir.filePath("old.xlsx"), "the earlier export"));
    QVERIFY(QDir(dir.path()).mkdir("folder.xlsx"));
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString target = dir.filePath(relative);
    QString error;
    if (failingSource) {
        const FailingSource source;
        QVERIFY_THROWS_EXCEPTION(AppError, WriteXlsxExport(target, source, ExportLayout{}, &error));
    } else {
        QVERIFY(!WriteXlsxExport(target, MakeFixture(OneRecord), kDatedLayout, &error));
        QVERIFY2(error.contains(target), qPrintable(error));
    }
    // The folder listing matches the one before, so nothing was created or removed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QVERIFY(QDir(dir.filePath("folder.xlsx")).isEmpty());
    QFile old(dir.filePath("old.xlsx"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the earlier export"));
}

void TestExportWriters::xlsxWriteFailureLeavesNothing_data()
{
    QTest::addColumn<int>("limit");
    // A limit of 0 fails the first write, and 64 KiB fails partway through the sheet.
    QTest::newRow("at the first byte") << 0;
    QTest::newRow("inside the sheet") << 64 * 1024;
}

void TestExportWriters::xlsxWriteFailureLeavesNothing()
{
    // The disk fills up while the workbook is written: files may not grow
    // past the limit, and the texts do not compress to fit.
    QFETCH(int, limit);
    QTemporaryDir dir;
    QVERIFY(WriteBytes(dir.filePath("old.xlsx"), "the earlier export"));
    ExportTable table(kCaptions);
    QRandomGenerator rng(20130105);
    // 20,000 rows of random hex, which compress poorly, so the workbook grows past 64 KiB.
    for (int r = 0; r < 20000; ++r) {
        QString text;
        for (int i = 0; i < 8; ++i)
            text += QString::number(rng.generate(), 16);
        table.addRow({"文字", "我", text, "2013-01-05 10:00:00"}, Direction::Sent);
    }
    // Only the soft limit, and only for the write: the test's own files
    // are written without it. A write past it fails with EFBIG instead of
    // raising SIGXFSZ.
    rlimit before{};
    // The current limits are saved so they can be restored. Only the soft limit is lowered, and
    // the hard limit stays.
    QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
    const rlimit limited{rlim_t(limit), before.rlim_max};
    // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString error;
    const bool written = WriteXlsxExport(dir.filePath("old.xlsx"), table, kDatedLayout, &error);
    // Restored before any check can return, so the rest of the run writes without the limit.
    QVERIFY(setrlimit(RLIMIT_FSIZE, &before) == 0);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    // The error must name the target and contain the system's EFBIG text.
    QVERIFY2(error.contains(dir.filePath("old.xlsx")) && error.contains(QString::fromLocal8Bit(strerror(EFBIG))),
             qPrintable(error));
    // Nothing but the old file remains, with its bytes unchanged.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"old.xlsx"}));
    QFile old(dir.filePath("old.xlsx"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the earlier export"));
}

void TestExportWriters::zipEntriesReadBack()
{
    // Entries of every shape: empty, text handed over in many small parts,
    // and random bytes that deflate cannot shrink, larger than the writer's
    // parts and its output buffer.
    QByteArray random(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator rng(7);
    // 3 MiB plus 17 random bytes. The odd size leaves a short last part.
    for (char &b : random)
        b = char(rng.bounded(256));
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "<row>" + QByteArray::number(i) + "</row>";
    const QList<QPair<QByteArray, QByteArray>> entries = {
        {"empty.txt", QByteArray()}, {"folder/parts.xml", text}, {"random.bin", random}, {"last.txt", "x"}};

    QTemporaryDir dir;
    QFile file(dir.filePath("t.zip"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    {
        // ZipWriter writes to the file's descriptor, and the block ends before file.close().
        ZipWriter zip(file.handle());
        for (const auto &[name, data] : entries) {
            QVERIFY(zip.beginEntry(name));
            // Each entry is handed over in parts of 100,000 bytes, so the empty entry gets no
            // write call at all.
            for (qsizetype at = 0; at < data.size(); at += 100000) {
                QByteArray part = data.mid(at, 100000);
                QVERIFY(zip.write(part));
                // After a successful write, the part that was passed in is empty.
                QVERIFY(part.isEmpty());
            }
            QVERIFY(zip.endEntry());
        }
        // finish must succeed before the writer is destroyed, and its error text is shown if it
        // does not.
        QVERIFY2(zip.finish(), qPrintable(zip.errorString()));
    }
    file.close();

    const QJsonObject read = ReadExportBack("zip", file.fileName());
    QVERIFY2(Problems(read).isEmpty(), qPrintable(Problems(read).join('\n')));
    const QJsonArray found = read.value("entries").toArray();
    QCOMPARE(found.size(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject e = found.at(i).toObject();
        // Entries come back in the order they were written, and each one's name, size and SHA-256
        // digest must match.
        QCOMPARE(e.value("name").toString().toLatin1(), entries[i].first);
        QCOMPARE(e.value("size").toInteger(), entries[i].second.size());
        QCOMPARE(e.value("sha256").toString().toLatin1(),
                 QCryptographicHash::hash(entries[i].second, QCryptographicHash::Sha256).toHex());
    }
}

QTEST_GUILESS_MAIN(TestExportWriters)
#include "tst_exportwriters.moc"
