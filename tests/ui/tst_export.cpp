/*
 * Drives the main window's export button against message models and checks each written file by
 * reading it back through ReadExportBack, whose JSON carries a header, rows, colours and a
 * problems list. Each test queues answers into the save-dialog double before clicking, then
 * inspects the recorded save requests and message boxes. The helpers build five-column models
 * whose fifth column Form hides, check file signatures, and collect what the grid visibly shows in
 * view order so that an export can be compared with it. The last test has the window read a
 * FixtureStore and exports both the open conversation and a search result.
 */
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "support/widgetlookup.h"
#include "support/exportfixture.h"
#include "support/formharness.h"
#include "support/exportreader.h"
#include "support/uidoubles.h"
#include "ui/gridroles.h"
#include "ui/querygridmodel.h"
#include "ui/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Expected export captions: only the four visible columns, with the direction column's caption
// empty and the hidden fifth column absent.
const QStringList kHeader = {"类型", "", "内容", "发送时间"};

// The message view's five items: type, direction, content, time, MesSvrID;
// every item carries the direction code, as the grid's model gives it.
void AddMessage(QStandardItemModel &model, const QString &type, int des, const QString &text,
                const QString &time, const QString &svrId)
{
    QList<QStandardItem *> row;
    // The direction code goes on every item, not only the direction cell, so the content column
    // can be coloured from its own item.
    for (const QString &v : {type, DirectionLabel(des), text, time, svrId}) {
        row << new QStandardItem(v);
        row.last()->setData(des, GridRole::Direction);
    }
    model.appendRow(row);
}

// Builds `records` rows: even r are Sent and odd r Received. The text holds markup, an ampersand,
// quotes and a newline that an export must keep literally. Seconds are padded to two digits, so r
// = 3 gives "2013-01-05 10:00:03". With records = 0 only the header remains, which is the "empty
// result" case.
std::unique_ptr<QStandardItemModel> MessageModel(int records)
{
    auto model = std::make_unique<QStandardItemModel>(0, 5);
    model->setHorizontalHeaderLabels({"类型", "", "内容", "发送时间", ""});
    for (int r = 0; r < records; ++r)
        AddMessage(*model, "文字", r % 2 ? Direction::Received : Direction::Sent, QStringLiteral("消息 <b>%1</b> & \"引号\"\n第二行").arg(r),
                   QStringLiteral("2013-01-05 10:00:%1").arg(r, 2, 10, QChar('0')), QString::number(9000000 + r));
    return model;
}

// Reads at most n bytes. A file that cannot be opened gives an empty array, so the signature
// checks below just come out false.
QByteArray FileStart(const QString &path, int n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// Compares the first eight bytes with a fixed eight-byte signature. The length is passed
// explicitly so that exactly eight bytes are compared.
bool IsWorkbook(const QString &path)
{
    return FileStart(path, 8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

// A page is recognised only by its literal doctype at the very start of the file.
bool IsPage(const QString &path)
{
    return FileStart(path, 15) == "<!DOCTYPE html>";
}

// The message grid with a model and the MesSvrID column hidden, as the
// conversation shows it.
struct Form
{
    // A null model leaves the grid empty, as before any read. Otherwise the model is set first and
    // column 4 is hidden afterwards.
    explicit Form(QAbstractItemModel *model)
    {
        if (model) {
            child<QTableView>(form, "cxGridDBTableView1")->setModel(model);
            child<QTableView>(form, "cxGridDBTableView1")->setColumnHidden(4, true);
        }
    }
    MainWindow form;
};

// Only sheet 0 is read here; ExportMatchesGrid separately checks that there is exactly one sheet.
QList<QStringList> SheetRows(const QJsonObject &book)
{
    return JsonRows(book.value("sheets").toArray().at(0).toObject().value("rows"));
}

// A model that hands out its rows in chunks, as a lazily loading one does.
class ChunkedModel : public QAbstractTableModel
{
public:
    // Reports only the rows loaded so far, 100 at the start, so an export that stops at rowCount
    // would miss 150 rows.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_loaded; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // The content text carries the row number, so the last exported row shows whether all 250
        // were reached.
        return QStringList({"文字", "我", QStringLiteral("第%1条").arg(index.row()), "t", "id"}).at(index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QStringList({"类型", "", "内容", "发送时间", ""}).at(section);
    }
    // Loading ends at 250 rows.
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && m_loaded < 250; }
    void fetchMore(const QModelIndex &parent) override
    {
        if (parent.isValid())
            return;
        // The chunks go 100 → 200 → 250; the last one is only 50 rows.
        const int more = std::min(100, 250 - m_loaded);
        // For the last chunk this announces rows 200..249 before m_loaded grows to 250.
        beginInsertRows({}, m_loaded, m_loaded + more - 1);
        m_loaded += more;
        endInsertRows();
    }

private:
    int m_loaded = 100;
};

// What the message grid shows: its captions and the display text of every
// row, visible columns in view order.
QList<QStringList> GridRows(const MainWindow &form)
{
    const QTableView *view = child<QTableView>(form, "cxGridDBTableView1");
    const QAbstractItemModel *model = view->model();
    QList<int> columns;
    // Walking visual positions and mapping each to its logical column puts moved sections where
    // the user sees them. Hidden columns are skipped.
    for (int visual = 0; visual < view->horizontalHeader()->count(); ++visual) {
        const int logical = view->horizontalHeader()->logicalIndex(visual);
        if (!view->isColumnHidden(logical))
            columns << logical;
    }
    QList<QStringList> rows;
    QStringList header;
    for (int c : columns)
        header << model->headerData(c, Qt::Horizontal).toString();
    rows << header;
    // Reads only the rows the model has loaded now; it never calls fetchMore.
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c : columns)
            row << model->index(r, c).data().toString();
        rows << row;
    }
    return rows;
}

