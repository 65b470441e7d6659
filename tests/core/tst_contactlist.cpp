/*
 * Tests how the contact list gets each contact's last chat time. PrepareContactTimes ensures that
 * Friend has a Last0ChatT column, decides whether to compute the times, reads the newest
 * CreateTime of each conversation table through callbacks and writes the results back;
 * OpenContactListReadOnly shows the times without writing anything. FixtureStore builds small
 * stores, Recorder counts how the callbacks are used, and results are checked on separate
 * connections through StoreValue, StoreRows and DumpStore. The cases cover the decision whether to
 * recompute, refresh, empty and large Friend tables, unreadable or damaged conversation tables,
 * schemas built to misbehave, and a store without Friend.
 */
#include "core/contactlist.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "support/exportfixture.h"
#include "support/hostilestores.h"

#include <QtTest>

namespace {

// This reads on a separate connection, so it sees only committed values. The user name is placed
// into the SQL text as is.
QVariant lastChat(const QString &db, const QString &user)
{
    return StoreValue(db, QString("select Last0ChatT from Friend where UsrName = '%1'").arg(user));
}

// These callbacks do the work inline while counting it: runBusy runs the work at once, and
// readNewestTimes reads on its own connection to path.
struct Recorder
{
    int busyRuns = 0;
    int tablesRead = 0;   // by the read callback, once per pass
    bool insideBusy = false;
    int readsOutsideBusy = 0;
    // The connection the read callback reads on, as a worker opens its own.
    QString path;
    ContactListCallbacks callbacks()
    {
        ContactListCallbacks cb;
        cb.runBusy = [this](const std::function<void()> &work) {
            ++busyRuns;
            insideBusy = true;
            // The guard clears insideBusy even when the work throws, so a test can check the flag
            // after an error.
            struct Reset { bool &flag; ~Reset() { flag = false; } } reset{insideBusy};
            work();
        };
        cb.readNewestTimes = [this](const QList<ConversationTable> &tables) {
            // tablesRead counts tables, not calls, and any call made outside runBusy is counted in
            // readsOutsideBusy.
            tablesRead += int(tables.size());
            if (!insideBusy)
                ++readsOutsideBusy;
            // A new read-only connection for each call acts as the worker's own connection; a
            // failed open becomes an AppError.
            SqlConnection own;
            if (!own.open(path, SqlConnection::ReadOnly))
                throw AppError(own.errorText());
            return ReadNewestTimes(own, tables);
        };
        return cb;
    }
};

// The error text of a first read that must fail, or a null text when it did not.
QString firstReadError(SqlConnection &db, Recorder &rec)
{
    // No report is passed, so the first unreadable table has to come back as an AppError, whose
    // text is returned.
    SqlQuery scratch(&db), list(&db);
    try {
        PrepareContactTimes(db, scratch, list, false, rec.callbacks());
    } catch (const AppError &e) {
        return e.text();
    }
    return QString();
}

} // namespace

// This lets HostileStoreCase be used as a QTest data column.
Q_DECLARE_METATYPE(HostileStoreCase)

class TestContactList : public QObject
{
    Q_OBJECT
private slots:
    void decisionTable_data();
    void decisionTable();
    void timesOnFirstReadAndRefresh();
    void emptyFriendTable();
    void everyContactVisited();
    void withoutReportFirstSkipRaises();
    void unreadableConversationsAreSkipped_data();
    void unreadableConversationsAreSkipped();
    void readOnlyComputesWhereTimesAreMissing();
    void hostileStores_data();
    void hostileStores();
    void nothingElseChanges();
    void storeWithoutFriend();
};

void TestContactList::decisionTable_data()
{
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<bool>("columnBefore");
    QTest::addColumn<QVariant>("storedTime");    // of wxid_a, when the column is there
    QTest::addColumn<QVariant>("messageTime");   // of wxid_a's one message
    QTest::addColumn<bool>("recompute");
    // null is stored as SQL NULL. The value named seven holds 7 and the one named five holds 500.
    const QVariant null;
    const QVariant seven(qint64(7)), five(qint64(500));
    // Worked example: in "later read" the column already holds 7 and refresh is off, so 7 stays
    // although the message time is 500.
    QTest::newRow("first read") << false << false << null << five << true;
    QTest::newRow("later read") << false << true << seven << five << false;
    QTest::newRow("refresh") << true << true << seven << five << true;
    // With refresh set on a store that has no column yet, nothing is computed: expected takes
    // storedTime, which is NULL here.
    QTest::newRow("refresh of a store just met") << true << false << null << five << false;
    // A first read cut off after the column was added, by a version that
    // committed the addition on its own: the next read computes the times.
    QTest::newRow("later read of a column without times") << false << true << null << five << true;
    // Nothing to compute from: every read would find the same NULLs again.
    QTest::newRow("later read, no message has a time") << false << true << null << null << false;
}

