/*
 * Drives MainWindow through FormHarness against a fixture message store. It covers the grids'
 * bindings, the warnings for a missing account or store file, and error boxes for files or
 * conversations that cannot be read. The first read computes each contact's newest time behind the
 * modal busy window and keeps it in Friend's Last0ChatT column. Later reads reuse those stored
 * times, and only the refresh button computes them again. StateAtBox is installed with
 * SetMessageBoxes to capture the main and busy windows' state at the instant a box appears.
 * fillContacts seeds six contacts that cover the remark and missing-conversation cases.
 */
#include "core/conversation.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "support/widgetlookup.h"
#include "support/formharness.h"
#include "ui/gridroles.h"
#include "ui/querygridmodel.h"

#include <QCheckBox>
#include <QFile>
#include <QTableView>
#include <QTimer>

namespace {

// Display text of one column, row by row; an empty list when the model has no rows.
QStringList column(QAbstractItemModel *m, int col)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, col).data().toString();
    return out;
}

// Returns the whole file, or empty bytes when it cannot be opened; secondRead compares these
// snapshots to prove later reads leave the store file byte-for-byte unchanged.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records the state of the window at the moment a box is shown.
class StateAtBox : public RecordingMessageBoxes
{
public:
    // Samples both windows before recording, so the flags describe the screen at the moment the
    // box came up.
    void show(QWidget *parent, const QString &text, const QString &caption, BoxIcon icon) override
    {
        // A null global counts as not enabled or not visible.
        mainEnabled = g_mainWindow && g_mainWindow->isEnabled();
        busyVisible = g_busyWindow && g_busyWindow->isVisible();
        RecordingMessageBoxes::show(parent, text, caption, icon);
    }
    // Defaults are the failing values, so a test that expects a box and gets none cannot pass
    // these checks by accident.
    bool mainEnabled = false;
    bool busyVisible = true;
};

// A store with every kind of contact the list must handle.
void fillContacts(FixtureStore &s)
{
    s.addContact("wxid_remark", QString("昵称1"), QString("备注名"), 1);
    s.addMessage("wxid_remark", 1352000000, QString("a"), 1, 0);
    // Blank, whitespace-only and null remarks all fall back to the nickname, as firstRead's name
    // order shows.
    s.addContact("wxid_blank", QString("昵称2"), QString(""), 2);
    s.addMessage("wxid_blank", 1352100000, QString("b"), 1, 1);
    s.addContact("wxid_spaces", QString("昵称3"), QString("   "));
    s.addContact("wxid_nullremark", QString("昵称4"), QVariant());
    s.addMessage("wxid_nullremark", 1351000000, QString("c"), 1, 1);
    s.addContact("gh_noext", QString("公众号𠀀"), QVariant(), 0, QVariant(), false);
    s.addMessage("gh_noext", 1352050000, QString("<msg/>"), 49, 1);
    // wxid_spaces has no chat table and wxid_emptychat an empty one; both end up with no time and
    // sort last.
    s.addContact("wxid_emptychat", QString("空"));
    s.addChatTable("wxid_emptychat");
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void dataSources();
    void noAccount();
    void missingStoreFile();
    void notADatabase();
    void firstRead();
    void secondRead();
    void refreshAfterNewMessages();
    void refreshOfStoreJustMet();
    void emptyFriend();
    void storeWithoutFriend();
    void unreadableConversations_data();
    void unreadableConversations();
    void closingWindowClosesStore();
    void mergeRuns();
};

void TestStore::dataSources()
{
    FormHarness h;
    MainWindow &f = h.makeForm();
    // Both grids are bound to their models and queries before any store is opened, and both start
    // empty.
    QCOMPARE(child<QTableView>(f, "cxGridDBTableView1")->model(), f.messageModel());
    QCOMPARE(child<QTableView>(f, "cxGridDBTableView2")->model(), f.contactModel());
    QCOMPARE(f.messageModel()->query(), f.conversationQuery());
    QCOMPARE(f.contactModel()->query(), f.contactQuery());
    QStringList captions, fields;
    for (int c = 0; c < f.messageModel()->columnCount(); ++c) {
        captions << f.messageModel()->headerData(c, Qt::Horizontal).toString();
        fields << f.messageModel()->columns()[c].field;
    }
    // Columns 1 and 4 have empty captions; column 4 carries MesSvrID.
    QCOMPARE(captions, QStringList({"类型", "", "内容", "发送时间", ""}));
    QCOMPARE(fields, QStringList({"type0", "des0", "mes0", "time0", "MesSvrID"}));
    QCOMPARE(f.contactModel()->headerData(0, Qt::Horizontal).toString(), QString("好友名"));
    QCOMPARE(f.contactModel()->headerData(1, Qt::Horizontal).toString(), QString("最后聊天"));
    QCOMPARE(f.contactModel()->columns()[0].field, QString("NickName0"));
    QCOMPARE(f.contactModel()->columns()[1].field, QString("ltime0"));
    QVERIFY(!f.store()->isOpen());
    QCOMPARE(f.messageModel()->rowCount(), 0);
    QCOMPARE(f.contactModel()->rowCount(), 0);
}

