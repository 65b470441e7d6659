// A conversation of 300,000 messages in the real message grid: it is read by
// key a window at a time, and what the grid shows, merges, jumps to and
// exports is what the whole result read into memory gives.
#include "core/conversation.h"
#include "core/messagecolumns.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "core/storeworker.h"
#include "core/viewersession.h"
#include "support/formharness.h"
#include "support/widgetlookup.h"
#include "ui/gridroles.h"
#include "ui/querygridmodel.h"

#include <QCheckBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QThread>

#include <sqlite3.h>

#include <atomic>

namespace {

constexpr int kBig = 300000;
constexpr int kSmall = 2000;
// Text only, all received: its type and direction cells are one run each,
// longer than the keys a conversation reads before its key pass.
constexpr int kOneSided = KeyedWindows::kSettleRows + 2000;
constexpr qint64 T0 = 1357380000;

// Message i (1-based) of a generated conversation: its text, type, direction
// and server id. Types and directions change in short runs and server ids
// come in threes, so merged runs start and end on every side of a window's edge.
QString textOf(int i)
{
    return QString("第%1条").arg(i);
}

int typeOf(int i)
{
    return QList<int>{1, 1, 3, 1, 34, 1, 47}[i % 7];
}

// What the content column shows for message i.
QString contentOf(int i)
{
    return MessageContent(typeOf(i), textOf(i));
}

// Writes n messages into the user's conversation with one statement.
void fill(FixtureStore &s, const QString &user, int n, qint64 svrBase)
{
    s.addChatTable(user);
    s.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                   "INSERT INTO %2 (MesSvrID, CreateTime, Message, Type, Des) "
                   "SELECT %3 + i / 3, %4 + i / 2, '第' || i || '条', "
                   "(CASE i % 7 WHEN 2 THEN 3 WHEN 4 THEN 34 WHEN 6 THEN 47 ELSE 1 END), (i / 5) % 2 FROM n")
               .arg(n)
               .arg(FixtureStore::chatTable(user))
               .arg(svrBase)
               .arg(T0));
}

void fillStore(FixtureStore &s)
{
    s.addContact("wxid_big", QString("话痨"));
    fill(s, "wxid_big", kBig, 900000);
    s.addContact("wxid_small", QString("寡言"));
    fill(s, "wxid_small", kSmall, 500000);
    s.addContact("wxid_text", QString("独白"));
    s.addChatTable("wxid_text");
    s.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                   "INSERT INTO %2 (MesSvrID, CreateTime, Message, Type, Des) SELECT 600000 + i, %3 + i, '独白' || i, 1, 1 FROM n")
               .arg(kOneSided)
               .arg(FixtureStore::chatTable("wxid_text"))
               .arg(T0));
    s.addContact("wxid_other", QString("旁人"));
    for (int i = 1; i <= 40; ++i)
        s.addMessage("wxid_other", T0 + i, QString("别人的话%1").arg(i), 1, i % 2, 700000 + i);
}

QTableView *grid(MainWindow &f)
{
    return child<QTableView>(f, "cxGridDBTableView1");
}

void openContact(MainWindow &f, const QString &user)
{
    QTableView *contacts = child<QTableView>(f, "cxGridDBTableView2");
    const int field = f.contactQuery()->fieldIndex("UsrName");
    int row = -1;
    for (int r = 0; r < f.contactQuery()->recordCount(); ++r)
        if (f.contactQuery()->text(r, field) == user)
            row = r;
    QVERIFY(row >= 0);
    contacts->scrollTo(f.contactModel()->index(row, 0));
    QTest::mouseClick(contacts->viewport(), Qt::LeftButton, {}, contacts->visualRect(f.contactModel()->index(row, 0)).center());
    QCOMPARE(f.contactQuery()->textByName("UsrName"), user);
}

QString shown(MainWindow &f, int row, int column = MessageItem::Content)
{
    return f.messageModel()->index(row, column).data().toString();
}

// The rows of the grid from the top of the viewport to its bottom.
QPair<int, int> visibleRows(QTableView *view)
{
    const int top = view->rowAt(0);
    int bottom = view->rowAt(view->viewport()->height() - 1);
    if (bottom < 0)
        bottom = view->model()->rowCount() - 1;
    return {top, bottom};
}