void TestContactList::decisionTable()
{
    QFETCH(bool, refresh);
    QFETCH(bool, columnBefore);
    QFETCH(QVariant, storedTime);
    QFETCH(QVariant, messageTime);
    QFETCH(bool, recompute);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        fx.addContact("wxid_a", QString("A"));
        fx.addContact("wxid_none", QString("N"));
        fx.addMessage("wxid_a", messageTime, QString("hi"), 1, 0);
        if (columnBefore) {
            fx.exec("ALTER TABLE 'Friend' ADD 'Last0ChatT' INTEGER");
            if (!storedTime.isNull())
                fx.exec(QString("update Friend set Last0ChatT = %1 where UsrName = 'wxid_a'").arg(storedTime.toLongLong()));
        }
    }
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery scratch(&db), list(&db);
    Recorder rec;
    rec.path = path;
    QCOMPARE(PrepareContactTimes(db, scratch, list, refresh, rec.callbacks()), recompute);
    // runBusy runs exactly once when the times are recomputed, and not at all otherwise.
    QCOMPARE(rec.busyRuns, recompute ? 1 : 0);
    db.close();
    // The column is there once, whatever the case.
    QCOMPARE(StoreValue(path, "select count(*) from pragma_table_info('Friend') where name = 'Last0ChatT'"),
             QVariant(qint64(1)));
    const QVariant expected = recompute ? messageTime : storedTime;
    // A NULL read back arrives as a null QVariant of type QString, so the expected NULL is built
    // the same way to compare equal.
    QCOMPARE(lastChat(path, "wxid_a"), expected.isNull() ? QVariant(QMetaType::fromType<QString>()) : expected);
    // wxid_none has no messages, so it stays NULL in every row.
    QVERIFY(lastChat(path, "wxid_none").isNull());
}

void TestContactList::timesOnFirstReadAndRefresh()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    FixtureStore fx(path);
    fx.addContact("wxid_many", QString("Many"));
    // The times 10, 30 and 20 are inserted out of order; the stored time must be the largest, 30,
    // not the last one inserted.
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
    rec.path = path;
    QVERIFY(PrepareContactTimes(db, scratch, list, false, rec.callbacks()));
    // Every contact that has a conversation table is read, in one call inside the busy work.
    QCOMPARE(rec.tablesRead, 4);
    QCOMPARE(rec.readsOutsideBusy, 0);
    QCOMPARE(lastChat(path, "wxid_many"), QVariant(qint64(30)));
    QVERIFY(lastChat(path, "wxid_none").isNull());
    QVERIFY(lastChat(path, "wxid_empty").isNull());
    // An empty table and a message whose CreateTime is NULL both leave the time NULL.
    QVERIFY(lastChat(path, "wxid_nulltime").isNull());
    QCOMPARE(lastChat(path, "room@chatroom"), QVariant(qint64(1352000000)));
    // The call leaves no transaction open on db.
    QVERIFY(!db.inTransaction());

    // New messages, a stale time on a contact without table, and an emptied table.
    fx.addMessage("wxid_many", 99, QString("d"), 1, 0);
    fx.exec("update Friend set Last0ChatT = 7 where UsrName = 'wxid_none'");
    fx.exec(QString("delete from %1").arg(FixtureStore::chatTable("room@chatroom")));
    // On refresh, wxid_many moves from 30 to 99 and the emptied room goes back to NULL. wxid_none
    // has no table to read, so it keeps the 7 set by hand.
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
    rec.path = path;
    QVERIFY(PrepareContactTimes(db, scratch, list, false, rec.callbacks()));
    // With nothing to read, the busy work still runs once and reads no table.
    QCOMPARE(rec.busyRuns, 1);
    QCOMPARE(rec.tablesRead, 0);
}

