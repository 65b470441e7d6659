/*
 * Drives MainWindow through FormHarness to test the conversation and profile panes. Reading a
 * store selects the first contact and shows its whole conversation, and clicks or key releases in
 * the contact grid reload the conversation and profile together. A search combines direction,
 * message type, keyword and reversed order into a filtered result; its flag stays set across
 * contact changes until an unfiltered search clears it. Further cases cover returning from a
 * search, profile fields parsed from the contact's extra text, avatars loaded through a working
 * copy, a store error while reading the profile, and the read-only signature box.
 * fillConversations builds the shared fixture, and the helpers map contact names and shown rows to
 * ids.
 */
#include "core/sqlite.h"
#include "support/widgetlookup.h"
#include "support/formharness.h"
#include "ui/querygridmodel.h"

#include <QCheckBox>
#include <QClipboard>
#include <QScrollBar>
#include <QTextDocument>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QPlainTextEdit>
#include <QTableView>

namespace {

// Conversation of wxid_a, in table order (MesLocalID 1..12):
// time, type, direction, text.
struct Msg
{
    // des is the direction column: the direction filter results show 0 counted as "我" and 1 as
    // "对方".
    int time, type, des;
    // A null QVariant stores NULL text, as for message 8, which no keyword search matches.
    QVariant text;
};
// Times run out of table order; sorted by time the ids go 10 (50), 2 (100), 6 (150), 3 (200) … 12
// (700), the order named all in search_data. Types other than 1 are 3, 34 and 10000: ComboBox2
// indices 2 and 3 reach the first two, and keyword searches leave all three out.
const Msg conversationA[] = {
    {300, 1, 0, QString("你好世界")},  {100, 1, 1, QString("Hello 你好")},   {200, 3, 1, QString("<img 你好>")},
    {400, 34, 0, QString("voice 你好")}, {500, 1, 1, QString("it's fine")},  {150, 1, 0, QString("100% sure")},
    {250, 1, 1, QString("a_b")},       {350, 1, 0, QVariant()},            {450, 10000, 1, QString("你好 notice")},
    {50, 1, 1, QString("说 你好 啊")},   {600, 1, 0, QString("HELLO there")}, {700, 1, 0, QString("")},
};

void fillConversations(FixtureStore &s)
{
    // The sex argument is 1 for wxid_a and 2 for wxid_b, which decides whether Image01 or Image02
    // shows.
    s.addContact("wxid_a", QString("甲"), QVariant(), 1, QString("<sign>签名甲</sign><province>广东</province>"));
    for (const Msg &m : conversationA)
        s.addMessage("wxid_a", m.time, m.text, m.type, m.des, 9000 + m.time);
    s.addContact("wxid_b", QString("乙"), QVariant(), 2, QString("<sign>签名乙</sign><city>深圳</city>"));
    // One transaction wraps the 120 inserts so they commit once.
    s.exec("BEGIN");
    // Time falls as i grows, so b0 is first in table order and b119 is first in time order.
    for (int i = 0; i < 120; ++i)   // newest first in table order
        s.addMessage("wxid_b", 1000000 - i, QString("b%1").arg(i), 1, i % 2);
    s.exec("COMMIT");
    // No message is added, so this contact has no conversation table.
    s.addContact("wxid_c", QString("丙"));   // no conversation table
}

// Linear scan over the contact query; returns -1 when the user is absent.
int rowOf(MainWindow &f, const QString &user)
{
    const int field = f.contactQuery()->fieldIndex("UsrName");
    for (int r = 0; r < f.contactQuery()->recordCount(); ++r)
        if (f.contactQuery()->text(r, field) == user)
            return r;
    return -1;
}

// Clicks the centre of the contact row's first cell, as a user would.
void clickContact(MainWindow &f, int row)
{
    QTableView *view = child<QTableView>(f, "cxGridDBTableView2");
    const QRect rect = view->visualRect(f.contactModel()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void clickContact(MainWindow &f, const QString &user)
{
    const int row = rowOf(f, user);
    // On failure QVERIFY returns from this helper only, and the test is already marked failed.
    QVERIFY(row >= 0);
    clickContact(f, row);
}

// Reads MesLocalID through the conversation query for each model row, so it relies on model row r
// being query row r.
QList<int> shownIds(MainWindow &f)
{
    QList<int> ids;
    const int field = f.conversationQuery()->fieldIndex("MesLocalID");
    for (int r = 0; r < f.messageModel()->rowCount(); ++r)
        ids << int(f.conversationQuery()->toInt64(r, field));
    return ids;
}

// Samples the middle pixel of the label's pixmap.
QColor centreColour(const QLabel *label)
{
    const QImage img = label->pixmap().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

bool near(const QColor &a, const QColor &b)
{
    // A tolerance below 24 per channel absorbs JPEG loss in the saved avatars.
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

} // namespace

class TestConversation : public QObject
{
    Q_OBJECT
private slots:
    void readLoadsFirstContact();
    void contactWithoutConversation();
    void search_data();
    void search();
    void otherContactAfterSearch();
    void backFromSearchShowsCurrentRows();
    void keyReleaseAndReclick();
    void highlightLoadsOnce_data();
    void highlightLoadsOnce();
    void ignoredBeforeAnyStore();
    void emptyContactList();
    void profile_data();
    void profile();
    void avatars();
    void profileStoreError();
    void longSignature();
};

// Expected result: wxid_b comes first in the contact list, and its 120 rows show in table order
// with b0 first.
void TestConversation::readLoadsFirstContact()
{
    FormHarness h;
    fillConversations(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(f.contactQuery()->textByName("UsrName"), QString("wxid_b"));
    // The whole conversation in the table's own order, with its count.
    QCOMPARE(f.messageModel()->rowCount(), 120);
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 120 条记录"));
    QCOMPARE(f.messageModel()->index(0, 2).data().toString(), QString("b0"));
    QCOMPARE(f.messageModel()->index(119, 2).data().toString(), QString("b119"));
    QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号：wxid_b"));
    // Signature and region come from the sign and city tags of wxid_b's extra text.
    QCOMPARE(child<QPlainTextEdit>(f, "cxMemo1")->toPlainText(), QString("签名乙"));
    QCOMPARE(child<QLabel>(f, "Label2")->text(), QString("地区：深圳"));
    QVERIFY(!f.showsSearchResult());
}

void TestConversation::contactWithoutConversation()
{
    FormHarness h;
    fillConversations(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    clickContact(f, "wxid_c");
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(f.contactQuery()->textByName("UsrName"), QString("wxid_c"));
    // Without a table no query is opened, yet no error box appears and the count reads zero.
    QVERIFY(!f.conversationQuery()->isOpen());
    QCOMPARE(f.messageModel()->rowCount(), 0);
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 0 条记录"));
    // The profile still follows the contact.
    QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号：wxid_c"));
}

void TestConversation::search_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("keywordAfter");
    // The time order of all twelve messages, worked out from their times above.
    const QList<int> all{10, 2, 6, 3, 7, 1, 8, 4, 9, 5, 11, 12};
    QList<int> allReversed(all.rbegin(), all.rend());
    QTest::newRow("defaults") << 0 << 0 << "" << false << all << false << "";
    // Only type 1 rows match a keyword. Six texts hold 你好, but 3, 4 and 9 are other types, which
    // leaves 10, 2 and 1 in time order.
    QTest::newRow("keyword 你好") << 0 << 0 << "你好" << false << QList<int>{10, 2, 1} << true << "你好";
    // Blanks count as no keyword, so the result is not filtered, but the box keeps the spaces.
    QTest::newRow("blank keyword") << 0 << 0 << "   " << false << all << false << "   ";
    // The keyword is matched with its spaces, and only message 10's text holds " 你好 ".
    QTest::newRow("keyword with spaces") << 0 << 0 << " 你好 " << false << QList<int>{10} << true << " 你好 ";
    // Type filters ignore the keyword and clear the box: "xyz" matches nothing, yet the only type
    // 3 message, 3, is shown.
    QTest::newRow("图片") << 0 << 2 << "xyz" << false << QList<int>{3} << true << "";
    QTest::newRow("语音") << 0 << 3 << "abc" << false << QList<int>{4} << true << "";
    // Direction index 2 selects des 0, which is messages 1, 4, 6, 8, 11 and 12, shown here in time
    // order.
    QTest::newRow("我") << 2 << 0 << "" << false << QList<int>{6, 1, 8, 4, 11, 12} << true << "";
    QTest::newRow("对方") << 1 << 0 << "" << false << QList<int>{10, 2, 3, 7, 9, 5} << true << "";
    QTest::newRow("倒序") << 0 << 0 << "" << true << allReversed << false << "";
    QTest::newRow("倒序 with keyword") << 0 << 0 << "你好" << true << QList<int>{1, 2, 10} << true << "你好";
    // Type index 1 keeps the type 1 rows, including 8 with NULL text and 12 with empty text.
    QTest::newRow("文字") << 0 << 1 << "" << false << QList<int>{10, 2, 6, 7, 1, 8, 5, 11, 12} << true << "";
    QTest::newRow("对方 and keyword") << 1 << 0 << "你好" << false << QList<int>{10, 2} << true << "你好";
    QTest::newRow("apostrophe") << 0 << 0 << "it's" << false << QList<int>{5} << true << "it's";
    // The apostrophe is matched as text, so this keyword returns no rows rather than every row.
    QTest::newRow("apostrophe that would end the text")
        << 0 << 0 << "' or 1=1 --" << false << QList<int>{} << true << "' or 1=1 --";
    // % acts as a wildcard: a lone % matches every type 1 text, even 12's empty one, but not 8's
    // NULL.
    QTest::newRow("lone %") << 0 << 0 << "%" << false << QList<int>{10, 2, 6, 7, 1, 5, 11, 12} << true << "%";
    // _ stands for exactly one character, so 12's empty text drops out as well.
    QTest::newRow("_") << 0 << 0 << "_" << false << QList<int>{10, 2, 6, 7, 1, 5, 11} << true << "_";
    // Matching ignores ASCII case: "hello" finds "Hello 你好" (2) and "HELLO there" (11).
    QTest::newRow("letter case") << 0 << 0 << "hello" << false << QList<int>{2, 11} << true << "hello";
}

void TestConversation::search()
{
    QFETCH(int, direction);
    QFETCH(int, type);
    QFETCH(QString, keyword);
    QFETCH(bool, reversed);
    QFETCH(QList<int>, ids);
    QFETCH(bool, filtered);
    QFETCH(QString, keywordAfter);
    FormHarness h;
    fillConversations(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    clickContact(f, "wxid_a");
    QCOMPARE(f.messageModel()->rowCount(), 12);
    // Start from the opposite value so that the search has to set it: a
    // filtered search first where the search under test must clear the flag.
    if (!filtered) {
        child<QLineEdit>(f, "Edit1")->setText("zzz");
        QTest::mouseClick(child<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
    }
    QCOMPARE(f.showsSearchResult(), !filtered);
    const int rowsBefore = f.messageModel()->rowCount();
    child<QComboBox>(f, "ComboBox1")->setCurrentIndex(direction);
    child<QComboBox>(f, "ComboBox2")->setCurrentIndex(type);
    child<QLineEdit>(f, "Edit1")->setText(keyword);
    child<QCheckBox>(f, "CheckBox1")->setChecked(reversed);
    // Ticking "倒序" alone changes nothing until the search runs.
    QCOMPARE(f.messageModel()->rowCount(), rowsBefore);
    QTest::mouseClick(child<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(shownIds(f), ids);
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 %1 条记录").arg(ids.size()));
    QCOMPARE(f.showsSearchResult(), filtered);
    QCOMPARE(child<QLineEdit>(f, "Edit1")->text(), keywordAfter);
    QVERIFY(f.conversationQuery()->isOpen());
}

void TestConversation::otherContactAfterSearch()
{
    FormHarness h;
    fillConversations(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    clickContact(f, "wxid_a");
    child<QLineEdit>(f, "Edit1")->setText("你好");
    child<QCheckBox>(f, "CheckBox1")->setChecked(true);
    child<QPushButton>(f, "BitBtn6")->click();
    QCOMPARE(f.messageModel()->rowCount(), 3);
    QVERIFY(f.showsSearchResult());
    // Another contact: its whole conversation in table order; the flag stays.
    clickContact(f, "wxid_b");
    QCOMPARE(f.messageModel()->rowCount(), 120);
    QCOMPARE(f.messageModel()->index(0, 2).data().toString(), QString("b0"));
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 120 条记录"));
    QVERIFY(f.showsSearchResult());
    // The search then runs on that contact.
    child<QLineEdit>(f, "Edit1")->setText("b11");
    child<QCheckBox>(f, "CheckBox1")->setChecked(false);
    child<QPushButton>(f, "BitBtn6")->click();
    QCOMPARE(f.messageModel()->rowCount(), 11);   // b11, b110..b119
    // Defaults and no keyword: not filtered any more.
    child<QLineEdit>(f, "Edit1")->clear();
    child<QPushButton>(f, "BitBtn6")->click();
    QCOMPARE(f.messageModel()->rowCount(), 120);
    QCOMPARE(f.messageModel()->index(0, 2).data().toString(), QString("b119"));   // oldest first
    QVERIFY(!f.showsSearchResult());
    // A search on a contact without a conversation table fails quietly.
    clickContact(f, "wxid_c");
    // A filtered direction search on wxid_c, whose table does not exist.
    child<QComboBox>(f, "ComboBox1")->setCurrentIndex(1);
    child<QPushButton>(f, "BitBtn6")->click();
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 0 条记录"));
    QCOMPARE(f.messageModel()->rowCount(), 0);
    QVERIFY(f.showsSearchResult());
}

// Going back from a search to the whole conversation shows it as a reload
// would: every row in table order, the first current, the count; and rows the
// store no longer holds as they were are never shown.
void TestConversation::backFromSearchShowsCurrentRows()
{
    FormHarness h;
    fillConversations(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    // The form keeps a second query under this name. The test expects it open during a search and
    // closed once another contact is chosen.
    auto *kept = f.findChild<SqlQuery *>("ConversationAside");
    QVERIFY(kept);
    const QList<int> whole{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto searchAndPickHit = [&] {
        child<QLineEdit>(f, "Edit1")->setText("你好");
        child<QPushButton>(f, "BitBtn6")->click();
        QCOMPARE(f.messageModel()->rowCount(), 3);
        // Moving the current row to 2 means the return must reset it to row 0.
        child<QTableView>(f, "cxGridDBTableView1")->setCurrentIndex(f.messageModel()->index(2, 0));
        QCOMPARE(f.conversationQuery()->currentRow(), 2);
    };

    clickContact(f, "wxid_a");
    searchAndPickHit();
    // Clicking the current contact again shows the whole conversation, though the filtered flag
    // stays set.
    clickContact(f, "wxid_a");
    QCOMPARE(shownIds(f), whole);
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 12 条记录"));
    QCOMPARE(f.conversationQuery()->currentRow(), 0);
    QCOMPARE(child<QTableView>(f, "cxGridDBTableView1")->currentIndex().row(), 0);
    QCOMPARE(f.messageModel()->index(0, 2).data().toString(), QString("你好世界"));
    QVERIFY(f.showsSearchResult());
    // Two searches in a row, then back: still the whole conversation.
    searchAndPickHit();
    // The second search is reversed, so the return must also undo the reversed order.
    child<QCheckBox>(f, "CheckBox1")->setChecked(true);
    searchAndPickHit();
    child<QCheckBox>(f, "CheckBox1")->setChecked(false);
    clickContact(f, "wxid_a");
    QCOMPARE(shownIds(f), whole);

    // Another program writes to the store while a search shows.
    searchAndPickHit();
    // A fresh FixtureStore on the same file writes a 13th message; closing it releases the file
    // before the form reads again.
    h.store = std::make_unique<FixtureStore>(h.storePath());
    h.store->addMessage("wxid_a", 800, QString("新消息"), 1, 1);
    h.store->close();
    clickContact(f, "wxid_a");
    // The new row with MesLocalID 13 appears, so the return re-reads the store instead of reusing
    // rows kept from before the search.
    QCOMPARE(shownIds(f), whole + QList<int>{13});
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 13 条记录"));

    // Another contact after a search: the kept rows are let go, not held
    // beside the new conversation.
    searchAndPickHit();
    QVERIFY(kept->isOpen());
    clickContact(f, "wxid_b");
    QVERIFY(!kept->isOpen());
    QCOMPARE(f.messageModel()->rowCount(), 120);
    clickContact(f, "wxid_a");
    // Still 13 rows: the added message stays in wxid_a's conversation.
    QCOMPARE(f.messageModel()->rowCount(), 13);
    QVERIFY(h.env.boxes.boxes.isEmpty());
}

void TestConversation::keyReleaseAndReclick()
{
    FormHarness h;
    fillConversations(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    QTableView *view = child<QTableView>(f, "cxGridDBTableView2");
    view->setFocus();
    // The row order of the fixture contacts, which the arrow keys below depend on.
    QCOMPARE(rowOf(f, "wxid_b"), 0);
    QCOMPARE(rowOf(f, "wxid_a"), 1);

    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(f.contactQuery()->textByName("UsrName"), QString("wxid_a"));
    QCOMPARE(f.messageModel()->rowCount(), 12);
    QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号：wxid_a"));

    // Any key released reloads, also a modifier alone, also without moving.
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Up}) {
        child<QLineEdit>(f, "Edit1")->setText("你好");
        child<QPushButton>(f, "BitBtn6")->click();
        QCOMPARE(f.messageModel()->rowCount(), 3);
        child<QLabel>(f, "Label3")->setText("marker");
        QTest::keyClick(view, key);
        // Shift and Control are released without moving, which reloads wxid_a's 12 rows; Up moves
        // to row 0, wxid_b, with 120 rows.
        QCOMPARE(f.messageModel()->rowCount(), key == Qt::Key_Up ? 120 : 12);
        // The marker must be overwritten, which shows the profile was reloaded.
        QVERIFY(child<QLabel>(f, "Label3")->text().startsWith("帐号："));
    }
    QCOMPARE(f.contactQuery()->textByName("UsrName"), QString("wxid_b"));

    // Clicking the row that is already current reloads too.
    child<QLineEdit>(f, "Edit1")->setText("b1");
    child<QPushButton>(f, "BitBtn6")->click();
    QVERIFY(f.messageModel()->rowCount() < 120);
    // Row 0, wxid_b, is already current.
    clickContact(f, 0);
    QCOMPARE(f.messageModel()->rowCount(), 120);
    QVERIFY(h.env.boxes.boxes.isEmpty());
}

void TestConversation::highlightLoadsOnce_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("target");   // the row the highlight ends on
    QTest::newRow("left click on another row") << "click" << 2;
    QTest::newRow("right click on another row") << "right" << 2;
    QTest::newRow("press on one row, release on another") << "drag" << 2;
    QTest::newRow("press released outside the grid") << "outside" << 1;
    QTest::newRow("click on the current row") << "click" << 0;
    QTest::newRow("arrow key") << "down" << 1;
    QTest::newRow("arrow key held down") << "held" << 3;
    QTest::newRow("modifier key alone") << "shift" << 0;
}

void TestConversation::highlightLoadsOnce()
{
    QFETCH(QString, gesture);
    QFETCH(int, target);
    FormHarness h;
    fillConversations(*h.store);
    // A fourth contact with one message, so that Down can move three rows from row 0.
    h.store->addContact("wxid_d", QString("丁"));
    h.store->addMessage("wxid_d", 10, QString("d"), 1, 0);
    MainWindow &f = h.makeForm();
    h.read();
    QTableView *view = child<QTableView>(f, "cxGridDBTableView2");
    QWidget *port = view->viewport();
    view->setFocus();
    QCOMPARE(f.contactModel()->rowCount(), 4);
    const auto centre = [&](int row) { return view->visualRect(f.contactModel()->index(row, 0)).center(); };
    // Builds key events by hand so that the auto-repeat flag can be set.
    const auto pressKey = [&](Qt::Key key, bool repeat, QEvent::Type type) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(view, &event);
    };

    // Every load reads the profile anew: one load is what one reload costs.
    QSignalSpy profileReads(f.profileQuery(), &SqlQuery::changed);
    // One direct load sets the baseline: the number of changed signals a single reload emits.
    f.showCurrentContact();
    const int oneLoad = int(profileReads.count());
    QVERIFY(oneLoad > 0);
    child<QLabel>(f, "Label3")->setText("marker");
    profileReads.clear();

    if (gesture == "click") {
        QTest::mouseClick(port, Qt::LeftButton, {}, centre(target));
    } else if (gesture == "right") {
        QTest::mouseClick(port, Qt::RightButton, {}, centre(target));
    } else if (gesture == "drag") {
        QTest::mousePress(port, Qt::LeftButton, {}, centre(1));
        QTest::mouseMove(port, centre(2));
        QTest::mouseRelease(port, Qt::LeftButton, {}, centre(2));
    } else if (gesture == "outside") {
        QTest::mousePress(port, Qt::LeftButton, {}, centre(1));
        // The release lands 40 pixels past the viewport's corner. The press has already made row 1
        // current, so that row ends highlighted.
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(port->width() + 40, port->height() + 40));
    } else if (gesture == "down") {
        QTest::keyClick(view, Qt::Key_Down);
    } else if (gesture == "held") {
        // The first press, two repeats while the key is held, one release.
        pressKey(Qt::Key_Down, false, QEvent::KeyPress);
        // Each repeat arrives as a release and a press, both flagged as auto-repeat. With the
        // first press that makes three Downs, from row 0 to row 3.
        for (int i = 0; i < 2; ++i) {
            pressKey(Qt::Key_Down, true, QEvent::KeyRelease);
            pressKey(Qt::Key_Down, true, QEvent::KeyPress);
        }
        QCOMPARE(profileReads.count(), 0);   // nothing loaded while it is held
        pressKey(Qt::Key_Down, false, QEvent::KeyRelease);
    } else if (gesture == "shift") {
        QTest::keyClick(view, Qt::Key_Shift);
    }

    QCOMPARE(view->currentIndex().row(), target);
    QCOMPARE(f.contactQuery()->currentRow(), target);
    // Exactly one load per gesture, whether the row moved or not.
    QCOMPARE(profileReads.count(), oneLoad);
    // What is shown is the highlighted contact's.
    const QString user = f.contactQuery()->textByName("UsrName");
    QCOMPARE(child<QLabel>(f, "Label3")->text(), "帐号：" + user);
    QVERIFY(h.env.boxes.boxes.isEmpty());
}

void TestConversation::ignoredBeforeAnyStore()
{
    FormHarness h;
    MainWindow &f = h.makeForm();
    child<QTableView>(f, "cxGridDBTableView2")->setFocus();
    QTest::keyClick(child<QTableView>(f, "cxGridDBTableView2"), Qt::Key_Down);
    // Both are called directly before any read and must return without touching the panes.
    f.showCurrentContact();
    f.showCurrentContactAfterKey();
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString());
    // The placeholder set at construction remains.
    QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号：等待读取..."));
    QVERIFY(!f.conversationQuery()->isOpen());
}

void TestConversation::emptyContactList()
{
    FormHarness h;
    MainWindow &f = h.makeForm();
    // Reading an empty store selects no contact, so the labels show only their prefixes.
    h.read();
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(f.contactModel()->rowCount(), 0);
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 0 条记录"));
    QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号："));
    QCOMPARE(child<QLabel>(f, "Label2")->text(), QString("地区："));
}

void TestConversation::profile_data()
{
    QTest::addColumn<QVariant>("ext");
    QTest::addColumn<QVariant>("sex");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("region");
    QTest::addColumn<int>("icon");   // 0 none, 1 Image01, 2 Image02
    const QVariant full(QString("<sign>hello</sign><province>A</province><city>B</city>"));
    // Region joins province and city without a separator: "A" and "B" give "地区：AB".
    QTest::newRow("all, sex 1") << full << QVariant(1) << "hello" << "地区：AB" << 1;
    QTest::newRow("province only, sex 2")
        << QVariant(QString("<province>A</province>")) << QVariant(2) << "" << "地区：A" << 2;
    // Sex 0, 3, NULL and empty show neither icon; only 1 and 2 have one.
    QTest::newRow("nothing, sex 0") << QVariant(QString("<msg/>")) << QVariant(0) << "" << "地区：" << 0;
    QTest::newRow("NULL, sex 3") << QVariant() << QVariant(3) << "" << "地区：" << 0;
    // An unclosed tag yields no signature.
    QTest::newRow("sign without end, sex NULL")
        << QVariant(QString("<sign>hello")) << QVariant() << "" << "地区：" << 0;
    QTest::newRow("adjacent, sex empty")
        << QVariant(QString("<sign></sign><city>B</city>")) << QVariant(QString("")) << "" << "地区：B" << 0;
    // With repeated tags, the first of each counts.
    QTest::newRow("repeated")
        << QVariant(QString("<sign>one</sign><sign>two</sign><city>X</city><city>Y</city>")) << QVariant(1) << "one"
        << "地区：X" << 1;
    // Tag names are matched case-sensitively, so the capitalised ones yield nothing, while sex 2
    // still shows Image02.
    QTest::newRow("capitalised")
        << QVariant(QString("<Sign>hello</Sign><Province>A</Province>")) << QVariant(2) << "" << "地区：" << 2;
}

void TestConversation::profile()
{
    QFETCH(QVariant, ext);
    QFETCH(QVariant, sex);
    QFETCH(QString, signature);
    QFETCH(QString, region);
    QFETCH(int, icon);
    FormHarness h;
    // Another contact shown first, so every value has to change.
    h.store->addContact("wxid_first", QString("先"), QVariant(), 2 - (icon == 2),
                        QString("<sign>old</sign><province>P</province>"));
    h.store->addMessage("wxid_first", 2000, QString("x"), 1, 0);
    h.store->addContact("wxid_p", QString("某人"), QVariant(), sex, ext);
    h.store->addMessage("wxid_p", 1000, QString("y"), 1, 0);
    MainWindow &f = h.makeForm();
    h.read();
    QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号：wxid_first"));
    clickContact(f, "wxid_p");
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号：wxid_p"));
    QCOMPARE(child<QPlainTextEdit>(f, "cxMemo1")->toPlainText(), signature);
    QCOMPARE(child<QLabel>(f, "Label2")->text(), region);
    QCOMPARE(child<QLabel>(f, "Image01")->isVisible(), icon == 1);
    QCOMPARE(child<QLabel>(f, "Image02")->isVisible(), icon == 2);
}

void TestConversation::avatars()
{
    FormHarness h;
    h.store->addContact("wxid_pic", QString("有头像"));
    h.store->addMessage("wxid_pic", 3000, QString("x"), 1, 0);
    h.store->addContact("wxid_nopic", QString("无头像"));
    h.store->addMessage("wxid_nopic", 2000, QString("x"), 1, 0);
    h.store->addContact("wxid_bad", QString("坏头像"));
    h.store->addMessage("wxid_bad", 1000, QString("x"), 1, 0);
    // A red 32 x 48 avatar for wxid_pic only.
    ExportFolderFixture::addAvatar(h.account, "wxid_pic", Qt::red, 32, 48);
    // Bytes that are not a JPEG, written where wxid_bad's avatar file is looked for.
    QVERIFY(WriteBytes(h.account + "Usr/" + Md5Lower("wxid_bad") + ".pic_usr", "this is not a JPEG"));
    MainWindow &f = h.makeForm();
    h.read();

    // The first contact's avatar, stretched to 65 x 65, loaded from its working copy.
    QVERIFY(!child<QLabel>(f, "Image1")->pixmap().isNull());
    // The 32 x 48 picture is stretched to 65 x 65, ignoring its aspect ratio.
    QCOMPARE(child<QLabel>(f, "Image1")->pixmap().size(), QSize(65, 65));
    QVERIFY(near(centreColour(child<QLabel>(f, "Image1")), Qt::red));
    // The working copy sits in the temp dir, named by the lower-case MD5 of the user name plus
    // .jpg.
    const QString copy = h.env.tempDir() + Md5Lower("wxid_pic") + ".jpg";
    QVERIFY(QFile::exists(copy));
    QCOMPARE(AvatarCopyPath(Md5Lower("wxid_pic")), copy);

    // No avatar right after one: the picture is cleared.
    clickContact(f, "wxid_nopic");
    QVERIFY(child<QLabel>(f, "Image1")->pixmap().isNull());
    // A damaged avatar falls back without a message.
    clickContact(f, "wxid_bad");
    QVERIFY(child<QLabel>(f, "Image1")->pixmap().isNull());
    QVERIFY(h.env.boxes.boxes.isEmpty());

    // Shown again after the avatar changed: the same working copy, replaced.
    ExportFolderFixture::addAvatar(h.account, "wxid_pic", Qt::blue, 32, 48);
    clickContact(f, "wxid_pic");
    QVERIFY(near(centreColour(child<QLabel>(f, "Image1")), Qt::blue));
    QImage copied(copy);
    // (16, 24) is the centre of the 32 x 48 copy, which must now be blue.
    QVERIFY(near(copied.pixelColor(16, 24), Qt::blue));
}

void TestConversation::profileStoreError()
{
    FormHarness h;
    fillConversations(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    clickContact(f, "wxid_b");
    QCOMPARE(child<QPlainTextEdit>(f, "cxMemo1")->toPlainText(), QString("签名乙"));
    {
        // A second connection drops Friend_Ext and closes at the end of the block, before the next
        // click.
        FixtureStore other(h.storePath());
        other.exec("drop table Friend_Ext");
    }
    clickContact(f, "wxid_a");
    // One error box naming the missing table.
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QVERIFY2(h.env.boxes.boxes[0].text.contains("Friend_Ext"), qPrintable(h.env.boxes.boxes[0].text));
    QCOMPARE(h.env.boxes.boxes[0].icon, BoxIcon::Error);
    // Avatar, user name and sex icon follow the new contact; signature, region
    // and the conversation still show the previous one.
    QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号：wxid_a"));
    QVERIFY(child<QLabel>(f, "Image01")->isVisible());
    QVERIFY(!child<QLabel>(f, "Image02")->isVisible());
    QCOMPARE(child<QPlainTextEdit>(f, "cxMemo1")->toPlainText(), QString("签名乙"));
    QCOMPARE(child<QLabel>(f, "Label2")->text(), QString("地区：深圳"));
    QCOMPARE(f.messageModel()->rowCount(), 120);
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 120 条记录"));
}

void TestConversation::longSignature()
{
    FormHarness h;
    // Newlines, tag-like text and an ampersand check that the tooltip shows the text literally.
    const QString signature = QStringLiteral("第一行很长的签名，比签名框能显示的要长得多得多得多 <b>not markup</b>\n第二行\n第三行 & more");
    h.store->addContact("wxid_sign", QString("签"), QVariant(), 0,
                        QString("<sign>%1</sign><province>广东</province>").arg(signature));
    MainWindow &f = h.makeForm();
    h.read();
    QPlainTextEdit *box = child<QPlainTextEdit>(f, "cxMemo1");
    QCOMPARE(box->toPlainText(), signature);
    // No scroll-bar chrome in the 33-pixel box, however long the text.
    QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!box->verticalScrollBar()->isVisible());
    QCOMPARE(box->size(), QSize(215, 33));
    // The whole text, as it is (not read as markup), in the tooltip.
    QTextDocument tip;
    // Parsing the tooltip as HTML must give back the raw text, so markup characters have to be
    // escaped; simplified() evens out the line breaks.
    tip.setHtml(box->toolTip());
    QCOMPARE(tip.toPlainText().simplified(), QString(signature).simplified());
    // Selected and copied like any text, though never a tab stop.
    QCOMPARE(box->focusPolicy(), Qt::ClickFocus);
    // Under ClickFocus a click gives the box focus; Ctrl+A and Ctrl+C then select everything and
    // copy it.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(box->viewport(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box->viewport(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), signature);
}

QTEST_MAIN(TestConversation)
#include "tst_conversation.moc"
