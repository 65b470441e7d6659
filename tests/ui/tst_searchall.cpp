/*
 * Tests the search over all conversations, from the main window's menu item and shortcut through
 * to the hits it finds. It checks their order and filters, how keyword characters are matched and
 * marked, stopping, replacing and closing during a search, going from a hit to its conversation,
 * exporting the results, and agreement with the command-line exporter. Each test builds a
 * FormHarness over a fixture store, reads it, opens the search window, and drives its widgets by
 * object name. SlowSearch installs a gate on the worker so that a search is still running when the
 * test acts. cleanup clears that gate and destroys the harness after every test function.
 */
#include "support/exportreader.h"
#include "support/formharness.h"
#include "support/widgetlookup.h"
#include "core/searchall.h"
#include "core/sqlite.h"
#include "ui/gridroles.h"
#include "ui/querygridmodel.h"
#include "ui/searchallmodel.h"
#include "ui/searchallwindow.h"
#include "ui/searchallworker.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QTableView>
#include <QThread>

namespace {

constexpr qint64 T0 = 1357380000;   // 2013-01-05 10:00:00 UTC
// Seconds in a day; the fixture's times are T0 plus or minus whole days, so dates can be worked
// out by hand.
constexpr qint64 Day = 86400;
// The far conversation has 400 messages and the keyword only in message 350, so jumping to that
// hit means loading a long conversation and scrolling deep into it.
constexpr int kFarMessages = 400;
constexpr int kFarHit = 350;

// Formats a time in UTC in the form the grids show; the tests run in UTC, so these strings equal
// the grid's text.
QString Time(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
}

// Conversations of several kinds; "你好" is in seven text messages of four of
// them, one of them a group, and one far down a long conversation.
void fillStore(FixtureStore &s)
{
    s.addContact("wxid_a", QString("阿甲"));
    // The last two arguments are the message type and the direction, which shows as 对方 for 1 and
    // as 我 for 0, as the expected rows below show.
    s.addMessage("wxid_a", T0, QString("你好，阿甲在此"), 1, 1);
    s.addMessage("wxid_a", T0 + 2 * Day, QString("我说你好"), 1, 0);
    // A type 3 and a type 34 message; the filter rows below find them with the type combo at index
    // 2 and 3.
    s.addMessage("wxid_a", T0 + 3 * Day, QString("<msg><img/></msg>"), 3, 1);
    s.addMessage("wxid_a", T0 + 4 * Day, QString("<voicemsg/>"), 34, 0);
    s.addContact("wxid_b", QString("阿乙"));
    s.addMessage("wxid_b", T0 + Day, QString("你好吗"), 1, 1);
    s.addMessage("wxid_b", T0 + 5 * Day, QString("再见"), 1, 0);
    s.addContact("123@chatroom", QString("同学群"));
    // A group message stores the sender's id before a line break; the result shows the group's
    // name with the sender's name in brackets, or the bare id for wxid_z, which has no contact.
    s.addMessage("123@chatroom", T0 + 6 * Day, QString("wxid_a:\n大家你好"), 1, 1);
    s.addMessage("123@chatroom", T0 + 7 * Day, QString("wxid_z:\n你好世界"), 1, 1);
    // A group message without a sender prefix is shown as the user's own, as 我 under the plain
    // group name.
    s.addMessage("123@chatroom", T0 + 8 * Day, QString("你好各位"), 1, 0);
    s.addContact("wxid_c", QString("阿丙"));
    // Texts made for the keyword tests: an apostrophe, a percent sign, an underscore and its
    // wildcard twin axb, a backslash and double quotes, one second apart so their order is fixed.
    s.addMessage("wxid_c", T0 + 9 * Day, QString("it's fine"), 1, 1);
    s.addMessage("wxid_c", T0 + 9 * Day + 1, QString("100%纯"), 1, 1);
    s.addMessage("wxid_c", T0 + 9 * Day + 2, QString("a_b"), 1, 1);
    s.addMessage("wxid_c", T0 + 9 * Day + 3, QString("axb"), 1, 1);
    s.addMessage("wxid_c", T0 + 9 * Day + 4, QString("back\\slash"), 1, 1);
    s.addMessage("wxid_c", T0 + 9 * Day + 5, QString("say \"hi\""), 1, 1);
    s.addContact("wxid_far", QString("远方"));
    s.exec("BEGIN");
    for (int id = 1; id <= kFarMessages; ++id)
        s.addMessage("wxid_far", T0 - 100 * Day + id, id == kFarHit ? QString("远方的你好") : QString("m%1").arg(id), 1,
                     id == kFarHit ? 1 : id % 2);
    s.exec("COMMIT");
    // A conversation table the search cannot read: it has no type column.
    s.addContact("wxid_broken", QString("坏表"));
    s.exec(QString("CREATE TABLE %1 (MesLocalID integer primary key, CreateTime integer, Message text, Des integer)")
               .arg(FixtureStore::chatTable("wxid_broken")));
    s.exec(QString("INSERT INTO %1 (CreateTime, Message, Des) VALUES (%2, '你好', 0)")
               .arg(FixtureStore::chatTable("wxid_broken"))
               .arg(T0));
}

// Every row of the results, each as 联系人, 发送时间, 方向, 内容.
QList<QStringList> ResultRows(SearchAllWindow &w)
{
    // Reads the display text cell by cell in column order, so whole result rows compare as string
    // lists.
    QList<QStringList> rows;
    const SearchAllModel *m = w.model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(r, c).data().toString();
        rows << row;
    }
    return rows;
}