// More than the 25000 rows of one fetch block: the contacts after them are computed too.
void TestContactList::everyContactVisited()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    FixtureStore fx(path);
    // A single transaction wraps the 25010 inserts, so they are not committed one by one.
    fx.exec("BEGIN");
    for (int i = 0; i < 25010; ++i)
        fx.addContact(QString("wxid_%1").arg(i), QString("N%1").arg(i));
    fx.exec("COMMIT");
    fx.addMessage("wxid_0", 111, QString("first"), 1, 0);
    fx.addMessage("wxid_25009", 222, QString("last"), 1, 0);
    // wxid_25001 and wxid_25009 come after the first 25000 rows, so their times show that the list
    // was read past one block.
    fx.addMessage("wxid_25001", 333, QString("late"), 1, 0);
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery scratch(&db), list(&db);
    Recorder rec;
    rec.path = path;
    QVERIFY(PrepareContactTimes(db, scratch, list, false, rec.callbacks()));
    QCOMPARE(rec.tablesRead, 3);
    QCOMPARE(lastChat(path, "wxid_0"), QVariant(qint64(111)));
    QCOMPARE(lastChat(path, "wxid_25001"), QVariant(qint64(333)));
    QCOMPARE(lastChat(path, "wxid_25009"), QVariant(qint64(222)));
    // Only the three contacts with a message get a time; the other 25007 stay NULL.
    QCOMPARE(StoreValue(path, "select count(*) from Friend where Last0ChatT is not null"), QVariant(qint64(3)));
}

// A caller that takes no report still gets every other time, then the error.
void TestContactList::withoutReportFirstSkipRaises()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    FixtureStore fx(path);
    fx.addContact("wxid_a", QString("A"));
    fx.addMessage("wxid_a", 100, QString("a"), 1, 0);
    fx.addContact("wxid_broken", QString("B"));
    // This conversation table has no CreateTime column and sits between two readable contacts.
    fx.exec(QString("create table %1 (Other integer)").arg(FixtureStore::chatTable("wxid_broken")));
    fx.addContact("wxid_c", QString("C"));
    fx.addMessage("wxid_c", 300, QString("c"), 1, 0);
    SqlConnection db;
    QVERIFY(db.open(path));
    Recorder rec;
    rec.path = path;
    const QString error = firstReadError(db, rec);
    QVERIFY2(!error.isNull(), "a conversation table without CreateTime went unmentioned");
    QVERIFY2(error.contains("CreateTime"), qPrintable(error));
    // Both the busy flag and the transaction are cleared even though the call ended by throwing.
    QVERIFY(!rec.insideBusy);
    QVERIFY(!db.inTransaction());
    // Seen from another connection: every readable time is committed.
    QCOMPARE(lastChat(path, "wxid_a"), QVariant(qint64(100)));
    QVERIFY(lastChat(path, "wxid_broken").isNull());
    QCOMPARE(lastChat(path, "wxid_c"), QVariant(qint64(300)));
}

void TestContactList::unreadableConversationsAreSkipped_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("errorPart");
    // Damage 0 makes a table without CreateTime, 1 damages a page of the table's data, and 2
    // damages a page of an index on CreateTime. Each kind runs once on the window path and once
    // read-only.
    const struct
    {
        const char *name;
        int damage;
        const char *error;
    } kinds[] = {
        {"missing column", 0, "CreateTime"},
        {"malformed page", 1, "malformed"},
        {"malformed index", 2, "malformed"},
    };
    for (const auto &k : kinds) {
        QTest::addRow("%s, window", k.name) << k.damage << false << QString(k.error);
        QTest::addRow("%s, read-only", k.name) << k.damage << true << QString(k.error);
    }
}