// Runs SQL on the store from a connection of its own, as another program
// would: waiting while a read of the viewer's holds the store.
void changeStore(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString text = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

void search(MainWindow &f, const QString &keyword)
{
    child<QLineEdit>(f, "Edit1")->setText(keyword);
    child<QComboBox>(f, "ComboBox1")->setCurrentIndex(0);
    child<QComboBox>(f, "ComboBox2")->setCurrentIndex(0);
    child<QCheckBox>(f, "CheckBox1")->setChecked(false);
    QTest::mouseClick(child<QPushButton>(f, "BitBtn6"), Qt::LeftButton);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a cell shows: its text and its merged run.
const QList<int> kShownRoles = {int(Qt::DisplayRole), int(GridRole::MergeRunOffset), int(GridRole::MergeRunLength)};

// Row r's cells, column by column, each with every role of kShownRoles.
QVariantList shownCells(MainWindow &f, int r)
{
    QVariantList cells;
    for (int c = 0; c < f.messageModel()->columnCount(); ++c)
        for (int role : kShownRoles)
            cells << f.messageModel()->index(r, c).data(role);
    return cells;
}

// Holds back the key pass of every whole conversation the window opens from
// hold() on, until released, until its worker is asked to stop, or (so a
// fault shows as a failure, not a hang) after half a minute.
class KeyPassGate
{
public:
    void hold(MainWindow &f)
    {
        ViewerSession *session = f.session();
        session->setWholeConversationTuning([tune = session->wholeConversationTuning(), this](ConversationStatement &st) {
            if (tune)
                tune(st);
            st.keyed.beforeKeyPass = [this](const StoreWorker &worker) {
                QDeadlineTimer deadline(30000);
                while (!m_released && !worker.stopRequested() && !deadline.hasExpired())
                    QThread::msleep(2);
            };
        });
    }
    void release() { m_released = true; }

private:
    std::atomic<bool> m_released{false};
};

// The cells of the rows, each as shownCells gives them.
QList<QVariantList> cellsOfRows(MainWindow &f, int first, int end)
{
    QList<QVariantList> cells;
    for (int r = first; r < end; ++r)
        cells << shownCells(f, r);
    return cells;
}

// Compares the cells of rows [first, first + cells.size()) shown while the
// key pass was held back with what the grid shows once it has ended, and
// with the same grid over the whole conversation read into memory.
void compareWithWholeResult(KeyPassGate &gate, MainWindow &f, const QString &user, int first, const QList<QVariantList> &early)
{
    gate.release();
    const KeyedWindows *windows = f.conversationQuery()->keyedWindows();
    QTRY_VERIFY(windows->keysRead());
    for (int i = 0; i < early.size(); ++i)
        if (early[i] != shownCells(f, first + i))
            QFAIL(qPrintable(QString("row %1 changed once every key was read").arg(first + i)));
    f.conversationQuery()->setSql(WholeConversation(Md5Lower(user)).sql);
    f.conversationQuery()->open();
    QVERIFY(!f.conversationQuery()->isKeyed());
    for (int i = 0; i < early.size(); ++i)
        if (early[i] != shownCells(f, first + i))
            QFAIL(qPrintable(QString("row %1 differs from the whole result").arg(first + i)));
}

} // namespace

class TestBigConversation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scrollsEndToEnd();
    void showsBeforeItsKeysAreRead();
    void leavesAKeyPassSafely();
    void longRunsLookAlikeBeforeTheirKeysAreRead();
    void jumpsToTheHit_data();
    void jumpsToTheHit();
    void jumpsBeforeItsKeysAreRead_data();
    void jumpsBeforeItsKeysAreRead();
    void scrollsToTheEndBeforeItsKeysAreRead();
    void mergesAsTheWholeResult();
    void exportsAsTheWholeResult_data();
    void exportsAsTheWholeResult();
    void storeChangedUnderTheGrid_data();
    void storeChangedUnderTheGrid();

private:
    // The fixture is written once and copied for each test.
    QTemporaryDir m_master;
    QString m_masterStore;
    void prepare(FormHarness &h);
};

void TestBigConversation::initTestCase()
{
    m_masterStore = m_master.filePath("MM.sqlite");
    FixtureStore s(m_masterStore);
    fillStore(s);
}