// Exports the grid through "导出" in both formats and compares what the
// independent readers find with what the grid shows.
void ExportMatchesGrid(FormHarness &h, const QString &dir, const QString &name)
{
    // The grid is captured before the clicks, so the export is compared with what was on screen.
    const QList<QStringList> grid = GridRows(*h.form);
    // The two queued answers are used in order by the two clicks. "name.htm" under entry 2 is
    // written as name.html, and the bare "name" under entry 1 is written as name.xls.
    h.env.dialogs.saveAnswers.enqueue({dir + "/" + name + ".htm", 2});
    child<QPushButton>(*h.form, "cxButton1")->click();
    h.env.dialogs.saveAnswers.enqueue({dir + "/" + name, 1});
    child<QPushButton>(*h.form, "cxButton1")->click();
    // value(0) gives an empty box when none was shown, so the failure text is safe to build.
    QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));

    const QJsonObject page = ReadExportBack("html", dir + "/" + name + ".html");
    // A readable page has neither an "error" key nor any problems; the first 2000 bytes of the
    // JSON serve as the failure message.
    QVERIFY2(!page.contains("error") && page.value("problems").toArray().isEmpty(),
             qPrintable(QJsonDocument(page).toJson().left(2000)));
    QStringList header;
    for (const QJsonValue &v : page.value("header").toArray())
        header << v.toString();
    QCOMPARE(header, grid.first());
    QCOMPARE(JsonRows(page.value("rows")), grid.mid(1));

    const QJsonObject book = ReadExportBack("xls", dir + "/" + name + ".xls");
    QVERIFY2(!book.contains("error") && book.value("problems").toArray().isEmpty(),
             qPrintable(QJsonDocument(book).toJson().left(2000)));
    QCOMPARE(book.value("sheets").toArray().size(), 1);
    // The sheet's first row is the header, so it is compared with the whole grid, captions
    // included.
    QCOMPARE(SheetRows(book), grid);
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void nothingToExport_data();
    void nothingToExport();
    void oneRecord();
    void filterEntryDecides_data();
    void filterEntryDecides();
    void replacedNameOverwritten();
    void viewOrderAndColours_data();
    void viewOrderAndColours();
    void lazyModelExportedWhole();
    void unwritableFolder();
    void cancelWritesNothing();
    void storeThroughTheGrid();
};

void TestExport::nothingToExport_data()
{
    // Both cases must warn: a grid with no model, and a model with no rows.
    QTest::addColumn<bool>("withModel");
    QTest::newRow("before any read") << false;
    QTest::newRow("empty result") << true;
}