// row.value gives an empty string for a row too short for the column instead of failing.
QStringList Column(const QList<QStringList> &rows, int column)
{
    QStringList out;
    for (const QStringList &row : rows)
        out << row.value(column);
    return out;
}

// Holds every conversation table of a search for a moment, so that a search
// is still running when the test acts.
class SlowSearch
{
public:
    // The gate is called by the worker with an int it ignores here, and it sleeps ms milliseconds
    // each time; the destructor removes it so that later searches run at full speed.
    explicit SlowSearch(int ms = 60)
    {
        SearchAllWorker::setTableGate([ms](int) { QThread::msleep(ulong(ms)); });
    }
    ~SlowSearch() { SearchAllWorker::setTableGate(nullptr); }
};

} // namespace

class TestSearchAll : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormHarness> h;
    // A QPointer turns null once the window is deleted, which the closing test waits for.
    QPointer<SearchAllWindow> w;

    // A main window that has read the fixture, with the search window open.
    SearchAllWindow &open()
    {
        // Each call builds a new harness, replacing any earlier one, so each test starts from a
        // store and main window of its own.
        h = std::make_unique<FormHarness>();
        fillStore(*h->store);
        h->makeForm();
        h->read();
        child<QAction>(*h->form, "searchAllMenuItem")->trigger();
        w = child<SearchAllWindow>(*h->form, "searchAllWindow");
        return *w;
    }

    // Index 0 of both combos means no filter; direction 1 keeps received messages and 2 sent ones,
    // as the filter rows show.
    void search(const QString &keyword, int direction = 0, int type = 0)
    {
        child<QLineEdit>(*w, "searchAllKeyword")->setText(keyword);
        child<QComboBox>(*w, "searchAllDirection")->setCurrentIndex(direction);
        child<QComboBox>(*w, "searchAllType")->setCurrentIndex(type);
        QTest::mouseClick(child<QPushButton>(*w, "searchAllButton"), Qt::LeftButton);
    }

    void waitForEnd()
    {
        // Polls, running the event loop so that worker results can arrive, until no search is
        // running, for at most 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(w->runningSearches() == 0, 20000);
    }

    QString countText() const { return child<QLabel>(*w, "searchAllCount")->text(); }

