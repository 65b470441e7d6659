#include "core/contactlist.h"
#include "core/exportfolder.h"
#include "core/sqlite.h"
#include "support/exportfixture.h"

#include <QtTest>

namespace {

QVariant lastChat(const QString &db, const QString &user)
{
    return StoreValue(db, QString("select Last0ChatT from Friend where UsrName = '%1'").arg(user));
}

struct Recorder
{
    int busyRuns = 0;
    int yields = 0;
    bool insideBusy = false;
    int yieldsOutsideBusy = 0;
    ContactListCallbacks callbacks()
    {
        ContactListCallbacks cb;
        cb.runBusy = [this](const std::function<void()> &work) {
            ++busyRuns;
            insideBusy = true;
            struct Reset { bool &flag; ~Reset() { flag = false; } } reset{insideBusy};
            work();
        };
        cb.yield = [this] {
            ++yields;
            if (!insideBusy)
                ++yieldsOutsideBusy;
        };
        return cb;
    }
};

// The error text of a first read that must fail, or a null text when it did not.
QString firstReadError(SqlConnection &db, Recorder &rec)
{
    SqlQuery scratch(&db), list(&db);
    try {
        PrepareContactTimes(db, scratch, list, false, rec.callbacks());
    } catch (const AppError &e) {
        return e.text();
    }
    return QString();
}

} // namespace

class TestContactList : public QObject
{
    Q_OBJECT
private slots:
    void decisionTable_data();
    void decisionTable();
    void timesOnFirstReadAndRefresh();
    void emptyFriendTable();
    void everyContactVisited();
    void failureKeepsEarlierRows();
    void nothingElseChanges();
    void storeWithoutFriend();
};

void TestContactList::decisionTable_data()
{
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<bool>("columnBefore");
    QTest::addColumn<bool>("recompute");
    QTest::newRow("first read") << false << false << true;
    QTest::newRow("later read") << false << true << false;
    QTest::newRow("refresh") << true << true << true;
    QTest::newRow("refresh of a store just met") << true << false << false;
}

void TestContactList::decisionTable()
{
    QFETCH(bool, refresh);
    QFETCH(bool, columnBefore);
    QFETCH(bool, recompute);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        fx.addContact("wxid_a", QString("A"));
        fx.addMessage("wxid_a", 500, QString("hi"), 1, 0);
        if (columnBefore)
            fx.exec("ALTER TABLE 'Friend' ADD 'Last0ChatT' INTEGER");
    }
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery scratch(&db), list(&db);
    Recorder rec;
    QCOMPARE(PrepareContactTimes(db, scratch, list, refresh, rec.callbacks()), recompute);
    QCOMPARE(rec.busyRuns, recompute ? 1 : 0);
    db.close();
    QVERIFY(StoreValue(path, "select sql from sqlite_master where name = 'Friend'").toString().contains("Last0ChatT"));
    QCOMPARE(lastChat(path, "wxid_a"), recompute ? QVariant(qint64(500)) : QVariant(QMetaType::fromType<QString>()));
}

void TestContactList::timesOnFirstReadAndRefresh()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    FixtureStore fx(path);
    fx.addContact("wxid_many", QString("Many"));
    fx.addMessage("wxid_many", 10, QString("a"), 1, 0);
    fx.addMessage("wxid_many", 30, QString("b"), 1, 1);
    fx.addMessage("wxid_many", 20, QString("c"), 1, 0);
    fx.addContact("wxid_none", QString("None"));          // no conversation table
    fx.addContact("wxid_empty", QString("Empty"));
    fx.addChatTable("wxid_empty");                         // a table without rows
    fx.addContact("wxid_nulltime", QString("NullTime"));
    fx.addMessage("wxid_nulltime", QVariant(), QString("x"), 1, 0);
    fx.addContact("room@chatroom", QString("群"));
    fx.addMessage("room@chatroom", 1352000000, QString("wxid_b:\n你好"), 1, 1);

    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery scratch(&db), list(&db);
    Recorder rec;
    QVERIFY(PrepareContactTimes(db, scratch, list, false, rec.callbacks()));
    // The queue is served twice per contact that has a conversation table, inside the busy work.
    QCOMPARE(rec.yields, 2 * 4);
    QCOMPARE(rec.yieldsOutsideBusy, 0);
    QCOMPARE(lastChat(path, "wxid_many"), QVariant(qint64(30)));
    QVERIFY(lastChat(path, "wxid_none").isNull());
    QVERIFY(lastChat(path, "wxid_empty").isNull());
    QVERIFY(lastChat(path, "wxid_nulltime").isNull());
    QCOMPARE(lastChat(path, "room@chatroom"), QVariant(qint64(1352000000)));
    QVERIFY(!db.inTransaction());

    // New messages, a stale time on a contact without table, and an emptied table.
    fx.addMessage("wxid_many", 99, QString("d"), 1, 0);
    fx.exec("update Friend set Last0ChatT = 7 where UsrName = 'wxid_none'");
    fx.exec(QString("delete from %1").arg(FixtureStore::chatTable("room@chatroom")));
    QVERIFY(PrepareContactTimes(db, scratch, list, true, rec.callbacks()));
    QCOMPARE(lastChat(path, "wxid_many"), QVariant(qint64(99)));
    QCOMPARE(lastChat(path, "wxid_none"), QVariant(qint64(7)));
    QVERIFY(lastChat(path, "room@chatroom").isNull());
}