void TestExport::nothingToExport()
{
    QFETCH(bool, withModel);
    UiTestEnvironment env;
    auto model = MessageModel(0);
    Form f(withModel ? model.get() : nullptr);
    child<QPushButton>(f.form, "cxButton1")->click();
    // Exactly one warning, and no save dialog at all, so the emptiness check runs before the
    // dialog.
    QCOMPARE(env.boxes.boxes.size(), 1);
    QCOMPARE(env.boxes.boxes[0].text, QString("没有东西可以导出！"));
    QCOMPARE(env.boxes.boxes[0].caption, QString("警告"));
    QCOMPARE(env.boxes.boxes[0].icon, BoxIcon::Warning);
    QVERIFY(env.dialogs.saveRequests.isEmpty());
}

void TestExport::oneRecord()
{
    UiTestEnvironment env;
    auto model = MessageModel(1);
    Form f(model.get());
    QTemporaryDir dir;
    // No extension is typed; under entry 1 the file gets ".xls".
    env.dialogs.saveAnswers.enqueue({dir.filePath("会话"), 1});
    child<QPushButton>(f.form, "cxButton1")->click();

    QVERIFY2(env.boxes.boxes.isEmpty(), qPrintable(env.boxes.boxes.value(0).text));
    QCOMPARE(env.dialogs.saveRequests.size(), 1);
    const SaveFileRequest &asked = env.dialogs.saveRequests[0];
    // Four entries separated by "|"; filterIndex counts from 1, so entry 1 is Excel and entry 4 is
    // xlsx.
    QCOMPARE(asked.filter, QString("Excel文件 (*.xls)|*.xls|Html文件 (*.htm)|*.htm|网页和图片 (*.html)|*.html|"
                                   "Excel 2007文件 (*.xlsx)|*.xlsx"));
    // The first showing: the Excel entry, ".xls", no file name and an overwrite prompt.
    QCOMPARE(asked.filterIndex, 1);
    QCOMPARE(asked.defaultExt, QString(".xls"));
    QVERIFY(asked.fileName.isEmpty());
    QVERIFY(asked.overwritePrompt);

    const QJsonObject book = ReadExportBack("xls", dir.filePath("会话.xls"));
    QVERIFY2(!book.contains("error") && book.value("problems").toArray().isEmpty(),
             qPrintable(QJsonDocument(book).toJson().left(2000)));
    // The visible columns only: MesSvrID stays out.
    const QList<QStringList> expected = {kHeader, {"文字", "我", "消息 <b>0</b> & \"引号\"\n第二行", "2013-01-05 10:00:00"}};
    QCOMPARE(SheetRows(book), expected);
}

void TestExport::filterEntryDecides_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("page");
    QTest::addColumn<QString>("nextExt");
    // The chosen entry decides the format, whatever the typed extension says. Entry 2 writes .html
    // even for "chat.htm". Entry 5, which is not in the list, falls back to Excel. "my.dir/chat"
    // keeps the dot in its folder and gains ".xls". nextExt is the default extension of the chosen
    // entry.
    QTest::newRow(".htm under entry 2") << "chat.htm" << 2 << "chat.html" << true << ".htm";
    QTest::newRow(".htm under entry 1") << "chat.htm" << 1 << "chat.xls" << false << ".xls";
    QTest::newRow("no extension, entry 2") << "chat" << 2 << "chat.html" << true << ".htm";
    QTest::newRow(".xls under entry 2") << "chat.xls" << 2 << "chat.html" << true << ".htm";
    QTest::newRow("dot in folder name") << "my.dir/chat" << 1 << "my.dir/chat.xls" << false << ".xls";
    QTest::newRow("other entry is Excel") << "chat.htm" << 5 << "chat.xls" << false << ".xls";
    QTest::newRow(".xls under entry 4") << "chat.xls" << 4 << "chat.xlsx" << false << ".xlsx";
    QTest::newRow(".htm under entry 3") << "chat.htm" << 3 << "chat.html" << true << ".html";
}