private slots:
    void cleanup()
    {
        // Clears any gate a test left set, then destroys the harness and its windows before the
        // next test function.
        SearchAllWorker::setTableGate(nullptr);
        h.reset();
    }

    void menuItemAndShortcut();
    void hitsFromSeveralChatsInTimeOrder();
    void filters_data();
    void filters();
    void keywordCharacters_data();
    void keywordCharacters();
    void markedWhereTheEngineMatched_data();
    void markedWhereTheEngineMatched();
    void blankKeywordSearchesNothing();
    void longTextIsCutAroundTheHit();
    void stopAndNewSearchWhileOneRuns();
    void closingDuringASearch_data();
    void closingDuringASearch();
    void choosingAHitShowsItInItsConversation_data();
    void choosingAHitShowsItInItsConversation();
    void exportOfResultsReadBack();
    void sameHitsAsTheCommandLine();
};

void TestSearchAll::menuItemAndShortcut()
{
    h = std::make_unique<FormHarness>();
    fillStore(*h->store);
    MainWindow &f = h->makeForm();
    QMenuBar *bar = child<QMenuBar>(f, "dxBarManager1Bar1");
    QStringList captions;
    for (QAction *a : bar->actions())
        captions << a->text();
    QCOMPARE(captions, QStringList({" 打开微信文件夹 ", " 帮助 ", " 关于 ", " 搜索全部 ", "界面语言 / Language"}));
    QAction *item = child<QAction>(f, "searchAllMenuItem");
    QCOMPARE(item->toolTip(), QString(" 搜索全部 "));
    QCOMPARE(item->shortcut(), QKeySequence("Ctrl+Shift+F"));

    // Nothing to search before a store is read.
    QVERIFY(!item->isEnabled());
    QTest::keyClick(&f, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(f.findChildren<SearchAllWindow *>().isEmpty());

    h->read();
    QVERIFY(item->isEnabled());
    QTest::keyClick(&f, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(f.findChildren<SearchAllWindow *>().size(), 1);
    SearchAllWindow *window = f.findChildren<SearchAllWindow *>().first();
    QCOMPARE(window->windowTitle(), QString("搜索全部聊天"));
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowModality(), Qt::NonModal);
    // The main window still takes clicks while it is open.
    QVERIFY(f.isEnabled());

    // One such window at most: the menu item brings the same one forward.
    item->trigger();
    item->trigger();
    QCOMPARE(f.findChildren<SearchAllWindow *>().size(), 1);
    QCOMPARE(f.findChildren<SearchAllWindow *>().first(), window);
}

void TestSearchAll::hitsFromSeveralChatsInTimeOrder()
{
    open();
    search("你好");
    waitForEnd();
    const QList<QStringList> newestFirst = {
        {"同学群", Time(T0 + 8 * Day), "我", "你好各位"},
        {"同学群（wxid_z）", Time(T0 + 7 * Day), "对方", "你好世界"},
        {"同学群（阿甲）", Time(T0 + 6 * Day), "对方", "大家你好"},
        {"阿甲", Time(T0 + 2 * Day), "我", "我说你好"},
        {"阿乙", Time(T0 + Day), "对方", "你好吗"},
        {"阿甲", Time(T0), "对方", "你好，阿甲在此"},
        {"远方", Time(T0 - 100 * Day + kFarHit), "对方", "远方的你好"},
    };
    // Seven hits in four readable chats: the three group hits at 6 to 8 days come first, and the
    // far hit 100 days before T0 comes last.
    QCOMPARE(ResultRows(*w), newestFirst);
    // The table that cannot be read is counted, not hidden.
    QCOMPARE(countText(), QString("共找到 7 条记录，涉及 4 个聊天，1 个聊天无法读取，已跳过"));
    // A full progress bar and a disabled stop button show that the search ended on its own.
    QCOMPARE(child<QProgressBar>(*w, "searchAllProgress")->value(), child<QProgressBar>(*w, "searchAllProgress")->maximum());
    QVERIFY(!child<QPushButton>(*w, "searchAllStop")->isEnabled());
    // The hit is marked where it is in the text.
    QCOMPARE(w->model()->index(3, SearchAllModel::Content).data(GridRole::KeywordMark).toPoint(), QPoint(2, 2));
    QCOMPARE(w->model()->index(5, SearchAllModel::Content).data(GridRole::KeywordMark).toPoint(), QPoint(0, 2));

    // "倒序" puts the oldest first, without searching again, the selection
    // staying on its hit.
    QTableView *view = child<QTableView>(*w, "searchAllResults");
    view->selectRow(1);
    child<QCheckBox>(*w, "searchAllReverse")->setChecked(true);
    QList<QStringList> oldestFirst = newestFirst;
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    QCOMPARE(ResultRows(*w), oldestFirst);
    // With seven rows, selected row 1, the wxid_z hit, is row 7 - 1 - 1 = 5 after the reversal.
    QCOMPARE(view->currentIndex().row(), 5);
    // A search while it is ticked comes in that order too.
    search("你好");
    waitForEnd();
    QCOMPARE(ResultRows(*w), oldestFirst);
}

void TestSearchAll::filters_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("since");   // empty: open
    QTest::addColumn<QString>("until");
    QTest::addColumn<QStringList>("times");   // newest first
    QTest::addColumn<QString>("keywordAfter");

    const QString far = Time(T0 - 100 * Day + kFarHit);
    // Received: the five hits with direction 1. Sent: 你好各位 and 我说你好.
    QTest::newRow("received") << "你好" << 1 << 0 << "" << ""
                              << QStringList{Time(T0 + 7 * Day), Time(T0 + 6 * Day), Time(T0 + Day), Time(T0), far}
                              << "你好";
    QTest::newRow("sent") << "你好" << 2 << 0 << "" << "" << QStringList{Time(T0 + 8 * Day), Time(T0 + 2 * Day)}
                          << "你好";
    QTest::newRow("text") << "再见" << 0 << 1 << "" << "" << QStringList{Time(T0 + 5 * Day)} << "再见";
    // Pictures and voice never use a keyword: the box is emptied, as in the strip.
    QTest::newRow("pictures") << "你好" << 0 << 2 << "" << "" << QStringList{Time(T0 + 3 * Day)} << "";
    QTest::newRow("voice") << "" << 0 << 3 << "" << "" << QStringList{Time(T0 + 4 * Day)} << "";
    // Local days, both ends included (the tests run in UTC).
    QTest::newRow("from a day to a day") << "你好" << 0 << 0 << "2013-01-06" << "2013-01-11"
                                         << QStringList{Time(T0 + 6 * Day), Time(T0 + 2 * Day), Time(T0 + Day)}
                                         << "你好";
    QTest::newRow("from a day on") << "你好" << 0 << 0 << "2013-01-12" << ""
                                   << QStringList{Time(T0 + 8 * Day), Time(T0 + 7 * Day)} << "你好";
    QTest::newRow("up to a day") << "你好" << 0 << 0 << "" << "2013-01-05" << QStringList{Time(T0), far} << "你好";
    QTest::newRow("one day") << "你好" << 2 << 0 << "2013-01-07" << "2013-01-07"
                             << QStringList{Time(T0 + 2 * Day)} << "你好";
}