void TestBigConversation::prepare(FormHarness &h)
{
    h.store->close();
    QFile::remove(h.storePath());
    QVERIFY(QFile::copy(m_masterStore, h.storePath()));
    h.makeForm();
    h.chooseFolder();
    child<QPushButton>(*h.form, "BitBtn5")->click();
    QVERIFY(h.env.boxes.boxes.isEmpty());
}

void TestBigConversation::scrollsEndToEnd()
{
    FormHarness h;
    prepare(h);
    MainWindow &f = *h.form;
    openContact(f, "wxid_big");
    QCOMPARE(child<QLabel>(f, "Label1")->text(), CountText(kBig));
    QCOMPARE(f.messageModel()->rowCount(), kBig);
    QVERIFY(f.conversationQuery()->isKeyed());
    QTableView *view = grid(f);
    QScrollBar *bar = view->verticalScrollBar();
    const int readsAtOpen = f.conversationQuery()->keyedWindows()->windowReads();

    // To the end: the last message is on screen, and only the windows of the
    // screens shown were read.
    view->scrollToBottom();
    view->viewport()->repaint();
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(visibleRows(view).second, kBig - 1);
    QCOMPARE(shown(f, kBig - 1), contentOf(kBig));
    QVERIFY2(f.conversationQuery()->keyedWindows()->windowReads() - readsAtOpen <= 3,
             qPrintable(QString::number(f.conversationQuery()->keyedWindows()->windowReads())));

    // Back to the top in 40 steps: every screen shows the messages of its rows.
    for (int step = 40; step >= 0; --step) {
        bar->setValue(int(qint64(bar->maximum()) * step / 40));
        view->viewport()->repaint();
        const auto [top, bottom] = visibleRows(view);
        QVERIFY(top >= 0 && bottom >= top);
        for (int row : {top, (top + bottom) / 2, bottom}) {
            QCOMPARE(shown(f, row), contentOf(row + 1));
            QCOMPARE(shown(f, row, MessageItem::Type), MessageTypeLabel(typeOf(row + 1)));
            // The stored codes come with each row read by key.
            const QModelIndex cell = f.messageModel()->index(row, MessageItem::Content);
            QCOMPARE(cell.data(GridRole::Type).toInt(), typeOf(row + 1));
            QCOMPARE(cell.data(GridRole::Direction).toInt(), ((row + 1) / 5) % 2);
        }
    }
    QCOMPARE(visibleRows(view).first, 0);
    QCOMPARE(shown(f, 0), contentOf(1));
    // About one window per screen, not the conversation.
    QVERIFY2(f.conversationQuery()->keyedWindows()->windowReads() < 120,
             qPrintable(QString::number(f.conversationQuery()->keyedWindows()->windowReads())));
}

// The count and the first screen show at once, and the rest of the keys are
// read on a worker: the first window and its merged cells, those that run on
// past it included, are there without waiting for it, and equal what the
// grid shows once every key is read.
void TestBigConversation::showsBeforeItsKeysAreRead()
{
    FormHarness h;
    prepare(h);
    MainWindow &f = *h.form;
    openContact(f, "wxid_small");
    openContact(f, "wxid_big");
    QCOMPARE(child<QLabel>(f, "Label1")->text(), CountText(kBig));
    QCOMPARE(f.messageModel()->rowCount(), kBig);
    const KeyedWindows *windows = f.conversationQuery()->keyedWindows();
    QVERIFY(windows);
    QVERIFY(!windows->keysRead());
    QVERIFY(windows->settledRows() > KeyedWindows::kWindowRows);
    QVERIFY(windows->settledRows() < kBig);

    grid(f)->viewport()->repaint();
    const auto cellsOf = [&](int r) { return shownCells(f, r); };
    QList<QVariantList> early;
    for (int r = 0; r < KeyedWindows::kWindowRows; ++r)
        early << cellsOf(r);
    QVERIFY(!windows->keysRead());
    QCOMPARE(early[0][MessageItem::Content * kShownRoles.size()].toString(), contentOf(1));
    // MesSvrID: rows 254..256 share one, across the first window's edge.
    const int last = KeyedWindows::kWindowRows - 1;
    QCOMPARE(early[last][MessageItem::ServerId * kShownRoles.size() + 1].toInt(), 1);
    QCOMPARE(early[last][MessageItem::ServerId * kShownRoles.size() + 2].toInt(), 3);

    // A row in the middle, far from the first window, waits for the keys, and is right.
    QCOMPARE(shown(f, kBig / 2), contentOf(kBig / 2 + 1));
    QVERIFY(windows->keysRead());
    for (int r = 0; r < KeyedWindows::kWindowRows; ++r)
        if (early[r] != cellsOf(r))
            QFAIL(qPrintable(QString("row %1 changed once every key was read").arg(r)));
    QCOMPARE(f.messageRowOfServerId(900000 + 150003 / 3), 150003 - 1);
}