void TestContactList::emptyFriendTable()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    { FixtureStore fx(path); }
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery scratch(&db), list(&db);
    Recorder rec;
    QVERIFY(PrepareContactTimes(db, scratch, list, false, rec.callbacks()));
    QCOMPARE(rec.busyRuns, 1);
    QCOMPARE(rec.yields, 0);
}

// More than the 25000 rows of one fetch block: the contacts after them are computed too.
void TestContactList::everyContactVisited()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    FixtureStore fx(path);
    fx.exec("BEGIN");
    for (int i = 0; i < 25010; ++i)
        fx.addContact(QString("wxid_%1").arg(i), QString("N%1").arg(i));
    fx.exec("COMMIT");
    fx.addMessage("wxid_0", 111, QString("first"), 1, 0);
    fx.addMessage("wxid_25009", 222, QString("last"), 1, 0);
    fx.addMessage("wxid_25001", 333, QString("late"), 1, 0);
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery scratch(&db), list(&db);
    Recorder rec;
    QVERIFY(PrepareContactTimes(db, scratch, list, false, rec.callbacks()));
    QCOMPARE(rec.yields, 6);
    QCOMPARE(lastChat(path, "wxid_0"), QVariant(qint64(111)));
    QCOMPARE(lastChat(path, "wxid_25001"), QVariant(qint64(333)));
    QCOMPARE(lastChat(path, "wxid_25009"), QVariant(qint64(222)));
    QCOMPARE(StoreValue(path, "select count(*) from Friend where Last0ChatT is not null"), QVariant(qint64(3)));
}

void TestContactList::failureKeepsEarlierRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    FixtureStore fx(path);
    fx.addContact("wxid_a", QString("A"));
    fx.addMessage("wxid_a", 100, QString("a"), 1, 0);
    fx.addContact("wxid_broken", QString("B"));
    fx.exec(QString("create table %1 (Other integer)").arg(FixtureStore::chatTable("wxid_broken")));
    fx.addContact("wxid_c", QString("C"));
    fx.addMessage("wxid_c", 300, QString("c"), 1, 0);
    SqlConnection db;
    QVERIFY(db.open(path));
    Recorder rec;
    const QString error = firstReadError(db, rec);
    QVERIFY2(!error.isNull(), "a conversation table without CreateTime did not fail");
    QVERIFY2(error.contains("CreateTime"), qPrintable(error));
    QVERIFY(!rec.insideBusy);
    QVERIFY(!db.inTransaction());
    // Seen from another connection: the row passed before the failure is committed.
    QCOMPARE(lastChat(path, "wxid_a"), QVariant(qint64(100)));
    QVERIFY(lastChat(path, "wxid_broken").isNull());
    QVERIFY(lastChat(path, "wxid_c").isNull());
}

void TestContactList::nothingElseChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        fx.addContact("wxid_a", QString("甲"), QString("备注"), 1, QString("<sign>s</sign>"));
        fx.addMessage("wxid_a", 100, QString("a"), 1, 0, 555);
        fx.addMessage("wxid_a", 50, QString("b"), 3, 1, 556);
        fx.addContact("gh_official", QString("公众号"), QVariant(), 0, QVariant(), false);
        fx.addMessage("gh_official", 70, QString("<msg/>"), 49, 1);
    }
    const QString before = DumpStore(path, "Last0ChatT");
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery scratch(&db), list(&db);
    QVERIFY(PrepareContactTimes(db, scratch, list, false, {}));
    db.close();
    QCOMPARE(DumpStore(path, "Last0ChatT"), before);
    QCOMPARE(StoreValue(path, "PRAGMA integrity_check").toString(), QString("ok"));
    QCOMPARE(StoreRows(path, "select UsrName, Last0ChatT from Friend order by rowid"),
             QStringList({"wxid_a|100", "gh_official|70"}));
}

void TestContactList::storeWithoutFriend()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        fx.exec("drop table Friend");
    }
    SqlConnection db;
    QVERIFY(db.open(path));
    Recorder rec;
    const QString error = firstReadError(db, rec);
    QVERIFY2(!error.isNull(), "a store without Friend was accepted");
    QVERIFY2(error.contains("Friend"), qPrintable(error));
    QCOMPARE(rec.busyRuns, 0);
}

QTEST_GUILESS_MAIN(TestContactList)
#include "tst_contactlist.moc"