void TestSearchAll::filters()
{
    QFETCH(QString, keyword);
    QFETCH(int, direction);
    QFETCH(int, type);
    QFETCH(QString, since);
    QFETCH(QString, until);
    QFETCH(QStringList, times);
    QFETCH(QString, keywordAfter);
    open();
    // Each check box turns its date field on, and an unchecked box leaves that end open.
    child<QCheckBox>(*w, "searchAllSinceBox")->setChecked(!since.isEmpty());
    child<QCheckBox>(*w, "searchAllUntilBox")->setChecked(!until.isEmpty());
    QCOMPARE(child<QDateEdit>(*w, "searchAllSince")->isEnabled(), !since.isEmpty());
    if (!since.isEmpty())
        child<QDateEdit>(*w, "searchAllSince")->setDate(QDate::fromString(since, Qt::ISODate));
    if (!until.isEmpty())
        child<QDateEdit>(*w, "searchAllUntil")->setDate(QDate::fromString(until, Qt::ISODate));
    search(keyword, direction, type);
    waitForEnd();
    QCOMPARE(Column(ResultRows(*w), SearchAllModel::Time), times);
    QCOMPARE(child<QLineEdit>(*w, "searchAllKeyword")->text(), keywordAfter);
    const QStringList directions = Column(ResultRows(*w), SearchAllModel::Direction);
    // Every row shown must have the chosen direction: 1 shows as 对方, 2 as 我.
    if (direction > 0)
        QCOMPARE(directions.count(direction == 1 ? "对方" : "我"), directions.size());
}