// Another contact, the way back from a search, and closing the window while
// a key pass runs: the pass stops, and what shows is the conversation asked for.
void TestBigConversation::leavesAKeyPassSafely()
{
    FormHarness h;
    prepare(h);
    MainWindow &f = *h.form;
    openContact(f, "wxid_big");
    openContact(f, "wxid_other");
    QCOMPARE(f.messageModel()->rowCount(), 40);
    QCOMPARE(shown(f, 39), QString("别人的话40"));
    QTest::qWait(50);
    QCOMPARE(shown(f, 39), QString("别人的话40"));

    // A search replaces the whole conversation while its pass runs; the
    // pass goes on aside, and the jump back finds its rows.
    openContact(f, "wxid_big");
    search(f, textOf(200004));
    QCOMPARE(f.messageModel()->rowCount(), 1);
    QTableView *view = grid(f);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(f.messageModel()->index(0, 2)).center());
    child<QAction>(f, "N1")->trigger();
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(f.conversationQuery()->currentRow(), 200003);
    QCOMPARE(shown(f, 200003), textOf(200004));

    openContact(f, "wxid_other");
    openContact(f, "wxid_big");
    QVERIFY(!f.conversationQuery()->keyedWindows()->keysRead());
    h.closeForm();
    QVERIFY(!h.form);
}

// Merged cells that run on past the keys read at the start are drawn before
// the key pass ends exactly as after it.
void TestBigConversation::longRunsLookAlikeBeforeTheirKeysAreRead()
{
    FormHarness h;
    prepare(h);
    MainWindow &f = *h.form;
    openContact(f, "wxid_small");
    openContact(f, "wxid_text");
    QCOMPARE(f.messageModel()->rowCount(), kOneSided);
    const KeyedWindows *windows = f.conversationQuery()->keyedWindows();
    QVERIFY(windows && !windows->keysRead());
    QTableView *view = grid(f);
    const QList<int> tops = {0, 1500, 2800};
    const auto screens = [&] {
        QList<QImage> images;
        for (int top : tops) {
            view->scrollTo(f.messageModel()->index(top, 0), QAbstractItemView::PositionAtTop);
            images << view->viewport()->grab().toImage();
        }
        return images;
    };
    const QList<QImage> early = screens();
    QVERIFY(!windows->keysRead());
    QCOMPARE(shown(f, 2800), QString("独白2801"));
    QVERIFY(early[0] != early[1]);

    // Once the pass has ended the runs are whole, and every screen looks the same.
    QTRY_VERIFY(windows->keysRead());
    const QModelIndex first = f.messageModel()->index(0, MessageItem::Type);
    QTRY_COMPARE(first.data(int(GridRole::MergeRunLength)).toInt(), kOneSided);
    const QList<QImage> late = screens();
    for (int i = 0; i < tops.size(); ++i)
        QVERIFY2(early[i] == late[i], qPrintable(QString("the screen from row %1 changed").arg(tops[i])));
}

void TestBigConversation::jumpsToTheHit_data()
{
    // Texts of the first message of its server id (they come in threes: the
    // jump lands on the first message of an id).
    QTest::addColumn<int>("message");
    QTest::newRow("near the start") << 3;
    QTest::newRow("in the middle") << 150003;
    QTest::newRow("near the end") << 299997;
}