void TestExport::filterEntryDecides()
{
    QFETCH(QString, chosen);
    QFETCH(int, entry);
    QFETCH(QString, written);
    QFETCH(bool, page);
    QFETCH(QString, nextExt);
    UiTestEnvironment env;
    auto model = MessageModel(3);
    Form f(model.get());
    QTemporaryDir dir;
    // Gives the "dot in folder name" row a real parent folder.
    QVERIFY(QDir(dir.path()).mkdir("my.dir"));
    env.dialogs.saveAnswers.enqueue({dir.filePath(chosen), entry});
    child<QPushButton>(f.form, "cxButton1")->click();
    QVERIFY(env.boxes.boxes.isEmpty());
    const QString target = dir.filePath(written);
    const bool zipped = FileStart(target, 4) == QByteArray("PK\x03\x04");   // .xlsx is a zip package
    // Pages are recognised by their doctype, .xlsx files by the zip header, and every other file
    // by the workbook signature.
    QVERIFY2(page ? IsPage(target) : target.endsWith(".xlsx") ? zipped : IsWorkbook(target), qPrintable(target));
    // When the name was changed, nothing may be left under the typed name.
    if (written != chosen)
        QVERIFY(!QFile::exists(dir.filePath(chosen)));

    // The next showing starts where this one ended, with the new default extension.
    child<QPushButton>(f.form, "cxButton1")->click();   // cancelled: no answer queued
    // The second click recorded a second request, though no answer was queued for it.
    QCOMPARE(env.dialogs.saveRequests.size(), 2);
    const SaveFileRequest &next = env.dialogs.saveRequests[1];
    // The entry used stays selected, even entry 5.
    QCOMPARE(next.filterIndex, entry);
    QCOMPARE(next.defaultExt, nextExt);
    // The file name shown next is the typed path, not the written one.
    QCOMPARE(next.fileName, dir.filePath(chosen));
}

void TestExport::replacedNameOverwritten()
{
    UiTestEnvironment env;
    auto model = MessageModel(2);
    Form f(model.get());
    QTemporaryDir dir;
    // An older chat.html already exists. The user picks chat.htm under entry 2, so the dialog's
    // overwrite prompt never saw chat.html.
    QVERIFY(WriteBytes(dir.filePath("chat.html"), "an older page"));
    env.dialogs.saveAnswers.enqueue({dir.filePath("chat.htm"), 2});
    child<QPushButton>(f.form, "cxButton1")->click();
    QVERIFY(env.boxes.boxes.isEmpty());   // no question, no message
    const QJsonObject page = ReadExportBack("html", dir.filePath("chat.html"));
    // Two rows read back show that the new export replaced the old bytes.
    QCOMPARE(JsonRows(page.value("rows")).size(), 2);
    // No temporary or extra file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"chat.html"}));
}

void TestExport::viewOrderAndColours_data()
{
    // How the view is rearranged (model column moved to a visual place, or
    // hidden), and what both files then hold.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");   // -1: the model column is hidden instead
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("secondRow");
    QTest::addColumn<QStringList>("ownColours");
    QTest::addColumn<QStringList>("otherColours");
    // The colour strings as the reader reports them: g for own messages (row 0, Sent) and m for
    // the other side (row 1, Received).
    const QString g = "rgb(0,128,0)", m = "rgb(128,0,0)";
    const QString text = "消息 <b>1</b> & \"引号\"\n第二行";
    // The colours stay with the direction and content columns wherever they go.
    QTest::newRow("time before content") << 3 << 2 << QStringList({"类型", "", "发送时间", "内容"})
                                         << QStringList({"文字", "对方", "2013-01-05 10:00:01", text})
                                         << QStringList({"", g, "", g}) << QStringList({"", m, "", m});
    // moveSection(1, 3) gives the visual order 0, 2, 3, 1, so content sits at position 1 and
    // direction last, both keeping their colour.
    QTest::newRow("direction moved last") << 1 << 3 << QStringList({"类型", "内容", "发送时间", ""})
                                          << QStringList({"文字", text, "2013-01-05 10:00:01", "对方"})
                                          << QStringList({"", g, "", g}) << QStringList({"", m, "", m});
    // A hidden direction is not written, but the content keeps its colour.
    QTest::newRow("direction hidden") << 1 << -1 << QStringList({"类型", "内容", "发送时间"})
                                      << QStringList({"文字", text, "2013-01-05 10:00:01"})
                                      << QStringList({"", g, ""}) << QStringList({"", m, ""});
}

