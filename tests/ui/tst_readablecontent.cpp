// The message grid's readable content: group members by name, app messages
// as one line, the stored content on request, and what the text window and
// the exports make of it.
#include "core/settingsfile.h"
#include "core/sqlite.h"
#include "support/exportreader.h"
#include "support/formharness.h"
#include "support/modalwatcher.h"
#include "support/widgetlookup.h"
#include "ui/querygridmodel.h"
#include "ui/textwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {

const QString kGroup = QStringLiteral("family@chatroom");
const QString kLink = QStringLiteral(
    "<msg><appmsg><title>一篇文章</title><des>文章描述</des><type>5</type>"
    "<url>https://example.com/article?id=1</url></appmsg></msg>");

// The group conversation in table order, with what the grid shows readable.
struct Message
{
    int type;
    int des;
    QString stored;
    QString readable;
    QString direction;
};

const QList<Message> kMessages = {
    {1, 1, "wxid_remark:\n你好 😀", "明哥：你好 😀", "对方"},
    {1, 0, "我发的消息", "我发的消息", "我"},
    {1, 1, "wxid_nick:\n第一行\n第二行", "小红：第一行\n第二行", "对方"},
    {49, 1, "wxid_stranger:\n" + kLink, "wxid_stranger：[链接] 一篇文章 — 文章描述", "对方"},
    {49, 1, "wxid_nick:\n<msg><appmsg><title>报告.pdf</title><type>6</type><appattach><totallen>2411725"
            "</totallen></appattach></appmsg></msg>",
     "小红：[文件] 报告.pdf (2.3 MB)", "对方"},
    {48, 0, "<msg><location poiname=\"天安门\" label=\"北京\"/></msg>", "[位置] 天安门 北京", "我"},
    {43, 1, "wxid_remark:\n<msg><videomsg playlength=\"37\"/></msg>", "明哥：[视频] 0:37", "对方"},
    {49, 1, "wxid_nick:\n<msg><appmsg><title>坏的", "小红：<msg><appmsg><title>坏的", "对方"},
    {3, 1, "wxid_nick:\n<msg><img/></msg>", "@双击打开图片", "对方"},
    {10000, 2, "你邀请了小红加入群聊", "@你邀请了小红加入群聊", ""},
    // Hostile content stays text: a script title, a script address that never
    // becomes a link, an empty message.
    {49, 1, "wxid_nick:\n<msg><appmsg><title>&lt;script&gt;alert(1)&lt;/script&gt;</title><type>5</type>"
            "<url>javascript:alert(1)</url></appmsg></msg>",
     "小红：[链接] <script>alert(1)</script>", "对方"},
    {49, 1, "wxid_nick:\n", "小红：", "对方"},
};
// A title of a megabyte: the line keeps only its start.
const QString kHugeTitle(1 << 20, QChar(u'长'));
const int kRows = int(kMessages.size()) + 1;
constexpr int kLinkRow = 3;
constexpr int kGroupTextRow = 0;

void FillStore(FormHarness &h)
{
    FixtureStore &s = *h.store;
    s.addContact(kGroup, QString("家人群"));
    s.addContact("wxid_remark", QString("小明"), QString("明哥"));
    s.addContact("wxid_nick", QString("小红"));
    qint64 time = 1357380000;
    for (const Message &m : kMessages)
        s.addMessage(kGroup, time++, m.stored, m.type, m.des);
    ExportFolderFixture::addPicture(h.account, kGroup, 9);
    // Last, outside the table: its line is checked for its length.
    s.addMessage(kGroup, time++, "<msg><appmsg><title>" + kHugeTitle + "</title><type>5</type></appmsg></msg>", 49, 0);
}

// The column's texts of the table's rows.
QStringList Column(const MainWindow &f, int column)
{
    QStringList out;
    for (int r = 0; r < f.messageModel()->rowCount() && r < kMessages.size(); ++r)
        out << f.messageModel()->index(r, column).data().toString();
    return out;
}

QStringList Readable()
{
    QStringList out;
    for (const Message &m : kMessages)
        out << m.readable;
    return out;
}