void TestBigConversation::jumpsToTheHit()
{
    QFETCH(int, message);
    FormHarness h;
    prepare(h);
    MainWindow &f = *h.form;
    openContact(f, "wxid_big");
    search(f, textOf(message));
    QVERIFY(f.showsSearchResult());
    QCOMPARE(f.messageModel()->rowCount(), 1);
    QCOMPARE(shown(f, 0), textOf(message));
    QTableView *view = grid(f);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(f.messageModel()->index(0, 2)).center());

    child<QAction>(f, "N1")->trigger();
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QVERIFY(!f.showsSearchResult());
    QCOMPARE(child<QLabel>(f, "Label1")->text(), CountText(kBig));
    const int row = message - 1;
    QCOMPARE(f.conversationQuery()->currentRow(), row);
    QCOMPARE(view->currentIndex().row(), row);
    QVERIFY(view->selectionModel()->isRowSelected(row, QModelIndex()));
    view->viewport()->repaint();
    const QRect rect = view->visualRect(f.messageModel()->index(row, MessageItem::Content));
    QVERIFY(rect.isValid() && view->viewport()->rect().contains(rect));
    QCOMPARE(shown(f, row), textOf(message));
    QCOMPARE(f.conversationQuery()->textByName("message"), textOf(message));
}

void TestBigConversation::jumpsBeforeItsKeysAreRead_data()
{
    // The hit searched for, and the row the jump lands on: the first
    // message of the hit's server id (they come in threes).
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byLocalId");
    QTest::newRow("near the start") << 3 << 2 << false;
    QTest::newRow("just past the first keys") << 701 << 698 << false;
    QTest::newRow("past the keys a start reads at most") << 4611 << 4610 << false;
    QTest::newRow("in the middle") << 150003 << 150002 << false;
    QTest::newRow("in the middle, a later message of its id") << 150004 << 150002 << false;
    QTest::newRow("at a window's edge") << 153856 << 153854 << false;
    QTest::newRow("near the end") << 299997 << 299996 << false;
    QTest::newRow("the last message") << 300000 << 299999 << false;
    QTest::newRow("by local id, in the middle") << 150005 << 150004 << true;
    QTest::newRow("by local id, the last") << 300000 << 299999 << true;
}

// The jump to a hit far into a long conversation shows its rows at once,
// before the key pass has ended, and exactly as the whole result does.
void TestBigConversation::jumpsBeforeItsKeysAreRead()
{
    QFETCH(int, message);
    QFETCH(int, row);
    QFETCH(bool, byLocalId);
    KeyPassGate gate;
    FormHarness h;
    prepare(h);
    MainWindow &f = *h.form;
    gate.hold(f);
    openContact(f, "wxid_small");
    openContact(f, "wxid_big");
    QTableView *view = grid(f);
    if (byLocalId) {
        // As from the window searching every conversation.
        int found = -2;
        QVERIFY(f.session()->jumpToMessage("wxid_big", message, &found));
        QCOMPARE(found, row);
        f.conversationQuery()->setCurrentRow(row);
        view->scrollTo(f.messageModel()->index(row, 0), QAbstractItemView::PositionAtCenter);
    } else {
        search(f, textOf(message));
        QCOMPARE(f.messageModel()->rowCount(), 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(f.messageModel()->index(0, 2)).center());
        child<QAction>(f, "N1")->trigger();
        QVERIFY(h.env.boxes.boxes.isEmpty());
        QVERIFY(!f.showsSearchResult());
    }
    QCOMPARE(child<QLabel>(f, "Label1")->text(), CountText(kBig));
    QCOMPARE(f.conversationQuery()->currentRow(), row);
    view->viewport()->repaint();
    const KeyedWindows *windows = f.conversationQuery()->keyedWindows();
    QVERIFY(!windows->keysRead());
    const QRect rect = view->visualRect(f.messageModel()->index(row, MessageItem::Content));
    QVERIFY(rect.isValid() && view->viewport()->rect().contains(rect));
    QCOMPARE(f.conversationQuery()->textByName("message"), textOf(row + 1));

    // Two windows each way around the row's own: several window edges, and
    // the merged runs that cross them; for a row of the first window, that
    // window, the only one read before the pass.
    const int w = KeyedWindows::kWindowRows;
    const int first = std::max(0, (row / w - 2) * w);
    const int end = row < w ? w : std::min(kBig, (row / w + 3) * w);
    const QList<QVariantList> early = cellsOfRows(f, first, end);
    QVERIFY(!windows->keysRead());
    QCOMPARE(early[row - first][MessageItem::Content * kShownRoles.size()].toString(), contentOf(row + 1));
    compareWithWholeResult(gate, f, "wxid_big", first, early);
}