void TestSearchAll::keywordCharacters_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("contents");   // newest first
    // Bound as a parameter: a quote is searched for as itself.
    QTest::newRow("apostrophe") << "'" << QStringList{"it's fine"};
    QTest::newRow("double quote") << "\"" << QStringList{"say \"hi\""};
    // "%" and "_" are the engine's wildcards, as in the strip.
    QTest::newRow("percent") << "100%" << QStringList{"100%纯", "m100"};
    // The underscore matches any one character, so axb matches as well as a_b, and axb, one second
    // newer, comes first.
    QTest::newRow("underscore") << "a_b" << QStringList{"axb", "a_b"};
    // No escape character: a backslash is a plain character.
    QTest::newRow("backslash") << "\\" << QStringList{"back\\slash"};
    // Letters A to Z match without regard to case.
    QTest::newRow("letter case") << "IT'S" << QStringList{"it's fine"};
}

void TestSearchAll::keywordCharacters()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, contents);
    open();
    search(keyword);
    waitForEnd();
    QCOMPARE(Column(ResultRows(*w), SearchAllModel::Content), contents);
    // The count label gives the number of hits found.
    QVERIFY(countText().startsWith(QString("共找到 %1 条记录").arg(contents.size())));
}

void TestSearchAll::markedWhereTheEngineMatched_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("start");    // UTF-16 units
    QTest::addColumn<int>("length");
    // The first place it matches; A-Z without regard to case, nothing else folded.
    QTest::newRow("word") << "我们你好，你好" << "你好" << 2 << 2;
    QTest::newRow("ascii case") << "say HeLLo" << "hello" << 4 << 5;
    // É and é are not folded together, so only the lower-case word after ÉCOLE and a space
    // matches, at 6.
    QTest::newRow("other letters keep case") << "ÉCOLE école" << "école" << 6 << 5;
    // Units, not characters: a character outside the BMP before the hit counts twice.
    QTest::newRow("after a surrogate pair") << "😀你好" << "你好" << 2 << 2;
    QTest::newRow("keyword outside the BMP") << "ab😀c" << "😀" << 2 << 2;
    QTest::newRow("none") << "你们好" << "你好" << 0 << 0;
    // Wildcards: "_" is one character (a pair is one), "%" any run.
    QTest::newRow("underscore") << "x😀b a_b" << "x_b" << 0 << 4;
    // 乙%丁 in 甲乙丙丁 starts at 乙 (1) and spans 乙丙丁, 3 units.
    QTest::newRow("percent") << "甲乙丙丁" << "乙%丁" << 1 << 3;
    // A lone % matches the empty run at 0, which gives the same (0, 0) as no match at all.
    QTest::newRow("lone percent") << "abc" << "%" << 0 << 0;
}

void TestSearchAll::markedWhereTheEngineMatched()
{
    QFETCH(QString, text);
    QFETCH(QString, keyword);
    QFETCH(int, start);
    QFETCH(int, length);
    // FindKeywordMatch returns the match's start and length in UTF-16 units as a pair.
    QCOMPARE(FindKeywordMatch(text, keyword), std::make_pair(start, length));
}

void TestSearchAll::blankKeywordSearchesNothing()
{
    open();
    search("你好");
    waitForEnd();
    QCOMPARE(w->model()->rowCount(), 7);
    // A keyword of only whitespace starts no search, clears the earlier seven rows, and the count
    // label asks for a keyword.
    search("  \t ");
    QCOMPARE(w->runningSearches(), 0);
    QCOMPARE(w->model()->rowCount(), 0);
    QVERIFY2(countText().contains("关键字"), qPrintable(countText()));
}