// What the text window shows for a row, opened by a double click.
QString TextWindowOf(MainWindow &f, int row)
{
    QTableView *view = child<QTableView>(f, "cxGridDBTableView1");
    const QModelIndex index = f.messageModel()->index(row, 2);
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QString shown;
    ModalWatcher watcher([&](QWidget *w) {
        if (auto *form = qobject_cast<TextWindow *>(w))
            shown = child<QPlainTextEdit>(*form, "Memo1")->toPlainText();
        w->close();
    });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    if (!watcher.done())
        return QStringLiteral("<no window>");
    return shown;
}

QAction *RawAction(const MainWindow &f)
{
    return child<QAction>(f, "ShowRawContent");
}

} // namespace

class TestReadableContent : public QObject
{
    Q_OBJECT
private slots:
    void gridShowsReadableContent();
    void rawContentRestoredAndRemembered();
    void textWindow();
    void searchMatchesStoredText();
    void exportsWriteWhatTheGridShows();
};

void TestReadableContent::gridShowsReadableContent()
{
    FormHarness h;
    FillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    QCOMPARE(f.contactQuery()->textByName("UsrName"), kGroup);
    QCOMPARE(f.messageModel()->rowCount(), kRows);
    QCOMPARE(Column(f, 2), Readable());
    const QString huge = f.messageModel()->index(kRows - 1, 2).data().toString();
    QVERIFY2(huge.startsWith("[链接] 长长") && huge.size() < 1000, qPrintable(huge.left(80)));
    // The direction column is the stored direction, as before.
    QStringList directions;
    for (const Message &m : kMessages)
        directions << m.direction;
    QCOMPARE(Column(f, 1), directions);
    QVERIFY(!RawAction(f)->isChecked());
    QVERIFY(RawAction(f)->isCheckable());
    QVERIFY(child<QMenu>(f, "PopupMenu1")->actions().contains(RawAction(f)));

    const QString shots = qEnvironmentVariable("TALVORO_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        f.grab().save(shots + "/readable-grid.png");
}

void TestReadableContent::rawContentRestoredAndRemembered()
{
    FormHarness h;
    FillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    RawAction(f)->trigger();
    QVERIFY(f.showsRawContent());
    // Exactly the conversation query's content column.
    QStringList stored;
    const int mes0 = f.conversationQuery()->fieldIndex("mes0");
    for (int r = 0; r < kMessages.size(); ++r)
        stored << f.conversationQuery()->text(r, mes0);
    QCOMPARE(Column(f, 2), stored);
    QCOMPARE(Column(f, 2).at(kGroupTextRow), kMessages.at(kGroupTextRow).stored);
    QCOMPARE(SettingsFile->ReadString("Global", "ShowRaw", QString()), QString("1"));

    // A new window (the old one closed, as at quitting) starts with it ticked.
    h.closeForm();
    MainWindow &again = h.makeForm();
    h.chooseFolder();
    child<QPushButton>(again, "BitBtn5")->click();
    QVERIFY(RawAction(again)->isChecked());
    QCOMPARE(Column(again, 2), stored);

    // Unticked: readable again, and remembered so.
    RawAction(again)->trigger();
    QCOMPARE(Column(again, 2), Readable());
    QCOMPARE(SettingsFile->ReadString("Global", "ShowRaw", QString()), QString("0"));
}

void TestReadableContent::textWindow()
{
    FormHarness h;
    FillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    // An app message: the readable form, the address in full, then the stored text.
    const QString link = TextWindowOf(f, kLinkRow);
    QCOMPARE(link, "wxid_stranger：[链接] 一篇文章 — 文章描述\n链接：https://example.com/article?id=1\n\n原始内容：\n"
                       + kMessages.at(kLinkRow).stored);
    // A group text message keeps showing the stored text.
    QCOMPARE(TextWindowOf(f, kGroupTextRow), kMessages.at(kGroupTextRow).stored);
    // Broken XML: the stored text alone.
    QCOMPARE(TextWindowOf(f, 7), kMessages.at(7).stored);
    // With the stored content shown, the stored text alone.
    RawAction(f)->trigger();
    QCOMPARE(TextWindowOf(f, kLinkRow), kMessages.at(kLinkRow).stored);
}

void TestReadableContent::searchMatchesStoredText()
{
    FormHarness h;
    FillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    // The raw id is in the stored text only; the grid shows the name.
    child<QLineEdit>(f, "Edit1")->setText("wxid_remark");
    QTest::mouseClick(child<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
    QCOMPARE(Column(f, 2), QStringList({"明哥：你好 😀"}));
    child<QLineEdit>(f, "Edit1")->setText("明哥");
    QTest::mouseClick(child<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
    QCOMPARE(f.messageModel()->rowCount(), 0);
}

void TestReadableContent::exportsWriteWhatTheGridShows()
{
    if (PythonWithXlrd().isEmpty())
        QSKIP("python3 with xlrd and openpyxl (Debian) is needed to read the files back");
    FormHarness h;
    FillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    QTemporaryDir dir;
    const QStringList header = {"类型", "", "内容", "发送时间"};

    // Entry 4: an Excel 2007 workbook with the grid's texts and dates.
    h.env.dialogs.saveAnswers.enqueue({dir.filePath("群.xls"), 4});
    child<QPushButton>(f, "cxButton1")->click();
    QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));
    const QJsonObject book = ReadExportBack("xlsx", dir.filePath("群.xlsx"));
    QVERIFY2(book.value("problems").toArray().isEmpty() && !book.contains("error"),
             qPrintable(book.value("error").toString()));
    const QJsonObject sheet = book.value("sheets").toArray().at(0).toObject();
    const QList<QStringList> rows = JsonRows(sheet.value("rows"));
    QCOMPARE(rows.value(0), header);
    QCOMPARE(rows.size(), kRows + 1);
    for (int r = 0; r < kMessages.size(); ++r) {
        QCOMPARE(rows[r + 1].value(2), kMessages[r].readable);
        QCOMPARE(rows[r + 1].value(3), f.messageModel()->index(r, 3).data().toString());
    }
    QCOMPARE(sheet.value("dates").toArray().size(), kRows);
    QCOMPARE(h.env.dialogs.saveRequests.last().filter,
             QString("Excel文件 (*.xls)|*.xls|Html文件 (*.htm)|*.htm|网页和图片 (*.html)|*.html|"
                     "Excel 2007文件 (*.xlsx)|*.xlsx"));
    QCOMPARE(f.saveDialogSettings().defaultExt, QString(".xlsx"));

    // Entry 1: the .xls workbook, times as dates.
    h.env.dialogs.saveAnswers.enqueue({dir.filePath("群"), 1});
    child<QPushButton>(f, "cxButton1")->click();
    const QJsonObject xls = ReadExportBack("xls", dir.filePath("群.xls"));
    QVERIFY(xls.value("problems").toArray().isEmpty() && !xls.contains("error"));
    const QJsonObject xlsSheet = xls.value("sheets").toArray().at(0).toObject();
    QCOMPARE(xlsSheet.value("dates").toArray().size(), kRows);
    QCOMPARE(JsonRows(xlsSheet.value("rows")).value(4).value(2), kMessages[kLinkRow].readable);

    // Entry 3: the page with the pictures.
    h.env.dialogs.saveAnswers.enqueue({dir.filePath("群页.htm"), 3});
    child<QPushButton>(f, "cxButton1")->click();
    QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));
    QCOMPARE(f.saveDialogSettings().defaultExt, QString(".html"));
    const QJsonObject page = ReadExportBack("web", dir.filePath("群页.html"));
    QVERIFY2(page.value("problems").toArray().isEmpty(), qPrintable(page.value("problems").toArray().at(0).toString()));
    QCOMPARE(page.value("files").toArray(), QJsonArray({"9.jpg"}));
    const QJsonArray pageRows = page.value("rows").toArray();
    QCOMPARE(pageRows.size(), kRows);
    QCOMPARE(pageRows[0].toObject().value("cells").toArray().at(1).toString(), QString("明哥"));
    QCOMPARE(pageRows[kLinkRow].toObject().value("links").toArray(),
             QJsonArray({"https://example.com/article?id=1"}));
    QCOMPARE(pageRows[8].toObject().value("images").toArray().size(), 1);
    QVERIFY(page.value("heading").toString().contains("家人群"));
}

QTEST_MAIN(TestReadableContent)
#include "tst_readablecontent.moc"