// The end of a long conversation shows at once, before the key pass has
// ended, exactly as the whole result does; another contact and closing the
// window while a pass is held back are safe.
void TestBigConversation::scrollsToTheEndBeforeItsKeysAreRead()
{
    KeyPassGate gate, held;
    FormHarness h;
    prepare(h);
    MainWindow &f = *h.form;
    gate.hold(f);
    openContact(f, "wxid_small");
    openContact(f, "wxid_big");
    QTableView *view = grid(f);
    view->scrollToBottom();
    view->viewport()->repaint();
    const KeyedWindows *windows = f.conversationQuery()->keyedWindows();
    QVERIFY(!windows->keysRead());
    QCOMPARE(visibleRows(view).second, kBig - 1);
    QCOMPARE(shown(f, kBig - 1), contentOf(kBig));
    const int first = kBig - 4 * KeyedWindows::kWindowRows - 17;
    const QList<QVariantList> early = cellsOfRows(f, first, kBig);
    QVERIFY(!windows->keysRead());

    // Another contact while the pass is held, and back.
    openContact(f, "wxid_other");
    QCOMPARE(f.messageModel()->rowCount(), 40);
    QCOMPARE(shown(f, 39), QString("别人的话40"));
    openContact(f, "wxid_big");
    QVERIFY(!f.conversationQuery()->keyedWindows()->keysRead());
    compareWithWholeResult(gate, f, "wxid_big", first, early);

    // Closing the window while a pass is held back.
    held.hold(f);
    openContact(f, "wxid_small");
    openContact(f, "wxid_big");
    QVERIFY(!f.conversationQuery()->keyedWindows()->keysRead());
    h.closeForm();
    QVERIFY(!h.form);
}

void TestBigConversation::mergesAsTheWholeResult()
{
    FormHarness h;
    prepare(h);
    MainWindow &f = *h.form;
    openContact(f, "wxid_small");
    QCOMPARE(f.messageModel()->rowCount(), kSmall);
    QVERIFY(f.conversationQuery()->isKeyed());
    QTableView *view = grid(f);
    const auto cellsOf = [&](int r) { return shownCells(f, r); };

    // Read by key, in an order that crosses window edges both ways: from the
    // end backwards while the grid scrolls there, then from the top.
    QMap<int, QVariantList> backwards;
    for (int r = kSmall - 1; r >= 0; r -= 97) {
        view->scrollTo(f.messageModel()->index(r, 0));
        view->viewport()->repaint();
        backwards[r] = cellsOf(r);
    }
    QList<QVariantList> keyed;
    for (int r = 0; r < kSmall; ++r)
        keyed << cellsOf(r);

    // The reference: the same grid over the same statement read whole.
    f.conversationQuery()->setSql(WholeConversation(Md5Lower("wxid_small")).sql);
    f.conversationQuery()->open();
    QVERIFY(!f.conversationQuery()->isKeyed());
    QCOMPARE(f.messageModel()->rowCount(), kSmall);
    for (int r = 0; r < kSmall; ++r) {
        const QVariantList want = cellsOf(r);
        if (keyed[r] != want || (backwards.contains(r) && backwards[r] != want))
            QFAIL(qPrintable(QString("row %1 differs from the whole result").arg(r)));
    }
    // Runs do cross the edges of the windows the rows are read in, in every merged column.
    const int edge = KeyedWindows::kWindowRows;
    QCOMPARE(keyed[edge][MessageItem::ServerId * kShownRoles.size() + 1].toInt(), 2);   // MesSvrID: rows 254..256 share one
    int crossing = 0;
    for (int e = edge; e < kSmall; e += edge)
        for (int c : {int(MessageItem::Type), int(MessageItem::Direction)})
            crossing += keyed[e][c * kShownRoles.size() + 1].toInt() > 0;
    QVERIFY(crossing > 0);
}

void TestBigConversation::exportsAsTheWholeResult_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("entry");
    QTest::newRow("web page") << "chat.htm" << 2;
    QTest::newRow("workbook") << "chat.xls" << 1;
}