void TestStore::noAccount()
{
    FormHarness h;
    fillContacts(*h.store);
    MainWindow &f = h.makeForm();
    // No export folder chosen.
    child<QPushButton>(f, "BitBtn5")->click();
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QCOMPARE(h.env.boxes.boxes[0].text, QString("请选择正确的微信文件夹"));
    QCOMPARE(h.env.boxes.boxes[0].caption, QString("警告"));
    QCOMPARE(h.env.boxes.boxes[0].icon, BoxIcon::Warning);
    QVERIFY(f.accountDir().isEmpty());

    // With a store open, it stays open and its list stays shown.
    h.read();
    QVERIFY(f.store()->isOpen());
    const QString accountDir = f.accountDir();
    // Clearing the combo makes the next read find no account while a store is already open.
    child<QComboBox>(f, "ComboBox3")->clear();
    child<QPushButton>(f, "BitBtn5")->click();
    QCOMPARE(h.env.boxes.boxes.size(), 2);
    QCOMPARE(h.env.boxes.boxes[1].text, QString("请选择正确的微信文件夹"));
    QVERIFY(f.store()->isOpen());
    QCOMPARE(f.accountDir(), accountDir);
    // Six is every contact fillContacts adds.
    QCOMPARE(f.contactModel()->rowCount(), 6);
}

void TestStore::missingStoreFile()
{
    FormHarness h;
    fillContacts(*h.store);
    const QString second = h.folder.addAccount("fedcba9876543210fedcba9876543210");
    QDir().mkpath(second + "DB/MM.sqlite");   // a folder of that name does not count
    MainWindow &f = h.makeForm();
    h.read();
    QVERIFY(f.store()->isOpen());
    QVERIFY(child<QPushButton>(f, "BitBtn6")->isEnabled());
    // Switching to the second account fails on the missing file, closes the open store and empties
    // both grids, yet accountDir still moves to the new account.
    child<QComboBox>(f, "ComboBox3")->setCurrentIndex(child<QComboBox>(f, "ComboBox3")->findText("fedcba9876543210fedcba9876543210"));
    child<QPushButton>(f, "BitBtn5")->click();
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QCOMPARE(h.env.boxes.boxes[0].text, QString("数据文件不存在！请重新导出！"));
    QCOMPARE(h.env.boxes.boxes[0].caption, QString("警告"));
    QVERIFY(!f.store()->isOpen());
    QCOMPARE(f.contactModel()->rowCount(), 0);
    QCOMPARE(f.messageModel()->rowCount(), 0);
    QCOMPARE(f.accountDir(), second);
    // The buttons keep the state they had.
    QVERIFY(child<QPushButton>(f, "BitBtn6")->isEnabled());
    QVERIFY(child<QPushButton>(f, "cxButton2")->isEnabled());
}

void TestStore::notADatabase()
{
    FormHarness h;
    h.store->close();
    // 8192 identical bytes replace the store, so the file has no database header.
    QVERIFY(WriteBytes(h.storePath(), QByteArray(8192, '\x5a')));
    MainWindow &f = h.makeForm();
    h.chooseFolder();
    child<QPushButton>(f, "BitBtn5")->click();
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    const RecordedBox box = h.env.boxes.boxes[0];
    QVERIFY2(box.text.startsWith(QString("以下为错误信息，您可以发给作者\r")), qPrintable(box.text));
    // mid(16) skips the 16 characters of the fixed prefix, \r included, so the engine's reason is
    // sought only in the message that follows.
    QVERIFY2(box.text.mid(16).contains("not a database"), qPrintable(box.text));
    QCOMPARE(box.caption, QString("错误"));
    QCOMPARE(box.icon, BoxIcon::Error);
    QVERIFY(!f.store()->isOpen());
    // Unlike a missing file, a failed open disables the read and refresh buttons.
    QVERIFY(!child<QPushButton>(f, "BitBtn6")->isEnabled());
    QVERIFY(!child<QPushButton>(f, "cxButton2")->isEnabled());
    QCOMPARE(f.accountDir(), h.account);
    QCOMPARE(f.contactModel()->rowCount(), 0);
}

