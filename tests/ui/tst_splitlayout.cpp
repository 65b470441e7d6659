// The real window on an account in the split layout: contacts from both
// contact tables, conversations spread over several files, search, jump and
// export, with nothing in the folder written.
#include "core/documentsfolder.h"
#include "core/sqlite.h"
#include "support/exportreader.h"
#include "support/formharness.h"
#include "support/splitfixture.h"
#include "ui/querygridmodel.h"
#include "ui/searchallmodel.h"
#include "ui/searchallwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QJsonArray>
#include <QTableView>

namespace {

using SplitSample::T0;

QString Time(qint64 offset)
{
    return offset < 0 ? QStringLiteral("文件没有记录！")
                      : QDateTime::fromSecsSinceEpoch(T0 + offset, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
}

// The contact list as the grid shows it: user name, name, time.
QStringList ContactLines(MainWindow &f)
{
    QStringList lines;
    for (int r = 0; r < f.contactModel()->rowCount(); ++r)
        lines << f.contactQuery()->text(r, f.contactQuery()->fieldIndex("UsrName")) + u'|'
                     + f.contactModel()->index(r, 0).data().toString() + u'|'
                     + f.contactModel()->index(r, 1).data().toString();
    return lines;
}

int RowOf(MainWindow &f, const QString &user)
{
    for (int r = 0; r < f.contactModel()->rowCount(); ++r)
        if (f.contactQuery()->text(r, f.contactQuery()->fieldIndex("UsrName")) == user)
            return r;
    return -1;
}

void ClickContact(MainWindow &f, const QString &user)
{
    QTableView *view = child<QTableView>(f, "cxGridDBTableView2");
    const int row = RowOf(f, user);
    QVERIFY(row >= 0);
    view->scrollTo(f.contactModel()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(f.contactModel()->index(row, 0)).center());
    QCOMPARE(f.contactQuery()->textByName("UsrName"), user);
}

QStringList Shown(MainWindow &f, const QString &field)
{
    QStringList out;
    for (int r = 0; r < f.messageModel()->rowCount(); ++r)
        out << f.conversationQuery()->text(r, f.conversationQuery()->fieldIndex(field));
    return out;
}

// The grid's visible columns, row by row.
QList<QStringList> GridRows(MainWindow &f)
{
    QList<QStringList> rows;
    for (int r = 0; r < f.messageModel()->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < 4; ++c)
            row << f.messageModel()->index(r, c).data().toString();
        rows << row;
    }
    return rows;
}

// Exports the grid with "导出" in both formats; returns the rows each file
// holds, read back by readers of their own (header left out).
QList<QList<QStringList>> ExportBoth(FormHarness &h, const QString &dir, const QString &name)
{
    h.env.dialogs.saveAnswers.enqueue({dir + "/" + name + ".htm", 2});
    child<QPushButton>(*h.form, "cxButton1")->click();
    h.env.dialogs.saveAnswers.enqueue({dir + "/" + name, 1});
    child<QPushButton>(*h.form, "cxButton1")->click();
    const QJsonObject page = ReadExportBack("html", dir + "/" + name + ".html");
    const QJsonObject book = ReadExportBack("xls", dir + "/" + name + ".xls");
    QList<QStringList> sheet = JsonRows(book.value("sheets").toArray().at(0).toObject().value("rows"));
    if (!sheet.isEmpty())
        sheet.removeFirst();
    return {JsonRows(page.value("rows")), sheet};
}

void Search(MainWindow &f, const QString &keyword, bool reversed)
{
    child<QLineEdit>(f, "Edit1")->setText(keyword);
    child<QComboBox>(f, "ComboBox1")->setCurrentIndex(0);
    child<QComboBox>(f, "ComboBox2")->setCurrentIndex(0);
    child<QCheckBox>(f, "CheckBox1")->setChecked(reversed);
    QTest::mouseClick(child<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
}

} // namespace

class TestSplitLayout : public QObject
{
    Q_OBJECT
private slots:
    void contactsAndConversations();
    void searchJumpAndExport();
    void searchAllReadsEveryFile();
    void longConversationAcrossFiles();
    void badMessageFile_data();
    void badMessageFile();
};

void TestSplitLayout::contactsAndConversations()
{
    FormHarness h;
    const QList<SplitSample::Contact> sample = SplitSample::Write(h.account);
    const QMap<QString, QString> before = FolderSnapshot(h.folder.root());
    MainWindow &f = h.makeForm();
    BusyWatcher watcher(h.busy.get(), &f);
    h.read();
    QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));
    QVERIFY(child<QPushButton>(f, "BitBtn6")->isEnabled());
    // The times are computed behind the busy window, as on a first read.
    QCOMPARE(watcher.shows, 1);

    // The union, names from WCDB_Contact, newest first, the rest after.
    const QStringList lines = ContactLines(f);
    QStringList timed, untimed;
    for (const SplitSample::Contact &c : sample)
        (c.newest >= 0 ? timed : untimed) << c.user + u'|' + c.shown + u'|' + Time(c.newest);
    QCOMPARE(lines.mid(0, timed.size()), timed);
    QStringList rest = lines.mid(timed.size());
    rest.sort();
    untimed.sort();
    QCOMPARE(rest, untimed);

    // Each kind of contact shows its whole conversation.
    for (const SplitSample::Contact &c : sample) {
        ClickContact(f, c.user);
        QCOMPARE(f.messageModel()->rowCount(), c.messages);
        QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 %1 条记录").arg(c.messages));
    }
    ClickContact(f, "wxid_both");
    QCOMPARE(Shown(f, "message"), SplitSample::BothMessages());
    QCOMPARE(Shown(f, "MesSvrID"), QStringList({"1001", "1002", "1003", "2001", "2002"}));
    // The profile of what only MM.sqlite knows.
    QCOMPARE(child<QLabel>(f, "Label2")->text(), QString("地区：广东深圳"));
    QVERIFY(child<QLabel>(f, "Image02")->isVisibleTo(&f));
    ClickContact(f, "5566@chatroom");
    QCOMPARE(Shown(f, "message").first(), QString("wxid_both:\n吃饭了吗"));
    QCOMPARE(child<QLabel>(f, "Label2")->text(), QString("地区："));

    // A refresh computes again, and still writes nothing.
    child<QPushButton>(f, "cxButton2")->click();
    QCOMPARE(ContactLines(f), lines);
    QCOMPARE(watcher.shows, 2);
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(FolderSnapshot(h.folder.root()), before);
}

