#include "core/sqlite.h"
#include "support/widgetlookup.h"
#include "support/formharness.h"
#include "ui/querygridmodel.h"

#include <QCheckBox>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>

namespace {

// wxid_a: 300 messages, MesLocalID 1..300 in table order, MesSvrID 50000 + id,
// except message 280, which repeats the MesSvrID of message 20, messages 7 and
// 222, which have none (NULL), and message 160, whose MesSvrID is a text.
constexpr int kMessages = 300;
constexpr int kTwinOf = 20;
constexpr int kTwin = 280;

qint64 svrId(int localId)
{
    return 50000 + (localId == kTwin ? kTwinOf : localId);
}

QString textOf(int localId)
{
    if (localId == 40 || localId == 150 || localId == 290)
        return QString("needle %1").arg(localId);
    if (localId == kTwin)
        return QString("twin");
    if (localId == 222)
        return QString("orphan");
    if (localId == 160)
        return QString("lettered");
    return QString("m%1").arg(localId);
}

void fillStore(FixtureStore &s)
{
    s.addContact("wxid_a", QString("甲"));
    s.exec("BEGIN");
    for (int id = 1; id <= kMessages; ++id) {
        // Times run against the table order in places, so time order differs.
        const int time = 100000 + (id % 7 == 0 ? -id : id);
        s.addMessage("wxid_a", time, textOf(id), id % 5 == 3 ? 3 : 1, id % 2, svrId(id));
    }
    const QString table = FixtureStore::chatTable("wxid_a");
    s.exec(QString("UPDATE %1 SET MesSvrID=NULL WHERE MesLocalID IN (7, 222)").arg(table));
    s.exec(QString("UPDATE %1 SET MesSvrID='x160' WHERE MesLocalID=160").arg(table));
    s.exec("COMMIT");
    s.addContact("wxid_b", QString("乙"));
    for (int id = 1; id <= 30; ++id)
        s.addMessage("wxid_b", 500 + id, QString("b%1").arg(id), 1, id % 2, 70000 + id);
}

int localIdAt(MainWindow &f, int row)
{
    return int(f.conversationQuery()->toInt64(row, f.conversationQuery()->fieldIndex("MesLocalID")));
}

int currentLocalId(MainWindow &f)
{
    return localIdAt(f, f.conversationQuery()->currentRow());
}

void search(MainWindow &f, const QString &keyword, int type = 0, bool reversed = false)
{
    child<QLineEdit>(f, "Edit1")->setText(keyword);
    child<QComboBox>(f, "ComboBox1")->setCurrentIndex(0);
    child<QComboBox>(f, "ComboBox2")->setCurrentIndex(type);
    child<QCheckBox>(f, "CheckBox1")->setChecked(reversed);
    QTest::mouseClick(child<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
}

// Picks a row of the grid as the user does before opening the context menu.
void pickRow(MainWindow &f, int row, Qt::MouseButton button = Qt::LeftButton)
{
    QTableView *view = child<QTableView>(f, "cxGridDBTableView1");
    const QModelIndex index = f.messageModel()->index(row, 2);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), button, {}, view->visualRect(index).center());
}

void jump(MainWindow &f)
{
    child<QAction>(f, "N1")->trigger();
}

bool inView(MainWindow &f, int row)
{
    QTableView *view = child<QTableView>(f, "cxGridDBTableView1");
    const QRect rect = view->visualRect(f.messageModel()->index(row, 2));
    return rect.isValid() && view->viewport()->rect().contains(rect);
}

void verifyWarning(const FormHarness &h, int count)
{
    QCOMPARE(h.env.boxes.boxes.size(), count);
    const RecordedBox &box = h.env.boxes.boxes.last();
    QCOMPARE(box.text, QString("当前没有记录或者已经在上下文中"));
    QCOMPARE(box.caption, QString("警告"));
    QCOMPARE(box.icon, BoxIcon::Warning);
}

} // namespace

class TestContextJump : public QObject
{
    Q_OBJECT
private slots:
    void menu();
    void jumpFromHit_data();
    void jumpFromHit();
    void twiceInARow();
    void unfilteredSearch();
    void emptyResult();
    void afterMovingToAnotherContact();
};

void TestContextJump::menu()
{
    FormHarness h;
    MainWindow &f = h.makeForm();
    // The jump, then the raw-content choice.
    QCOMPARE(child<QMenu>(f, "PopupMenu1")->actions().size(), 2);
    QCOMPARE(child<QMenu>(f, "PopupMenu1")->actions().first(), child<QAction>(f, "N1"));
    QCOMPARE(child<QAction>(f, "N1")->text(), QString("查看该条记录的上下文"));
    // Before any store: nothing to jump from.
    jump(f);
    verifyWarning(h, 1);
    QVERIFY(!f.showsSearchResult());
}

void TestContextJump::jumpFromHit_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<int>("hits");
    QTest::addColumn<int>("pick");        // row of the search result
    QTest::addColumn<int>("expected");    // MesLocalID focused after the jump
    QTest::newRow("keyword, middle hit") << "needle" << 0 << false << 3 << 1 << 150;
    QTest::newRow("keyword, deep in the conversation") << "needle" << 0 << false << 3 << 2 << 290;
    // Newest first, 290 leads; the jump brings back the table order.
    QTest::newRow("倒序") << "needle" << 0 << true << 3 << 0 << 290;
    QTest::newRow("type filter without keyword") << "" << 2 << false << 60 << 59 << 298;
    // The twin shares its MesSvrID with message 20: the first of them wins.
    QTest::newRow("duplicate MesSvrID") << "twin" << 0 << false << 1 << 0 << kTwinOf;
    // Without an identifier the message is not found (nor is message 7, the
    // first other one without): the conversation shows from its first row.
    QTest::newRow("no MesSvrID") << "orphan" << 0 << false << 1 << 0 << 1;
    QTest::newRow("MesSvrID not a number") << "lettered" << 0 << false << 1 << 0 << 160;
}