void TestStore::firstRead()
{
    FormHarness h;
    fillContacts(*h.store);
    const QString before = DumpStore(h.storePath(), "Last0ChatT");
    MainWindow &f = h.makeForm();
    BusyWatcher watcher(h.busy.get(), &f);
    h.store->close();
    h.chooseFolder();
    // Runs inside the computation when the event queue is served: a click and
    // a key sent to the main window the way the window system sends them.
    QLineEdit *keyword = child<QLineEdit>(f, "Edit1");
    QCheckBox *remember = child<QCheckBox>(f, "CheckBox2");
    keyword->setFocus();
    const bool rememberBefore = remember->isChecked();
    bool ranDuringWork = false, busyVisibleDuringWork = false;
    QList<QWidget *> disabledDuringWork;
    // A zero-delay timer fires only when the event loop runs, so ranDuringWork proves the
    // computation serves events and these checks see the window mid-computation.
    QTimer::singleShot(0, &f, [&] {
        ranDuringWork = true;
        busyVisibleDuringWork = h.busy->isVisible();
        // Any visible disabled widget except the two buttons exempted here would mean input was
        // blocked by disabling rather than by modality.
        for (QWidget *w : f.findChildren<QWidget *>())
            if (!w->isEnabled() && w->isVisibleTo(&f) && w != child<QPushButton>(f, "BitBtn6")
                && w != child<QPushButton>(f, "cxButton2"))
                disabledDuringWork << w;
        if (!f.isEnabled())
            disabledDuringWork << &f;
        // Sent to the window handle, as the window system would send it, so the busy window's
        // modality can swallow it; 8 px from the left at half height lands on the checkbox itself.
        QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, remember->mapTo(&f, QPoint(8, remember->height() / 2)));
        QTest::keyClick(f.windowHandle(), Qt::Key_X);
    });
    child<QPushButton>(f, "BitBtn5")->click();
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(watcher.shows, 1);
    // Input blocked by the busy window's modality, not by disabling: the
    // window keeps its look.
    QVERIFY(watcher.mainEnabledAtShow);
    QVERIFY(watcher.modalAtShow);
    QCOMPARE(watcher.text, QString("正在计算好友列表，请稍候..."));
    // Centred over the stripe strip.
    QCOMPARE(watcher.left, child<StripeStrip>(*h.busy, "Image1")->geometry().center().x()
                               - child<QLabel>(*h.busy, "cxLabel1")->width() / 2);
    QVERIFY(ranDuringWork);
    QVERIFY(busyVisibleDuringWork);
    QVERIFY2(disabledDuringWork.isEmpty(), qPrintable(disabledDuringWork.value(0) ? disabledDuringWork[0]->objectName() : QString()));
    // The click and key sent during the work changed nothing.
    QCOMPARE(remember->isChecked(), rememberBefore);
    QCOMPARE(keyword->text(), QString());
    QVERIFY(f.isEnabled());
    QVERIFY(!h.busy->isVisible());
    // Once the busy window is gone the same click and key get through.
    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, remember->mapTo(&f, QPoint(8, remember->height() / 2)));
    QCOMPARE(remember->isChecked(), !rememberBefore);
    keyword->activateWindow();
    keyword->setFocus();
    QTest::keyClick(f.windowHandle(), Qt::Key_X);
    QCOMPARE(keyword->text(), QString("x"));
    QVERIFY(child<QPushButton>(f, "BitBtn6")->isEnabled());
    QVERIFY(child<QPushButton>(f, "cxButton2")->isEnabled());

    // Newest first, no time last; remark unless blank; every contact listed.
    const QStringList names = column(f.contactModel(), 0);
    // Newest first: wxid_blank 1352100000, gh_noext 1352050000, wxid_remark 1352000000,
    // wxid_nullremark 1351000000; the two without a time follow in any order.
    QCOMPARE(names.mid(0, 4), QStringList({"昵称2", "公众号𠀀", "备注名", "昵称4"}));
    QCOMPARE(QSet<QString>(names.begin() + 4, names.end()), QSet<QString>({"昵称3", "空"}));
    // Times are shown in UTC: 1352100000 s is 2012-11-05 07:20:00.
    QCOMPARE(column(f.contactModel(), 1), QStringList({"2012-11-05 07:20:00", "2012-11-04 17:26:40", "2012-11-04 03:33:20",
                                            "2012-10-23 13:46:40", "文件没有记录！", "文件没有记录！"}));
    // The first contact is current.
    QCOMPARE(f.contactQuery()->currentRow(), 0);
    QCOMPARE(child<QTableView>(f, "cxGridDBTableView2")->currentIndex().row(), 0);
    QCOMPARE(f.contactQuery()->textByName("UsrName"), QString("wxid_blank"));

    // Only the cached column changed.
    QCOMPARE(DumpStore(h.storePath(), "Last0ChatT"), before);
    // The file is still a sound database after the cached times were written.
    QCOMPARE(StoreValue(h.storePath(), "PRAGMA integrity_check").toString(), QString("ok"));
}