void TestSplitLayout::searchJumpAndExport()
{
    FormHarness h;
    SplitSample::Write(h.account);
    const QMap<QString, QString> before = FolderSnapshot(h.folder.root());
    QTemporaryDir out;
    MainWindow &f = h.makeForm();
    h.read();
    ClickContact(f, "wxid_both");

    // The whole split conversation exported as the grid shows it.
    const QList<QStringList> whole = GridRows(f);
    QCOMPARE(whole.size(), 5);
    for (const QList<QStringList> &rows : ExportBoth(h, out.path(), "whole"))
        QCOMPARE(rows, whole);

    // A search over both files, newest first.
    Search(f, "好", true);
    QVERIFY(f.showsSearchResult());
    QCOMPARE(Shown(f, "message"), QStringList({"最后一条 你好", "早上好"}));
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 2 条记录"));
    const QList<QStringList> found = GridRows(f);
    for (const QList<QStringList> &rows : ExportBoth(h, out.path(), "found"))
        QCOMPARE(rows, found);
    QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));

    // The hit from message_2.sqlite has MesLocalID 2, as MM.sqlite's picture
    // has: the jump finds the hit itself, by its server id, in the whole
    // conversation.
    QTableView *grid = child<QTableView>(f, "cxGridDBTableView1");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(f.messageModel()->index(0, 2)).center());
    QCOMPARE(f.conversationQuery()->textByName("MesLocalID"), QString("2"));
    child<QAction>(f, "N1")->trigger();
    QVERIFY(!f.showsSearchResult());
    QCOMPARE(f.messageModel()->rowCount(), 5);
    QCOMPARE(f.conversationQuery()->currentRow(), 4);
    QCOMPARE(f.conversationQuery()->textByName("MesSvrID"), QString("2002"));
    QCOMPARE(grid->currentIndex().row(), 4);

    QCOMPARE(FolderSnapshot(h.folder.root()), before);
}

void TestSplitLayout::searchAllReadsEveryFile()
{
    FormHarness h;
    SplitSample::Write(h.account);
    const QMap<QString, QString> before = FolderSnapshot(h.folder.root());
    MainWindow &f = h.makeForm();
    h.read();
    child<QAction>(f, "searchAllMenuItem")->trigger();
    SearchAllWindow *w = child<SearchAllWindow>(f, "searchAllWindow");
    child<QLineEdit>(*w, "searchAllKeyword")->setText("你好");
    QTest::mouseClick(child<QPushButton>(*w, "searchAllButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->runningSearches() == 0, 20000);

    // Hits from message_1.sqlite (新朋友) and message_2.sqlite (老同学), and
    // MM.sqlite's part of a conversation that is split over two files.
    QStringList hits;
    const SearchAllModel *m = w->model();
    for (int r = 0; r < m->rowCount(); ++r)
        hits << m->index(r, SearchAllModel::Contact).data().toString() + u'|'
                    + m->index(r, SearchAllModel::Content).data().toString();
    hits.sort();
    QCOMPARE(hits, QStringList({"新朋友|你好", "新朋友|你好，我是新朋友", "老同学|最后一条 你好"}));
    QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));
    QCOMPARE(FolderSnapshot(h.folder.root()), before);
}