void TestExport::viewOrderAndColours()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, header);
    QFETCH(QStringList, secondRow);
    QFETCH(QStringList, ownColours);
    QFETCH(QStringList, otherColours);
    UiTestEnvironment env;
    auto model = MessageModel(2);
    Form f(model.get());
    // A negative `to` hides model column `from`; otherwise that column is moved to visual position
    // `to`.
    if (to < 0)
        child<QTableView>(f.form, "cxGridDBTableView1")->setColumnHidden(from, true);
    else
        child<QTableView>(f.form, "cxGridDBTableView1")->horizontalHeader()->moveSection(from, to);
    QTemporaryDir dir;
    // The same rearranged view is exported twice, as .html and as .xls.
    env.dialogs.saveAnswers.enqueue({dir.filePath("v.htm"), 2});
    child<QPushButton>(f.form, "cxButton1")->click();
    env.dialogs.saveAnswers.enqueue({dir.filePath("v.xls"), 1});
    child<QPushButton>(f.form, "cxButton1")->click();
    QVERIFY(env.boxes.boxes.isEmpty());

    const QJsonObject page = ReadExportBack("html", dir.filePath("v.html"));
    QStringList pageHeader;
    for (const QJsonValue &h : page.value("header").toArray())
        pageHeader << h.toString();
    QCOMPARE(pageHeader, header);
    // The page keeps its header apart, so its rows are the data rows only.
    QList<QStringList> rows = JsonRows(page.value("rows"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1], secondRow);
    const QList<QStringList> expectedColours = {ownColours, otherColours};
    // Each data row has one colour per written column, empty where no colour applies.
    QCOMPARE(JsonRows(page.value("colours")), expectedColours);

    const QJsonObject book = ReadExportBack("xls", dir.filePath("v.xls"));
    QVERIFY2(book.value("problems").toArray().isEmpty(), qPrintable(QJsonDocument(book).toJson().left(2000)));
    const QJsonObject sheet = book.value("sheets").toArray().at(0).toObject();
    rows = JsonRows(sheet.value("rows"));
    // The sheet holds the header plus two data rows.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], header);
    QCOMPARE(rows[2], secondRow);
    QList<QStringList> sheetColours = JsonRows(sheet.value("colours"));
    // The workbook's plain cells carry the default black.
    for (QStringList &row : sheetColours)
        for (QString &c : row)
            if (c == "rgb(0,0,0)")
                c.clear();
    QCOMPARE(sheetColours, expectedColours);
}

void TestExport::lazyModelExportedWhole()
{
    UiTestEnvironment env;
    ChunkedModel model;
    // The view sees 100 rows when the button is clicked.
    Form f(&model);
    QTemporaryDir dir;
    env.dialogs.saveAnswers.enqueue({dir.filePath("lazy.xls"), 1});
    child<QPushButton>(f.form, "cxButton1")->click();
    const QList<QStringList> rows = SheetRows(ReadExportBack("xls", dir.filePath("lazy.xls")));
    // 251 rows are the header plus 250 data rows, so the export fetched the missing chunks.
    QCOMPARE(rows.size(), 251);
    // Row 249 is last, and the hidden "id" column is absent.
    QCOMPARE(rows.last(), QStringList({"文字", "我", "第249条", "t"}));
}

void TestExport::unwritableFolder()
{
    UiTestEnvironment env;
    auto model = MessageModel(2);
    Form f(model.get());
    QTemporaryDir dir;
    // A file takes the folder's name, so no path below it can be created.
    QVERIFY(WriteBytes(dir.filePath("not-a-folder"), "x"));
    env.dialogs.saveAnswers.enqueue({dir.filePath("not-a-folder/chat.xls"), 1});
    child<QPushButton>(f.form, "cxButton1")->click();
    // The application's standard error box with the failure's text.
    QCOMPARE(env.boxes.boxes.size(), 1);
    QCOMPARE(env.boxes.boxes[0].icon, BoxIcon::Error);
    // The caption is the application name, unlike the "警告" caption of the empty-grid warning.
    QCOMPARE(env.boxes.boxes[0].caption, QApplication::applicationName());
    QVERIFY2(env.boxes.boxes[0].text.contains(dir.filePath("not-a-folder/chat.xls")),
             qPrintable(env.boxes.boxes[0].text));
    // The failed export leaves nothing behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"not-a-folder"}));
}