void TestStore::secondRead()
{
    FormHarness h;
    fillContacts(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    const QStringList order = column(f.contactModel(), 0);
    // Taken after the first read has already stored its times, so later reads must leave these
    // bytes unchanged.
    const QByteArray bytes = fileBytes(h.storePath());
    QVERIFY(!bytes.isEmpty());

    // Read button again: no busy window, the same list, the store untouched.
    BusyWatcher watcher(h.busy.get(), &f);
    child<QPushButton>(f, "BitBtn5")->click();
    QCOMPARE(watcher.shows, 0);
    QVERIFY(h.env.boxes.boxes.isEmpty());
    QCOMPARE(column(f.contactModel(), 0), order);
    QCOMPARE(fileBytes(h.storePath()), bytes);

    // A new run of the program reads the cached times as well.
    MainWindow other;
    BusyWindow otherBusy(&other);
    BusyWatcher watcher2(&otherBusy, &other);
    // The second window's busy window is installed as the global one, so the watcher would see any
    // show; the harness's own is put back afterwards.
    BusyWindow *savedBusy = g_busyWindow;
    g_busyWindow = &otherBusy;
    child<QLineEdit>(other, "cxButtonEdit1")->setText(h.folder.root());
    child<QComboBox>(other, "ComboBox3")->addItems(ListAccountFolders(h.folder.root()));
    child<QPushButton>(other, "BitBtn5")->click();
    g_busyWindow = savedBusy;
    QCOMPARE(watcher2.shows, 0);
    QCOMPARE(column(other.contactModel(), 0), order);
    // Both windows are shut down before the final comparison, so closing does not write either.
    other.shutDown();
    f.shutDown();
    QCOMPARE(fileBytes(h.storePath()), bytes);
}

void TestStore::refreshAfterNewMessages()
{
    FormHarness h;
    fillContacts(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    QCOMPARE(column(f.contactModel(), 0).last(), QString("空"));
    {
        FixtureStore more(h.storePath());
        more.addMessage("wxid_emptychat", 1400000000, QString("新消息"), 1, 1);
        more.addMessage("wxid_nullremark", 1390000000, QString("也新"), 1, 0);
    }
    // Until refreshed, the cached times stay.
    child<QPushButton>(f, "BitBtn5")->click();
    QCOMPARE(column(f.contactModel(), 0).last(), QString("空"));
    BusyWatcher watcher(h.busy.get(), &f);
    child<QPushButton>(f, "cxButton2")->click();
    QCOMPARE(watcher.shows, 1);
    QVERIFY(h.env.boxes.boxes.isEmpty());
    // wxid_emptychat's 1400000000 shows as 2014-05-13 16:53:20 and wxid_nullremark's 1390000000 as
    // 2014-01-17 23:06:40, both now above wxid_blank's 1352100000.
    QCOMPARE(column(f.contactModel(), 0).mid(0, 3), QStringList({"空", "昵称4", "昵称2"}));
    QCOMPARE(column(f.contactModel(), 1).mid(0, 2), QStringList({"2014-05-13 16:53:20", "2014-01-17 23:06:40"}));
}

void TestStore::refreshOfStoreJustMet()
{
    FormHarness h;
    fillContacts(*h.store);
    MainWindow &f = h.makeForm();
    h.chooseFolder();
    // As if the refresh were pressed right after opening a store never read before.
    h.store->close();
    // Opening the store directly skips the read button, so refreshContacts meets a store with no
    // stored times.
    QVERIFY(f.store()->open(h.storePath()));
    BusyWatcher watcher(h.busy.get(), &f);
    f.refreshContacts();
    // No busy window is shown, and all six contacts are listed without a time.
    QCOMPARE(watcher.shows, 0);
    QCOMPARE(f.contactModel()->rowCount(), 6);
    QCOMPARE(column(f.contactModel(), 1), QStringList(6, "文件没有记录！"));
}

void TestStore::emptyFriend()
{
    FormHarness h;
    MainWindow &f = h.makeForm();
    BusyWatcher watcher(h.busy.get(), &f);
    h.read();
    QVERIFY(h.env.boxes.boxes.isEmpty());
    // Even a store with no contacts shows the busy window once and leaves the contact query open
    // with zero rows.
    QCOMPARE(watcher.shows, 1);
    QVERIFY(!h.busy->isVisible());
    QVERIFY(f.isEnabled());
    QVERIFY(f.contactQuery()->isOpen());
    QCOMPARE(f.contactModel()->rowCount(), 0);
    QVERIFY(child<QPushButton>(f, "BitBtn6")->isEnabled());
}

void TestStore::storeWithoutFriend()
{
    FormHarness h;
    // Without Friend, the contact query fails with SQLite's "no such table" error.
    h.store->exec("drop table Friend");
    MainWindow &f = h.makeForm();
    StateAtBox boxes;
    // The form's boxes now go to StateAtBox, whose list replaces h.env.boxes for the checks below.
    SetMessageBoxes(&boxes);
    h.read();
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text.contains("no such table: Friend"), qPrintable(boxes.boxes[0].text));
    QCOMPARE(boxes.boxes[0].icon, BoxIcon::Error);
    QVERIFY(boxes.mainEnabled);
    QVERIFY(!boxes.busyVisible);
    QVERIFY(!child<QPushButton>(f, "BitBtn6")->isEnabled());
    QVERIFY(!child<QPushButton>(f, "cxButton2")->isEnabled());
    QCOMPARE(f.contactModel()->rowCount(), 0);
}

void TestStore::unreadableConversations_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("missing column") << 0 << "CreateTime";
    QTest::newRow("malformed page") << 1 << "malformed";
    QTest::newRow("malformed index") << 2 << "malformed";
}