// A conversation of several windows kept in two files: the count and the
// first screen come before the key pass, which reads it through the same
// union of the files on the worker's connection.
void TestSplitLayout::longConversationAcrossFiles()
{
    FormHarness h;
    SplitSample::Write(h.account);
    constexpr int kInMM = 400, kInShard = 500;
    {
        SplitAccountFixture files(h.account);
        files.mm().addContact("wxid_long", QString("长谈"));
        const auto fill = [](FixtureStore &store, int from, int to) {
            store.addChatTable("wxid_long");
            store.exec(QString("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                               "INSERT INTO %3 (MesSvrID, CreateTime, Message, Type, Des) "
                               "SELECT 90000 + i / 3, %4 + i, '长谈' || i, (CASE i % 4 WHEN 0 THEN 3 ELSE 1 END), (i / 5) % 2 FROM n")
                           .arg(from)
                           .arg(to)
                           .arg(FixtureStore::chatTable("wxid_long"))
                           .arg(T0));
        };
        fill(files.mm(), 1, kInMM);
        fill(files.shard(2), kInMM + 1, kInMM + kInShard);
        files.close();
    }
    const QMap<QString, QString> before = FolderSnapshot(h.folder.root());
    MainWindow &f = h.makeForm();
    h.read();
    ClickContact(f, "wxid_long");
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 %1 条记录").arg(kInMM + kInShard));
    const KeyedWindows *windows = f.conversationQuery()->keyedWindows();
    QVERIFY(windows);
    QVERIFY(!windows->keysRead());
    QCOMPARE(f.messageModel()->index(0, 2).data().toString(), QString("长谈1"));

    QStringList want;
    for (int i = 1; i <= kInMM + kInShard; ++i)
        want << QString("长谈%1").arg(i);
    QCOMPARE(Shown(f, "message"), want);
    QVERIFY(windows->keysRead());
    QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));
    QCOMPARE(FolderSnapshot(h.folder.root()), before);
}

void TestSplitLayout::badMessageFile_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    // wxid_both's newest time when message_2.sqlite's part of it is lost.
    QTest::addColumn<int>("bothTime");
    QTest::newRow("not a database") << "garbage" << "not a database" << 300;
    QTest::newRow("pages cut off") << "truncated" << "" << 300;
    QTest::newRow("damaged page") << "page" << "malformed" << 400;
}

// A message file that cannot be read, or whose conversation cannot: the
// contact whose conversation lives only there is listed, marked as having no
// record and last; one box names the file; everything else loads.
void TestSplitLayout::badMessageFile()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    QFETCH(int, bothTime);
    FormHarness h;
    SplitSample::Write(h.account);
    SplitAccountFixture fx(h.account);
    const QString shard = fx.shardPath(2);
    fx.contacts().addContact("wxid_lost", ContactRemarkBlob("二号库的朋友"));
    fx.shard(2).addMessage("wxid_lost", T0 + 2000, QString("只在 message_2 里"), 1, 1, 6001);
    if (damage == "garbage") {
        fx.close();
        QVERIFY(WriteBytes(shard, QByteArray(6000, '#')));
    } else if (damage == "page") {
        fx.close();
        QVERIFY(DamageStorePage(shard, FixtureStore::chatTable("wxid_lost")));
    } else {
        // The conversation's pages lie beyond the cut.
        FixtureStore &m2 = fx.shard(2);
        m2.exec("BEGIN");
        for (int i = 0; i < 300; ++i)
            m2.addMessage("wxid_both", T0 + 1000 + i, QString("后来的 %1 ").arg(i).repeated(30), 1, 1);
        m2.exec("COMMIT");
        fx.close();
        QFile f(shard);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.resize(2 * 4096));
    }
    MainWindow &f = h.makeForm();
    h.read();

    // Told once, with the error caption, naming the file and the engine's reason.
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    const RecordedBox box = h.env.boxes.boxes.first();
    QCOMPARE(box.caption, QString("错误"));
    QCOMPARE(box.icon, BoxIcon::Error);
    QVERIFY2(box.text.contains("message_2.sqlite") && box.text.contains(reason), qPrintable(box.text));
    // Everything else loads; the lost conversation's contact is marked and last.
    QCOMPARE(f.contactModel()->rowCount(), 8);
    const QStringList lines = ContactLines(f);
    QVERIFY2(lines.contains("wxid_lost|二号库的朋友|文件没有记录！"), qPrintable(lines.join(u'\n')));
    QVERIFY(RowOf(f, "wxid_lost") > RowOf(f, "wxid_mmonly"));
    QVERIFY(child<QPushButton>(f, "BitBtn6")->isEnabled());
    ClickContact(f, "wxid_lost");
    // Its conversation opens empty, without a second box.
    QCOMPARE(f.messageModel()->rowCount(), 0);
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    ClickContact(f, "wxid_new");
    QCOMPARE(f.messageModel()->rowCount(), 2);
    ClickContact(f, "wxid_both");
    QCOMPARE(Shown(f, "message"), bothTime == 300 ? SplitSample::BothMessages().mid(0, 3) : SplitSample::BothMessages());
    QCOMPARE(lines.at(2), QString("wxid_both|老同学|") + Time(bothTime));
    // A refresh does not tell again.
    child<QPushButton>(f, "cxButton2")->click();
    QCOMPARE(h.env.boxes.boxes.size(), 1);
}

QTEST_MAIN(TestSplitLayout)
#include "tst_splitlayout.moc"