void TestContactList::unreadableConversationsAreSkipped()
{
    QFETCH(int, damage);
    QFETCH(bool, readOnly);
    QFETCH(QString, errorPart);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    const QString broken = FixtureStore::chatTable("wxid_broken");
    {
        FixtureStore fx(path);
        fx.addContact("wxid_a", QString("A"));
        fx.addMessage("wxid_a", 100, QString("a"), 1, 0);
        fx.addContact("wxid_broken", QString("B"));
        fx.addContact("wxid_broken2", QString("B2"));
        if (damage == 0) {
            fx.exec(QString("create table %1 (Other integer)").arg(broken));
        } else {
            fx.exec("BEGIN");
            // 300 rows of 200 characters make the table take more than one page.
            for (int i = 0; i < 300; ++i)
                fx.addMessage("wxid_broken", 1000 + i, QString(200, u'x'), 1, 0);
            fx.exec("COMMIT");
            if (damage == 2)
                fx.exec(QString("create index BrokenTime on %1 (CreateTime)").arg(broken));
        }
        // wxid_broken2 gets a table without CreateTime in every case, so two conversations are
        // skipped each time.
        fx.exec(QString("create table %1 (Other integer)").arg(FixtureStore::chatTable("wxid_broken2")));
        fx.addContact("wxid_c", QString("C"));
        fx.addMessage("wxid_c", 300, QString("c"), 1, 0);
    }
    if (damage > 0)
        QVERIFY(DamageStorePage(path, damage == 1 ? broken : QString("BrokenTime")));

    SqlConnection db;
    QVERIFY(db.open(path, readOnly ? SqlConnection::ReadOnly : SqlConnection::ReadWrite));
    SqlQuery scratch(&db), list(&db);
    // With a report passed, unreadable tables go into report.skipped instead of raising an error.
    ContactTimesReport report;
    if (readOnly) {
        OpenContactListReadOnly(db, scratch, list, &report);
    } else {
        // Empty callbacks still compute and write the times, as the checks after close show. The
        // list query is opened afterwards with StoreSql::ContactList.
        QVERIFY(PrepareContactTimes(db, scratch, list, false, {}, &report));
        QVERIFY(!db.inTransaction());
        list.setSql(StoreSql::ContactList());
        list.open();
    }
    // Every unreadable conversation is named, in the order met, with the engine's text.
    QCOMPARE(report.skipped.size(), 2);
    QCOMPARE(report.skipped.at(0).userName, QString("wxid_broken"));
    QCOMPARE(report.skipped.at(0).table, broken);
    QVERIFY2(report.skipped.at(0).error.contains(errorPart), qPrintable(report.skipped.at(0).error));
    QCOMPARE(report.skipped.at(1).userName, QString("wxid_broken2"));
    // The list shows every contact; the unreadable ones without a time, last.
    QStringList shown;
    for (int row = 0; row < list.recordCount(); ++row)
        shown << list.text(row, list.fieldIndex("UsrName")) + u'=' + list.text(row, list.fieldIndex("ltime0"));
    // Newest first: 300 seconds after the epoch shows as 1970-01-01 00:05:00, and 100 seconds as
    // 00:01:40.
    QCOMPARE(shown.mid(0, 2), QStringList({"wxid_c=1970-01-01 00:05:00", "wxid_a=1970-01-01 00:01:40"}));
    QCOMPARE(shown.size(), 4);
    // The two skipped contacts come last, each showing the no-record text in place of a time.
    QVERIFY2(shown.mid(2).join(u' ').count("文件没有记录！") == 2, qPrintable(shown.join(u' ')));
    db.close();
    // The window's read writes what it computed; the read-only one nothing.
    if (readOnly) {
        // The read-only open adds nothing, not even the Last0ChatT column.
        QCOMPARE(StoreValue(path, "select count(*) from pragma_table_info('Friend') where name = 'Last0ChatT'"),
                 QVariant(qint64(0)));
    } else {
        QCOMPARE(lastChat(path, "wxid_c"), QVariant(qint64(300)));
        QVERIFY(lastChat(path, "wxid_broken").isNull());
    }
}

// A column without times left by an unfinished first read: the read-only
// list computes them as it would for a store without the column.
void TestContactList::readOnlyComputesWhereTimesAreMissing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        fx.addContact("wxid_a", QString("A"));
        fx.addMessage("wxid_a", 100, QString("a"), 1, 0);
        fx.addContact("wxid_b", QString("B"));
        fx.addMessage("wxid_b", 200, QString("b"), 1, 0);
        fx.exec("ALTER TABLE 'Friend' ADD 'Last0ChatT' INTEGER");
    }
    // The store must dump the same after the read-only open, even though the list shows computed
    // times.
    const QString before = DumpStore(path);
    SqlConnection db;
    QVERIFY(db.open(path, SqlConnection::ReadOnly));
    SqlQuery scratch(&db), list(&db);
    OpenContactListReadOnly(db, scratch, list);
    QCOMPARE(list.recordCount(), 2);
    // wxid_b comes first because its time, 200, is newer than wxid_a's 100; row 1 shows 100
    // seconds as 00:01:40.
    QCOMPARE(list.text(0, list.fieldIndex("UsrName")), QString("wxid_b"));
    QCOMPARE(list.text(1, list.fieldIndex("ltime0")), QString("1970-01-01 00:01:40"));
    db.close();
    QCOMPARE(DumpStore(path), before);
}