// Conversations that cannot be read are skipped: the list shows every contact,
// those without a time last, and one box after the pass names the first.
void TestStore::unreadableConversations()
{
    QFETCH(int, damage);
    QFETCH(QString, errorPart);
    FormHarness h;
    const QString broken = FixtureStore::chatTable("wxid_broken");
    h.store->addContact("wxid_a", QString("A"));
    h.store->addMessage("wxid_a", 1000, QString("a"), 1, 0);
    h.store->addContact("wxid_broken", QString("B"));
    if (damage == 0) {
        // Damage 0 gives wxid_broken a chat table without a CreateTime column.
        h.store->exec(QString("create table %1 (Other integer)").arg(broken));
    } else {
        h.store->exec("BEGIN");
        // 300 rows of 200 characters make the table span many pages, so one can be damaged without
        // destroying the file.
        for (int i = 0; i < 300; ++i)
            h.store->addMessage("wxid_broken", 2000 + i, QString(200, u'x'), 1, 0);
        h.store->exec("COMMIT");
        if (damage == 2)
            h.store->exec(QString("create index BrokenTime on %1 (CreateTime)").arg(broken));
    }
    h.store->addContact("wxid_other", QString("C"));
    // wxid_other's table also lacks CreateTime, so two contacts fail, matching the text "有 2 个好友";
    // the box names only the first, B.
    h.store->exec(QString("create table %1 (Other integer)").arg(FixtureStore::chatTable("wxid_other")));
    h.store->close();
    if (damage > 0)
        QVERIFY(DamageStorePage(h.storePath(), damage == 1 ? broken : QString("BrokenTime")));
    MainWindow &f = h.makeForm();
    BusyWatcher watcher(h.busy.get(), &f);
    StateAtBox boxes;
    SetMessageBoxes(&boxes);
    h.read();
    QCOMPARE(watcher.shows, 1);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].caption, QString("错误"));
    const QString text = boxes.boxes[0].text;
    QVERIFY2(text.contains("有 2 个好友") && text.contains("B（wxid_broken）") && text.contains(errorPart),
             qPrintable(text));
    // The busy window was gone, the main window usable and the list shown before the box.
    QVERIFY(boxes.mainEnabled);
    QVERIFY(!boxes.busyVisible);
    QCOMPARE(column(f.contactModel(), 0), QStringList({"A", "B", "C"}));
    QCOMPARE(column(f.contactModel(), 1).mid(1), QStringList({"文件没有记录！", "文件没有记录！"}));
    QVERIFY(child<QPushButton>(f, "BitBtn6")->isEnabled());
    // wxid_a's time 1000 was still stored, even though other conversations failed.
    QCOMPARE(StoreValue(h.storePath(), "select Last0ChatT from Friend where UsrName='wxid_a'"), QVariant(qint64(1000)));
    // A later read shows the stored times and computes nothing: no second box.
    child<QPushButton>(f, "BitBtn5")->click();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(column(f.contactModel(), 0), QStringList({"A", "B", "C"}));
}