void TestSearchAll::longTextIsCutAroundTheHit()
{
    h = std::make_unique<FormHarness>();
    // 300 characters on each side of the keyword, so the shown text must be cut at both ends.
    const QString before = QString(300, u'前'), after = QString(300, u'后');
    h->store->addContact("wxid_long", QString("长文"));
    h->store->addMessage("wxid_long", T0, before + "目标词" + after, 1, 1);
    h->store->addMessage("wxid_long", T0 + 1, QString("第一行\n目标词\t第二行"), 1, 1);
    h->makeForm();
    h->read();
    child<QAction>(*h->form, "searchAllMenuItem")->trigger();
    w = child<SearchAllWindow>(*h->form, "searchAllWindow");
    search("目标词");
    waitForEnd();
    QCOMPARE(w->model()->rowCount(), 2);
    // One line.
    QCOMPARE(w->model()->index(0, SearchAllModel::Content).data().toString(), QString("第一行 目标词 第二行"));
    // Row 1 is the older, long message; it is shortened to under 200 characters with an ellipsis
    // (U+2026) at each end, and the mark still points at the keyword inside the shortened text.
    const QString cut = w->model()->index(1, SearchAllModel::Content).data().toString();
    QVERIFY2(cut.size() < 200, qPrintable(cut));
    QVERIFY(cut.startsWith(QChar(0x2026)) && cut.endsWith(QChar(0x2026)));
    const QPoint mark = w->model()->index(1, SearchAllModel::Content).data(GridRole::KeywordMark).toPoint();
    QCOMPARE(cut.mid(mark.x(), mark.y()), QString("目标词"));
}

void TestSearchAll::stopAndNewSearchWhileOneRuns()
{
    open();
    SlowSearch slow;
    QPushButton *stop = child<QPushButton>(*w, "searchAllStop");
    QProgressBar *progress = child<QProgressBar>(*w, "searchAllProgress");

    search("你好");
    QVERIFY(stop->isEnabled());
    // Waits until at least one table is done, so that the stop comes during the search.
    QTRY_VERIFY(progress->value() >= 1);
    QVERIFY(w->isSearching());
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(!stop->isEnabled());
    // The window shows the stop at once; runningSearches may still count the stopped worker, so
    // waitForEnd below waits for it to finish.
    QVERIFY(!w->isSearching());
    const int rowsAtStop = w->model()->rowCount();
    QVERIFY(countText().endsWith("（已停止）"));
    waitForEnd();
    // Nothing the stopped search still found shows up.
    QTest::qWait(200);
    QCOMPARE(w->model()->rowCount(), rowsAtStop);
    // With each table slowed, the search had not reached every table, so fewer than the seven hits
    // came.
    QVERIFY(rowsAtStop < 7);

    // A new search while one runs replaces it: only its own hits come.
    search("你好");
    QTRY_VERIFY(progress->value() >= 1);
    search("再见");
    // At least one search is still running just after the replacement, so the new search really
    // started while the old one ran.
    QCOMPARE(w->runningSearches() >= 1, true);
    waitForEnd();
    QCOMPARE(ResultRows(*w), QList<QStringList>({{"阿乙", Time(T0 + 5 * Day), "我", "再见"}}));
    QCOMPARE(countText(), QString("共找到 1 条记录，涉及 1 个聊天，1 个聊天无法读取，已跳过"));
}

void TestSearchAll::closingDuringASearch_data()
{
    QTest::addColumn<bool>("wholeProgram");
    QTest::newRow("the search window") << false;
    QTest::newRow("the main window") << true;
}