void TestContextJump::jumpFromHit()
{
    QFETCH(QString, keyword);
    QFETCH(int, type);
    QFETCH(bool, reversed);
    QFETCH(int, hits);
    QFETCH(int, pick);
    QFETCH(int, expected);
    FormHarness h;
    fillStore(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    QCOMPARE(f.contactQuery()->textByName("UsrName"), QString("wxid_a"));

    search(f, keyword, type, reversed);
    QVERIFY(f.showsSearchResult());
    QCOMPARE(f.messageModel()->rowCount(), hits);
    pickRow(f, pick);
    QCOMPARE(f.conversationQuery()->currentRow(), pick);
    if (reversed)
        QCOMPARE(currentLocalId(f), 290);

    jump(f);
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QVERIFY(!f.showsSearchResult());
    // The whole conversation, in the table's order, with its count.
    QCOMPARE(f.messageModel()->rowCount(), kMessages);
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 300 条记录"));
    QCOMPARE(localIdAt(f, 0), 1);
    QCOMPARE(localIdAt(f, kMessages - 1), kMessages);
    // The message is current in the data and in the view, and can be seen.
    const int row = expected - 1;
    QCOMPARE(f.conversationQuery()->currentRow(), row);
    QCOMPARE(currentLocalId(f), expected);
    QCOMPARE(child<QTableView>(f, "cxGridDBTableView1")->currentIndex().row(), row);
    QVERIFY(child<QTableView>(f, "cxGridDBTableView1")->selectionModel()->isRowSelected(row, QModelIndex()));
    QVERIFY2(inView(f, row), "the focused message is not in view");
    if (row > 0) {
        QVERIFY2(child<QTableView>(f, "cxGridDBTableView1")->verticalScrollBar()->value() > 0, "the grid did not scroll");
    }
}

void TestContextJump::twiceInARow()
{
    FormHarness h;
    fillStore(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    search(f, "needle");
    pickRow(f, 1);
    jump(f);
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(f.conversationQuery()->currentRow(), 149);

    // Moving on in the whole conversation, then trying again.
    pickRow(f, 10);
    jump(f);
    verifyWarning(h, 1);
    QVERIFY(!f.showsSearchResult());
    QCOMPARE(f.messageModel()->rowCount(), kMessages);
    QCOMPARE(f.conversationQuery()->currentRow(), 10);

    // A new filtered search makes it available again; the right click that
    // opens the menu picks the row too.
    search(f, "needle");
    pickRow(f, 2, Qt::RightButton);
    jump(f);
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QCOMPARE(f.conversationQuery()->currentRow(), 289);
}

void TestContextJump::unfilteredSearch()
{
    FormHarness h;
    fillStore(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    search(f, "   ");   // blanks count as no keyword
    QVERIFY(!f.showsSearchResult());
    QCOMPARE(f.messageModel()->rowCount(), kMessages);
    const int firstShown = localIdAt(f, 0);
    QVERIFY(firstShown != 1);   // time order, not the table's
    pickRow(f, 5);
    jump(f);
    verifyWarning(h, 1);
    // Nothing changed: still the search result, still on the picked row.
    QVERIFY(!f.showsSearchResult());
    QCOMPARE(localIdAt(f, 0), firstShown);
    QCOMPARE(f.conversationQuery()->currentRow(), 5);
}

void TestContextJump::emptyResult()
{
    FormHarness h;
    fillStore(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    search(f, "nothing like this");
    QVERIFY(f.showsSearchResult());
    QCOMPARE(f.messageModel()->rowCount(), 0);
    jump(f);
    verifyWarning(h, 1);
    QVERIFY(f.showsSearchResult());
    QCOMPARE(f.messageModel()->rowCount(), 0);
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 0 条记录"));
}

void TestContextJump::afterMovingToAnotherContact()
{
    FormHarness h;
    fillStore(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    search(f, "needle");
    QVERIFY(f.showsSearchResult());

    // Another contact's whole conversation; the flag stays, so the jump
    // reloads that conversation and comes back to the message picked in it.
    QTableView *contacts = child<QTableView>(f, "cxGridDBTableView2");
    const QModelIndex b = f.contactModel()->index(1, 0);
    QCOMPARE(b.data().toString(), QString("乙"));
    QTest::mouseClick(contacts->viewport(), Qt::LeftButton, {}, contacts->visualRect(b).center());
    QCOMPARE(f.contactQuery()->textByName("UsrName"), QString("wxid_b"));
    QVERIFY(f.showsSearchResult());
    pickRow(f, 17);
    jump(f);
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QVERIFY(!f.showsSearchResult());
    QCOMPARE(f.messageModel()->rowCount(), 30);
    QCOMPARE(f.conversationQuery()->currentRow(), 17);
    QCOMPARE(child<QTableView>(f, "cxGridDBTableView1")->currentIndex().row(), 17);
}

QTEST_MAIN(TestContextJump)
#include "tst_contextjump.moc"