void TestStore::closingWindowClosesStore()
{
    FormHarness h;
    fillContacts(*h.store);
    MainWindow &f = h.makeForm();
    h.read();
    QCOMPARE(f.contactModel()->rowCount(), 6);
    // Closing the window closes the store and empties the contact grid.
    f.close();
    QVERIFY(!f.store()->isOpen());
    QCOMPARE(f.contactModel()->rowCount(), 0);
}

void TestStore::mergeRuns()
{
    FormHarness h;
    h.store->addContact("wxid_a", QString("A"));
    // type0: 文字 文字 图片 文字 文字 文字 ; des0: 我 对方 对方 对方 我 我
    const int types[] = {1, 1, 3, 1, 1, 1};
    const int des[] = {0, 1, 1, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        h.store->addMessage("wxid_a", 1000 + i, QString("m%1").arg(i), types[i], des[i], 500 + i / 2);
    MainWindow &f = h.makeForm();
    h.read();
    // Loads wxid_a's whole conversation, found by the lowercase MD5 of the user name.
    f.conversationQuery()->setSql(WholeConversation(Md5Lower("wxid_a")).sql);
    f.conversationQuery()->open();
    QCOMPARE(f.messageModel()->rowCount(), 6);
    const auto runs = [&](int col) {
        QStringList out;
        for (int r = 0; r < 6; ++r)
            out << QString("%1/%2").arg(f.messageModel()->index(r, col).data(GridRole::MergeRunOffset).toInt())
                       .arg(f.messageModel()->index(r, col).data(GridRole::MergeRunLength).toInt());
        return out;
    };
    // Each cell reports its offset within, and the length of, the run of equal adjacent values:
    // types 1,1 | 3 | 1,1,1 give 0/2 1/2 0/1 0/3 1/3 2/3.
    QCOMPARE(runs(0), QStringList({"0/2", "1/2", "0/1", "0/3", "1/3", "2/3"}));
    QCOMPARE(runs(1), QStringList({"0/1", "0/3", "1/3", "2/3", "0/2", "1/2"}));
    QCOMPARE(runs(4), QStringList({"0/2", "1/2", "0/2", "1/2", "0/2", "1/2"}));
    // Columns that are not merged give no run.
    QVERIFY(!f.messageModel()->index(0, 2).data(GridRole::MergeRunOffset).isValid());
    QCOMPARE(column(f.messageModel(), 2).first(), QString("m0"));
    // CreateTime 1000 is shown in UTC as 00:16:40.
    QCOMPARE(column(f.messageModel(), 3).first(), QString("1970-01-01 00:16:40"));
    // Id 501 is held by rows 2 and 3, and the first row is returned; an id held by no row gives
    // -1.
    QCOMPARE(f.messageRowOfServerId(501), 2);
    QCOMPARE(f.messageRowOfServerId(999), -1);
    // Every cell of a row carries the row's stored codes, for colours and actions.
    for (int r = 0; r < 6; ++r) {
        for (int c : {0, 2}) {
            QCOMPARE(f.messageModel()->index(r, c).data(GridRole::Type).toInt(), types[r]);
            QCOMPARE(f.messageModel()->index(r, c).data(GridRole::Direction).toInt(), des[r]);
        }
    }
}

QTEST_MAIN(TestStore)
#include "tst_store.moc"