void TestSearchAll::closingDuringASearch()
{
    QFETCH(bool, wholeProgram);
    open();
    SlowSearch slow(100);
    search("你好");
    QTRY_VERIFY(child<QProgressBar>(*w, "searchAllProgress")->value() >= 1);
    QVERIFY(w->isSearching());
    if (wholeProgram) {
        // Closing the main window during a search must also destroy the search window.
        h->form->close();
        // The search window does not keep the program running.
        QTRY_VERIFY(w.isNull());
        return;
    }
    w->close();
    QTRY_VERIFY(w.isNull());
    // The main window goes on, and a new window searches again.
    child<QAction>(*h->form, "searchAllMenuItem")->trigger();
    w = child<SearchAllWindow>(*h->form, "searchAllWindow");
    // The gate is cleared so the new search runs at full speed; SlowSearch clears it again at the
    // end of its scope.
    SearchAllWorker::setTableGate(nullptr);
    search("再见");
    waitForEnd();
    QCOMPARE(w->model()->rowCount(), 1);
}

void TestSearchAll::choosingAHitShowsItInItsConversation_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("double click") << false;
    QTest::newRow("Enter") << true;
}

void TestSearchAll::choosingAHitShowsItInItsConversation()
{
    QFETCH(bool, byKey);
    open();
    MainWindow &f = *h->form;
    search("你好");
    waitForEnd();
    QTableView *results = child<QTableView>(*w, "searchAllResults");
    const int row = w->model()->rowCount() - 1;   // the hit far down 远方's conversation
    QCOMPARE(w->model()->index(row, SearchAllModel::Contact).data().toString(), QString("远方"));
    const QModelIndex hit = w->model()->index(row, SearchAllModel::Content);
    results->scrollTo(hit);
    if (byKey) {
        results->setCurrentIndex(hit);
        results->setFocus();
        // Return on the current cell chooses the hit, as a double click does in the other row.
        QTest::keyClick(results, Qt::Key_Return);
    } else {
        const QPoint at = results->visualRect(hit).center();
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, at);
    }

    // The contact is current in the list and in view.
    QTableView *contacts = child<QTableView>(f, "cxGridDBTableView2");
    // The main window selects wxid_far, loads all 400 messages, makes message 350 current within
    // two row heights of the view's middle, and gives the message grid focus.
    QCOMPARE(f.contactQuery()->textByName("UsrName"), QString("wxid_far"));
    QCOMPARE(contacts->currentIndex().row(), f.contactQuery()->currentRow());
    QVERIFY(contacts->viewport()->rect().intersects(contacts->visualRect(contacts->currentIndex())));
    // Its whole conversation is loaded, with the message current, centred in view.
    QCOMPARE(f.conversationQuery()->recordCount(), kFarMessages);
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 %1 条记录").arg(kFarMessages));
    const int messageRow = f.conversationQuery()->currentRow();
    QCOMPARE(f.conversationQuery()->toInt64(messageRow, f.conversationQuery()->fieldIndex("MesLocalID")), qint64(kFarHit));
    QTableView *messages = child<QTableView>(f, "cxGridDBTableView1");
    QCOMPARE(messages->currentIndex().row(), messageRow);
    const QRect shown = messages->visualRect(f.messageModel()->index(messageRow, 2));
    QVERIFY(messages->viewport()->rect().contains(shown));
    QVERIFY(qAbs(shown.center().y() - messages->viewport()->rect().center().y()) < shown.height() * 2);
    QCOMPARE(f.focusWidget(), static_cast<QWidget *>(messages));
    QVERIFY(!f.showsSearchResult());
    QVERIFY(h->env.boxes.boxes.isEmpty());

    // A hit in a group lands on the group and its message too.
    const QModelIndex groupHit = w->model()->index(1, SearchAllModel::Content);
    QCOMPARE(w->model()->index(1, SearchAllModel::Contact).data().toString(), QString("同学群（wxid_z）"));
    // Emits activated directly, without a mouse or a key, for the wxid_z hit in the group.
    emit results->activated(groupHit);
    QCOMPARE(f.contactQuery()->textByName("UsrName"), QString("123@chatroom"));
    // The current message's stored text still carries the sender prefix.
    QCOMPARE(f.conversationQuery()->textByName("message"), QString("wxid_z:\n你好世界"));
}