void TestExport::cancelWritesNothing()
{
    UiTestEnvironment env;
    auto model = MessageModel(2);
    Form f(model.get());
    // An empty file name is a cancel; the entry 2 in this answer must not stick.
    env.dialogs.saveAnswers.enqueue({QString(), 2});   // cancelled
    child<QPushButton>(f.form, "cxButton1")->click();
    QCOMPARE(env.dialogs.saveRequests.size(), 1);
    QVERIFY(env.boxes.boxes.isEmpty());
    // The dialog keeps its state: the next showing is the same as this one.
    QCOMPARE(f.form.saveDialogSettings().filterIndex, 1);
    QCOMPARE(f.form.saveDialogSettings().defaultExt, QString(".xls"));
    QVERIFY(f.form.saveDialogSettings().fileName.isEmpty());
}

void TestExport::storeThroughTheGrid()
{
    // A real store read by the window: the conversation on screen, and then a
    // search result, written through the grid's own data source.
    FormHarness h;
    FixtureStore &s = *h.store;
    s.addContact("wxid_e2e", QString("导出甲"));
    // Each tuple is (type, des, text). The texts cover an emoji, script markup, a tab and newline,
    // and 3000 characters; exactly three contain "关键", which the search below relies on.
    const QList<std::tuple<int, int, QString>> messages = {
        {1, 0, "你好，关键词在这里 😀"},
        {1, 1, "<script>alert('关键')</script> & \"引号\""},
        {1, 0, "制表\t符\n第二行关键"},
        {3, 1, "<msg><img/></msg>"},
        {34, 0, "语音的存储文字"},
        {10000, 2, "撤回了一条消息"},
        {1, 1, "不相干的一句"},
        {1, 0, QString(3000, QChar(u'长'))},
    };
    // The times start at a fixed base and rise by one second per message.
    int time = 1357380000;
    for (const auto &[type, des, text] : messages) {
        s.addMessage("wxid_e2e", time, text, type, des, 700 + time);
        ++time;
    }
    // A second contact whose single message is far older; the read must still open wxid_e2e, as
    // checked below.
    s.addContact("wxid_older", QString("乙"));
    s.addMessage("wxid_older", 1000, QString("旧消息"), 1, 1);
    MainWindow &f = h.makeForm();
    h.read();
    QCOMPARE(f.messageModel()->rowCount(), int(messages.size()));
    QCOMPARE(f.contactQuery()->textByName("UsrName"), QString("wxid_e2e"));
    QTemporaryDir dir;

    ExportMatchesGrid(h, dir.path(), "whole");
    // A failed QCOMPARE returns only from the helper, so the test stops here explicitly.
    if (QTest::currentTestFailed())
        return;
    // Spot checks against the store itself, not the grid: the raw text survives.
    const QList<QStringList> whole = SheetRows(ReadExportBack("xls", dir.filePath("whole.xls")));
    QCOMPARE(whole.size(), int(messages.size()) + 1);
    QCOMPARE(whole[0], kHeader);
    // Sheet row 0 is the header, so whole[2] is messages[1]: the markup survives raw.
    QCOMPARE(whole[2][2], std::get<2>(messages[1]));
    QCOMPARE(whole[3][2], std::get<2>(messages[2]));
    // The 3000-character text is written whole.
    QCOMPARE(whole[8][2], std::get<2>(messages[7]));

    child<QLineEdit>(f, "Edit1")->setText("关键");
    // The search for "关键" must leave exactly the three matching messages in the grid.
    QTest::mouseClick(child<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
    QVERIFY(f.showsSearchResult());
    QCOMPARE(f.messageModel()->rowCount(), 3);
    ExportMatchesGrid(h, dir.path(), "found");
    if (QTest::currentTestFailed())
        return;
    // Only the found records.
    const QList<QStringList> found = JsonRows(ReadExportBack("html", dir.filePath("found.html")).value("rows"));
    QCOMPARE(found.size(), 3);
    for (const QStringList &row : found)
        QVERIFY2(row[2].contains("关键"), qPrintable(row[2]));
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