void TestContactList::nothingElseChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        // The contacts and messages fill more of their fields, so the dump compares more than
        // names and times.
        fx.addContact("wxid_a", QString("甲"), QString("备注"), 1, QString("<sign>s</sign>"));
        fx.addMessage("wxid_a", 100, QString("a"), 1, 0, 555);
        fx.addMessage("wxid_a", 50, QString("b"), 3, 1, 556);
        fx.addContact("gh_official", QString("公众号"), QVariant(), 0, QVariant(), false);
        fx.addMessage("gh_official", 70, QString("<msg/>"), 49, 1);
    }
    // The dump leaves out Last0ChatT, the only column the call is allowed to change.
    const QString before = DumpStore(path, "Last0ChatT");
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery scratch(&db), list(&db);
    QVERIFY(PrepareContactTimes(db, scratch, list, false, {}));
    db.close();
    QCOMPARE(DumpStore(path, "Last0ChatT"), before);
    QCOMPARE(StoreValue(path, "PRAGMA integrity_check").toString(), QString("ok"));
    // wxid_a gets 100, the larger of 100 and 50; gh_official gets 70, from its single message.
    QCOMPARE(StoreRows(path, "select UsrName, Last0ChatT from Friend order by rowid"),
             QStringList({"wxid_a|100", "gh_official|70"}));
}

void TestContactList::storeWithoutFriend()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        // Without a Friend table the first read has to fail, and the error must name Friend.
        fx.exec("drop table Friend");
    }
    SqlConnection db;
    QVERIFY(db.open(path));
    Recorder rec;
    rec.path = path;
    const QString error = firstReadError(db, rec);
    QVERIFY2(!error.isNull(), "a store without Friend was accepted");
    QVERIFY2(error.contains("Friend"), qPrintable(error));
    // The error comes before any busy work starts.
    QCOMPARE(rec.busyRuns, 0);
}

void TestContactList::hostileStores_data()
{
    QTest::addColumn<HostileStoreCase>("hostile");
    QTest::addColumn<bool>("readOnly");
    // Each hostile case runs on both the window path and the read-only path.
    for (const HostileStoreCase &c : HostileStoreCases()) {
        QTest::addRow("%s, window", qPrintable(c.name)) << c << false;
        QTest::addRow("%s, read-only", qPrintable(c.name)) << c << true;
    }
}

// The schema is data: nothing in it runs, whichever way the store is read.
void TestContactList::hostileStores()
{
    QFETCH(HostileStoreCase, hostile);
    QFETCH(bool, readOnly);
    QTemporaryDir storeDir, dropDir;
    const QString path = storeDir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        // dropDir is handed to BuildHostileStore and must still be empty after the reads, as
        // storeDir must hold nothing but MM.sqlite.
        BuildHostileStore(fx, hostile, dropDir.path());
    }
    const QString before = DumpStore(path, "Last0ChatT");
    // This snapshot of every schema entry except Friend shows that no other table, index, trigger
    // or view was changed.
    const QStringList otherSchema =
        StoreRows(path, "select type, name, sql from sqlite_master where name <> 'Friend' order by name");

    SqlConnection db;
    QVERIFY(db.open(path, readOnly ? SqlConnection::ReadOnly : SqlConnection::ReadWrite));
    SqlQuery scratch(&db), list(&db);
    ContactTimesReport report;
    if (readOnly) {
        OpenContactListReadOnly(db, scratch, list, &report);
    } else {
        QVERIFY(PrepareContactTimes(db, scratch, list, false, {}, &report));
        list.setSql(StoreSql::ContactList());
        list.open();
    }
    QStringList shown;
    for (int row = 0; row < list.recordCount(); ++row)
        shown << list.text(row, list.fieldIndex("UsrName")) + u'=' + list.text(row, list.fieldIndex("ltime0"));
    // Every case gives the same list: wxid_b at 200 seconds, wxid_a at 100, and wxid_v without a
    // time, with nothing reported as skipped.
    QCOMPARE(shown, QStringList({"wxid_b=1970-01-01 00:03:20", "wxid_a=1970-01-01 00:01:40", "wxid_v=文件没有记录！"}));
    QVERIFY(report.skipped.isEmpty());
    db.close();

    QCOMPARE(QDir(dropDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(storeDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"MM.sqlite"}));
    QCOMPARE(DumpStore(path, "Last0ChatT"), before);
    QCOMPARE(StoreRows(path, "select type, name, sql from sqlite_master where name <> 'Friend' order by name"),
             otherSchema);
    QCOMPARE(StoreValue(path, "PRAGMA integrity_check").toString(), QString("ok"));
    // Only the window path writes times; StoreRows prints wxid_v's NULL as <null>.
    if (!readOnly)
        QCOMPARE(StoreRows(path, "select UsrName, Last0ChatT from Friend order by rowid"),
                 QStringList({"wxid_a|100", "wxid_b|200", "wxid_v|<null>"}));
}

QTEST_GUILESS_MAIN(TestContactList)
#include "tst_contactlist.moc"