void TestSearchAll::exportOfResultsReadBack()
{
    if (PythonWithXlrd().isEmpty())
        QSKIP("no python3 with xlrd to read the workbook back");
    open();
    search("你好");
    waitForEnd();
    const QList<QStringList> grid = QList<QStringList>{{"联系人", "发送时间", "方向", "内容"}} + ResultRows(*w);
    QTemporaryDir dir;
    // Each answer is the path and the chosen filter entry: 2 is Html and 1 is Excel. The .htm
    // answer is read back as .html and the answer without an extension as .xls.
    h->env.dialogs.saveAnswers.enqueue({dir.filePath("hits.htm"), 2});
    QTest::mouseClick(child<QPushButton>(*w, "searchAllExport"), Qt::LeftButton);
    h->env.dialogs.saveAnswers.enqueue({dir.filePath("hits"), 1});
    QTest::mouseClick(child<QPushButton>(*w, "searchAllExport"), Qt::LeftButton);
    QVERIFY2(h->env.boxes.boxes.isEmpty(), qPrintable(h->env.boxes.boxes.value(0).text));
    // The same two entries as the grid's export.
    QCOMPARE(h->env.dialogs.saveRequests.first().filter, QString("Excel文件 (*.xls)|*.xls|Html文件 (*.htm)|*.htm"));

    const QJsonObject page = ReadExportBack("html", dir.filePath("hits.html"));
    QVERIFY2(!page.contains("error") && page.value("problems").toArray().isEmpty(),
             qPrintable(QJsonDocument(page).toJson().left(2000)));
    QStringList header;
    for (const QJsonValue &v : page.value("header").toArray())
        header << v.toString();
    QCOMPARE(header, grid.first());
    QCOMPARE(JsonRows(page.value("rows")), grid.mid(1));

    const QJsonObject book = ReadExportBack("xls", dir.filePath("hits.xls"));
    QVERIFY2(!book.contains("error") && book.value("problems").toArray().isEmpty(),
             qPrintable(QJsonDocument(book).toJson().left(2000)));
    QCOMPARE(JsonRows(book.value("sheets").toArray().at(0).toObject().value("rows")), grid);

    // Nothing found: nothing to export.
    search("不存在的词");
    waitForEnd();
    QTest::mouseClick(child<QPushButton>(*w, "searchAllExport"), Qt::LeftButton);
    // One box, the message that there is nothing to export, and no save dialog is used.
    QCOMPARE(h->env.boxes.boxes.size(), 1);
    QCOMPARE(h->env.boxes.boxes.first().text, QString("没有东西可以导出！"));
}

void TestSearchAll::sameHitsAsTheCommandLine()
{
    open();
    // The command-line exporter built next to this test, under the build folder taken from the
    // environment.
    const QString binary = qEnvironmentVariable("TALVORO_BINARY_DIR") + "/src/talvoro-export";
    QVERIFY2(QFileInfo(binary).isExecutable(), qPrintable(binary));
    // Plain text, a quote, an underscore wildcard and a lone % that matches every received text
    // message.
    for (const QString &keyword : {QString("你好"), QString("'"), QString("a_b"), QString("%")}) {
        search(keyword, 1);
        waitForEnd();
        QStringList window;
        for (const QStringList &row : ResultRows(*w))
            window.prepend(row.join(u'\t'));   // the command line prints the oldest first
        QProcess cli;
        // --direction them matches direction 1, received, in the window; --no-header leaves only
        // hit lines to compare.
        cli.start(binary, {h->folder.root(), "--search", keyword, "--direction", "them", "--no-header"});
        QVERIFY(cli.waitForFinished(60000));
        // The unreadable table makes it say so in its exit code.
        QCOMPARE(cli.exitCode(), 3);
        const QStringList printed = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!printed.isEmpty());
        QCOMPARE(printed, window);
    }
}

QTEST_MAIN(TestSearchAll)
#include "tst_searchall.moc"