void TestBigConversation::exportsAsTheWholeResult()
{
    QFETCH(QString, name);
    QFETCH(int, entry);
    FormHarness h;
    prepare(h);
    MainWindow &f = *h.form;
    openContact(f, "wxid_big");
    QVERIFY(f.conversationQuery()->isKeyed());
    QTemporaryDir out;
    const QString windowed = out.filePath("windowed/" + name);
    const QString whole = out.filePath("whole/" + name);
    QDir().mkpath(out.filePath("windowed"));
    QDir().mkpath(out.filePath("whole"));
    h.env.dialogs.saveAnswers.enqueue({windowed, entry});
    f.exportMessages();
    QVERIFY(h.env.boxes.boxes.isEmpty());
    // Streamed from one pass of the grid's statement, which ends with the export.
    const KeyedWindows *windows = f.conversationQuery()->keyedWindows();
    QVERIFY2(windows->inOrderReads() >= kBig / KeyedWindows::kWindowRows - KeyedWindows::kCachedWindows,
             qPrintable(QString::number(windows->inOrderReads())));
    QVERIFY(!windows->readsInOrder());

    // The same grid over the conversation read whole into memory.
    f.conversationQuery()->setSql(WholeConversation(Md5Lower("wxid_big")).sql);
    f.conversationQuery()->open();
    QVERIFY(!f.conversationQuery()->isKeyed());
    QCOMPARE(f.messageModel()->rowCount(), kBig);
    h.env.dialogs.saveAnswers.enqueue({whole, entry});
    f.exportMessages();
    QVERIFY(h.env.boxes.boxes.isEmpty());

    const QString ext = entry == 2 ? ".html" : ".xls";
    const QByteArray a = fileBytes(QFileInfo(windowed).path() + "/chat" + ext);
    const QByteArray b = fileBytes(QFileInfo(whole).path() + "/chat" + ext);
    QVERIFY(a.size() > kBig * 10);
    QVERIFY(a.contains(textOf(kBig).toUtf8()) || entry == 1);
    QVERIFY2(a == b, qPrintable(QString("%1 bytes against %2").arg(a.size()).arg(b.size())));
}

void TestBigConversation::storeChangedUnderTheGrid_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("countAfterReload");
    const QString big = FixtureStore::chatTable("wxid_big");
    const QString other = FixtureStore::chatTable("wxid_other");
    QTest::newRow("rows deleted") << QString("DELETE FROM %1 WHERE MesLocalID BETWEEN 100001 AND 200000").arg(big) << 200000;
    QTest::newRow("table dropped") << QString("DROP TABLE %1").arg(big) << 0;
    QTest::newRow("another conversation under its name")
        << QString("DROP TABLE %1; ALTER TABLE %2 RENAME TO %1").arg(big, other) << 40;
}

void TestBigConversation::storeChangedUnderTheGrid()
{
    QFETCH(QString, change);
    QFETCH(int, countAfterReload);
    FormHarness h;
    prepare(h);
    MainWindow &f = *h.form;
    openContact(f, "wxid_other");
    openContact(f, "wxid_big");
    QCOMPARE(f.messageModel()->rowCount(), kBig);
    QTableView *view = grid(f);
    view->viewport()->repaint();

    changeStore(h.storePath(), change);

    // Rows not read before the change: the grid keeps its count and shows
    // them as they now are, or blank; never another conversation's messages.
    for (int row : {150000, 120000, kBig - 1, 0}) {
        view->scrollTo(f.messageModel()->index(row, 0), QAbstractItemView::PositionAtCenter);
        view->viewport()->repaint();
        QCOMPARE(f.messageModel()->rowCount(), kBig);
        const auto [top, bottom] = visibleRows(view);
        for (int r = top; r <= bottom; ++r) {
            const QString text = shown(f, r);
            QVERIFY2(text.isEmpty() || text == contentOf(r + 1), qPrintable(QString("row %1 shows %2").arg(r).arg(text)));
        }
    }
    // The change is seen when the conversation is read again.
    openContact(f, "wxid_other");
    openContact(f, "wxid_big");
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(child<QLabel>(f, "Label1")->text(), CountText(countAfterReload));
    QCOMPARE(f.messageModel()->rowCount(), countAfterReload);
}

QTEST_MAIN(TestBigConversation)
#include "tst_bigconversation.moc"
