#include "core/documentsfolder.h"
#include "core/interfacelanguage.h"
#include "core/sqlite.h"
#include "support/exportfixture.h"

#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

namespace {

// The rows of a test table's keys: its select with the keys as parameters.
std::function<QString(int)> rowsOfKeysFrom(const QString &select)
{
    return [select](int keys) {
        return select + " where MesLocalID in (" + QStringList(keys, QStringLiteral("?")).join(u',') + u')';
    };
}

// A test table T read by its keys MesLocalID and CreateTime, in the order
// and with the condition of tail, each row as rowsSql selects it.
KeyedRowsSpec KeyedRowsOfT(const QString &rowsSql, const QString &tail)
{
    KeyedRowsSpec keyedRows;
    keyedRows.keySql = "select MesLocalID, CreateTime from T" + tail;
    keyedRows.rowsOfKeys = rowsOfKeysFrom(rowsSql);
    return keyedRows;
}

} // namespace

class TestSqlite : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void openFailures_data();
    void openFailures();
    void valuesAndNames();
    void integerValues_data();
    void integerValues();
    void invalidUtf8IsDecodedLeniently();
    void manyRowsCrossBlocks();
    void failedOpenClosesQuery();
    void closingConnectionClosesQueries();
    void boundParametersAreValues();
    void fetchLimit();
    void loadedFields();
    void readOnlyOpen();
    void runsAndSearch();
    void currentRow();
    void resultGoesStale_data();
    void resultGoesStale();
    void swapResult();
    void keyedRowsReadInOrder_data();
    void keyedRowsReadInOrder();
    void keyedRowsStartQuickly_data();
    void keyedRowsStartQuickly();
    void shortKeyedResultIsReadWhole_data();
    void shortKeyedResultIsReadWhole();
    void storeCannotActOnFiles_data();
    void storeCannotActOnFiles();
    void attachReadOnly();
    void connectionTakenOverOnAnotherThread();
    void aFileCutShortWhileReadIsNoCrash_data();
    void aFileCutShortWhileReadIsNoCrash();
    void errorsKeepTheirCause();
    void lockedStoreIsWaitedFor();
};

void TestSqlite::initTestCase()
{
    // The program's own error texts compared below are the English ones.
    QVERIFY(InstallInterfaceTranslation(*QCoreApplication::instance(), InterfaceLanguage::English));
}

void TestSqlite::openFailures_data()
{
    QTest::addColumn<QByteArray>("content");   // empty: no file at all
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("not a database") << QByteArray(4096, 'x') << "not a database";
    QTest::newRow("missing file") << QByteArray() << "unable to open";
}

void TestSqlite::openFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, errorPart);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    if (!content.isEmpty())
        QVERIFY(WriteBytes(path, content));
    SqlConnection db;
    QVERIFY(!db.open(path));
    QVERIFY(!db.isOpen());
    QVERIFY2(db.errorText().contains(errorPart), qPrintable(db.errorText()));
    // A missing file is never created by trying to open it.
    QCOMPARE(QFile::exists(path), !content.isEmpty());
}

void TestSqlite::valuesAndNames()
{
    QTemporaryDir dir;
    FixtureStore fx(dir.filePath("MM.sqlite"));
    fx.exec("create table T (a integer, b text, c real, d blob, e text)");
    fx.exec("insert into T values (42, '你好😀', 1.5, x'00ff', NULL)");
    fx.close();

    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q(&db);
    q.setSql("select a as Alpha, b, c, d, e, a as alpha, b as Alpha from T");
    q.open();
    QVERIFY(q.isOpen());
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.fieldCount(), 7);
    // Look-up by name ignores case; of two columns of one name the first is meant.
    QCOMPARE(q.fieldIndex("ALPHA"), 0);
    QCOMPARE(q.fieldIndex("B"), 1);
    QCOMPARE(q.fieldIndex("nope"), -1);
    QCOMPARE(q.fieldByName("alpha").toLongLong(), 42);
    QCOMPARE(q.textByName("b"), QString("你好😀"));
    QCOMPARE(q.fieldByName("c").toDouble(), 1.5);
    QCOMPARE(q.fieldByName("d").toByteArray(), QByteArray("\x00\xff", 2));
    QVERIFY(q.isNull(0, 4));
    QVERIFY(q.fieldByName("e").isNull());
    QCOMPARE(q.textByName("e"), QString());
    QCOMPARE(q.textByName("missing"), QString());
    QCOMPARE(q.text(0, 0), QString("42"));
    bool ok = false;
    QCOMPARE(q.toInt64(0, 0, &ok), 42);
    QVERIFY(ok);
    q.toInt64(0, 4, &ok);
    QVERIFY(!ok);
    // Out of range reads as NULL.
    QVERIFY(q.isNull(5, 0));
    QVERIFY(q.isNull(0, 99));
}

void TestSqlite::integerValues_data()
{
    QTest::addColumn<QString>("value");   // an SQL expression
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("result");
    QTest::newRow("integer") << "-42" << true << qint64(-42);
    QTest::newRow("largest integer") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
    QTest::newRow("real, cut") << "1.9" << true << qint64(1);
    QTest::newRow("real 9e18") << "9e18" << true << qint64(9000000000000000000LL);
    QTest::newRow("real past the range") << "9.3e18" << false << qint64(0);
    QTest::newRow("real far below") << "-1e300" << false << qint64(0);
    QTest::newRow("infinity") << "1e999" << false << qint64(0);
    QTest::newRow("text number") << "' 12 '" << true << qint64(12);
    QTest::newRow("text with more") << "'12abc'" << false << qint64(0);
    QTest::newRow("blob") << "x'31'" << false << qint64(0);
    QTest::newRow("NULL") << "NULL" << false << qint64(0);
}

// Values of any kind read as integers, as the sex, type and identifier
// columns are read, whatever a foreign program stored in them.
void TestSqlite::integerValues()
{
    QFETCH(QString, value);
    QFETCH(bool, ok);
    QFETCH(qint64, result);
    QTemporaryDir dir;
    FixtureStore(dir.filePath("MM.sqlite")).close();
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q(&db);
    q.setSql("select " + value + " as v");
    q.open();
    bool good = !ok;
    QCOMPARE(q.toInt64(0, 0, &good), result);
    QCOMPARE(good, ok);
}

void TestSqlite::invalidUtf8IsDecodedLeniently()
{
    QTemporaryDir dir;
    FixtureStore fx(dir.filePath("MM.sqlite"));
    fx.exec("create table T (m text)");
    fx.exec("insert into T values (cast(x'41ff42c3' as text))");
    fx.exec("insert into T values (cast(x'e4bda0e5a5bd00' as text))");
    fx.close();
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q(&db);
    q.setSql("select m from T");
    q.open();
    const QString bad = q.text(0, 0);
    QVERIFY(bad.startsWith(u'A'));
    QVERIFY(bad.contains(QChar::ReplacementCharacter));
    QVERIFY(bad.contains(u'B'));
    QVERIFY(q.text(1, 0).startsWith(QString("你好")));
}

void TestSqlite::manyRowsCrossBlocks()
{
    QTemporaryDir dir;
    FixtureStore fx(dir.filePath("MM.sqlite"));
    fx.exec("create table T (n integer, s text, z text)");
    fx.exec("with recursive c(x) as (select 0 union all select x+1 from c where x < 29999) "
            "insert into T select x, printf('row %d ', x) || substr(hex(randomblob(60)), 1, x % 97), "
            "case when x % 10000 = 7 then hex(zeroblob(3000000)) else NULL end from c");
    fx.close();
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q(&db);
    q.setSql("select n, s, length(s) as len, z from T order by n");
    q.open();
    QCOMPARE(q.recordCount(), 30000);
    for (int r : {0, 1, 4095, 4096, 12345, 29999}) {
        QCOMPARE(q.toInt64(r, 0), qint64(r));
        QVERIFY(q.text(r, 1).startsWith(QString("row %1 ").arg(r)));
        QCOMPARE(q.text(r, 1).size(), q.toInt64(r, 2));
    }
    // Texts larger than an arena chunk are kept whole.
    QCOMPARE(q.text(7, 3).size(), 6000000);
    QVERIFY(q.isNull(8, 3));
    QCOMPARE(q.text(20007, 3).size(), 6000000);
}

void TestSqlite::failedOpenClosesQuery()
{
    QTemporaryDir dir;
    FixtureStore fx(dir.filePath("MM.sqlite"));
    fx.exec("create table T (a)");
    fx.exec("insert into T values (1)");
    fx.close();
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q(&db);
    q.setSql("select * from T");
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QSignalSpy changed(&q, &SqlQuery::changed);
    q.setSql("select * from Nowhere");
    try {
        q.open();
        QFAIL("a statement on a missing table opened");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains("no such table: Nowhere"), qPrintable(e.text()));
    }
    QVERIFY(!q.isOpen());
    QCOMPARE(q.recordCount(), 0);
    QCOMPARE(changed.count(), 1);
}

void TestSqlite::closingConnectionClosesQueries()
{
    QTemporaryDir dir;
    FixtureStore fx(dir.filePath("MM.sqlite"));
    fx.exec("create table T (a)");
    fx.exec("insert into T values (1), (2)");
    fx.close();
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q1(&db), q2(&db);
    q1.setSql("select * from T");
    q2.setSql("select count(*) as AA from T");
    q1.open();
    q2.open();
    SqlStatement lingering(db, "select a from T");
    QSignalSpy spy1(&q1, &SqlQuery::changed);
    db.close();
    QVERIFY(!db.isOpen());
    QVERIFY(!q1.isOpen());
    QVERIFY(!q2.isOpen());
    QCOMPARE(q1.recordCount(), 0);
    QCOMPARE(spy1.count(), 1);
    // A query on a closed connection fails with a clear text instead of crashing.
    QVERIFY_THROWS_EXCEPTION(AppError, q1.open());
    // A statement that outlives its connection is still released safely.
    lingering = SqlStatement();
}

void TestSqlite::boundParametersAreValues()
{
    QTemporaryDir dir;
    FixtureStore fx(dir.filePath("MM.sqlite"));
    fx.exec("create table T (name text)");
    fx.exec("insert into T values ('it''s'), ('other')");
    fx.close();
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q(&db);
    q.setSql("select count(*) as AA from T where name = ?");
    q.setParams({QString("it's")});
    q.open();
    QCOMPARE(q.toInt64(0, 0), 1);
    q.setParams({QString("x' or '1'='1")});
    q.open();
    QCOMPARE(q.toInt64(0, 0), 0);
    // setSql forgets the previous parameters.
    q.setSql("select 1 as AA");
    QVERIFY(q.params().isEmpty());
}

void TestSqlite::fetchLimit()
{
    QTemporaryDir dir;
    FixtureStore fx(dir.filePath("MM.sqlite"));
    fx.exec("create table T (a)");
    fx.exec("insert into T values (1), (2), (3)");
    fx.close();
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q(&db);
    q.setFetchLimit(1);
    q.setSql("select a from T order by a");
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.toInt64(0, 0), 1);
}

void TestSqlite::loadedFields()
{
    QTemporaryDir dir;
    FixtureStore fx(dir.filePath("MM.sqlite"));
    fx.exec("create table T (a, b, c)");
    fx.exec("insert into T values (1, 'eins', x'01'), (2, 'zwei', x'02')");
    fx.close();
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q(&db);
    q.setLoadedFields({"B", "a"});
    q.setSql("select * from T");
    q.open();
    // Every field is there by name; only the chosen ones hold values.
    QCOMPARE(q.fieldCount(), 3);
    QCOMPARE(q.text(1, q.fieldIndex("b")), QString("zwei"));
    QCOMPARE(q.toInt64(1, q.fieldIndex("a")), 2);
    QVERIFY(q.isNull(0, q.fieldIndex("c")));
}

void TestSqlite::readOnlyOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    FixtureStore fx(path);
    fx.exec("create table T (a)");
    fx.exec("insert into T values (1)");
    fx.close();
    const QString before = DumpStore(path);
    SqlConnection db;
    QVERIFY(db.open(path, SqlConnection::ReadOnly));
    QVERIFY_THROWS_EXCEPTION(AppError, db.exec("insert into T values (2)"));
    QVERIFY_THROWS_EXCEPTION(AppError, db.exec("ALTER TABLE 'T' ADD 'b' INTEGER"));
    // TEMP tables live apart from the file and still work.
    db.exec("create temp table U as select a from main.T");
    db.exec("insert into U values (3)");
    SqlQuery q(&db);
    q.setSql("select count(*) from U");
    q.open();
    QCOMPARE(q.toInt64(0, 0), 2);
    db.close();
    QCOMPARE(DumpStore(path), before);
    // A read-only open never creates a missing file either.
    QVERIFY(!db.open(dir.filePath("missing.sqlite"), SqlConnection::ReadOnly));
    QVERIFY(!QFile::exists(dir.filePath("missing.sqlite")));
}

void TestSqlite::runsAndSearch()
{
    QTemporaryDir dir;
    FixtureStore fx(dir.filePath("MM.sqlite"));
    fx.exec("create table T (v, id)");
    fx.exec("insert into T values ('a', 5), ('a', 7), (NULL, '9'), ('', 7), (1, 8), ('1', 8)");
    fx.close();
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q(&db);
    q.setSql("select v, id from T order by rowid");
    q.open();
    QVERIFY(q.sameValue(0, 1, 0));
    QVERIFY(!q.sameValue(1, 2, 0));
    QVERIFY(q.sameValue(2, 3, 0));   // NULL and the empty text show alike
    QVERIFY(q.sameValue(4, 5, 0));   // 1 and '1' show alike
    QCOMPARE(q.findFirst(1, 7), 1);
    QCOMPARE(q.findFirst(1, 9), 2);  // a number stored as text
    QCOMPARE(q.findFirst(1, 6), -1);
    QCOMPARE(q.findFirst(9, 7), -1);
}

void TestSqlite::keyedRowsReadInOrder_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("unchanged") << QString();
    QTest::newRow("rows deleted") << QString("delete from T where MesLocalID between 300 and 340");
    QTest::newRow("row changed") << QString("update T set Message = 'changed' where MesLocalID = 600");
    QTest::newRow("rows added") << QString("insert into T (CreateTime, Message, keep) values (1500, 'new', 1)");
    QTest::newRow("table replaced")
        << QString("drop table T; create table T (MesLocalID integer primary key, CreateTime, Message, keep)");
}

// Read in order, a keyed result gives every row as read by key, also from a
// store changed since its keys were read; and it lets go of the store at the
// end, so that others may write.
void TestSqlite::keyedRowsReadInOrder()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    constexpr int kRows = 1000;
    {
        FixtureStore fx(path);
        fx.exec("create table T (MesLocalID integer primary key, CreateTime, Message, keep)");
        fx.exec("create table Other (a)");
        fx.exec(QString("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        "insert into T select i, 1000 + i / 3, 'm' || i, i % 10 != 4 from n")
                    .arg(kRows));
    }
    const QString tail = " where keep = 1 order by CreateTime desc, MesLocalID desc";
    const QString rowsSql = "select upper(Message) as shown, * from T";
    const KeyedRowsSpec keyedRows = KeyedRowsOfT(rowsSql, tail);
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery inOrder(&db), byKey(&db);
    for (SqlQuery *q : {&inOrder, &byKey}) {
        q->setSql(rowsSql + tail);
        q->setKeyedRows(keyedRows);
        q->open();
        QVERIFY(q->isKeyed());
    }
    const int rows = inOrder.recordCount();
    QCOMPARE(rows, kRows - kRows / 10);
    if (!change.isEmpty()) {
        FixtureStore other(path, false);
        for (const QString &statement : change.split("; "))
            other.exec(statement);
    }

    const auto readAll = [](const SqlQuery &q, int from, int to, int step) {
        QStringList cells;
        for (int r = from; r != to; r += step)
            for (int f = 0; f < q.fieldCount(); ++f)
                cells << (q.isNull(r, f) ? QString("<null>") : q.text(r, f));
        return cells;
    };
    const QStringList expected = readAll(byKey, 0, rows, 1);
    QCOMPARE(expected.contains("M700"), !change.startsWith("drop"));
    inOrder.setReadInOrder(true);
    // A screen read first comes from the cache, and the pass steps over it.
    QCOMPARE(readAll(inOrder, 0, 20, 1), expected.mid(0, 20 * inOrder.fieldCount()));
    QCOMPARE(readAll(inOrder, 0, rows, 1), expected);
    const int windows = (rows + KeyedWindows::kWindowRows - 1) / KeyedWindows::kWindowRows;
    if (change.isEmpty())
        QCOMPARE(inOrder.keyedWindows()->inOrderReads(), windows);
    else if (change.startsWith("drop"))
        QCOMPARE(inOrder.keyedWindows()->inOrderReads(), 0);
    // At its end the pass holds no read: another connection writes at once.
    FixtureStore(path, false).exec("insert into Other values (1)");
    // Again from the start, then backwards: the same rows.
    QCOMPARE(readAll(inOrder, 0, rows, 1), expected);
    QCOMPARE(readAll(inOrder, rows - 1, -1, -1), readAll(byKey, rows - 1, -1, -1));
    inOrder.setReadInOrder(false);
    QVERIFY(!inOrder.keyedWindows()->readsInOrder());
    FixtureStore(path, false).exec("insert into Other values (2)");

    // A pass that takes some fields only leaves no window behind without the others.
    if (!change.isEmpty())
        return;
    SqlQuery some(&db);
    some.setSql(rowsSql + tail);
    some.setKeyedRows(keyedRows);
    some.setLoadedFields({"shown"});
    some.open();
    const int message = some.fieldIndex("Message");
    some.setReadInOrder(true);
    QCOMPARE(some.text(rows - 1, 0), byKey.text(rows - 1, 0));
    QVERIFY(some.isNull(rows - 1, message));
    some.setReadInOrder(false);
    QCOMPARE(some.text(rows - 1, message), byKey.text(rows - 1, message));
}

void TestSqlite::shortKeyedResultIsReadWhole_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("textBytes");
    QTest::addColumn<bool>("keyed");
    QTest::newRow("short") << 40 << 10 << false;
    QTest::newRow("at the limit") << 50 << 10 << false;
    QTest::newRow("one row more") << 51 << 10 << true;
    QTest::newRow("empty") << 0 << 0 << false;
    QTest::newRow("few rows, much text") << 3 << (7 << 20) << true;
}

// A keyed result short enough is read whole by its statement, a longer one
// by key; the rows are the same either way.
void TestSqlite::shortKeyedResultIsReadWhole()
{
    QFETCH(int, rows);
    QFETCH(int, textBytes);
    QFETCH(bool, keyed);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        fx.exec("create table T (MesLocalID integer primary key, CreateTime, Message)");
        fx.exec(QString("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        "insert into T select i, 1000 + i / 3, i || ':' || printf('%.*c', %2, 'x') from n")
                    .arg(rows)
                    .arg(textBytes));
        fx.exec(QString("delete from T where MesLocalID > %1").arg(rows));
    }
    const QString tail = " order by CreateTime desc, MesLocalID desc";
    const QString rowsSql = "select length(Message) as bytes, * from T";
    const KeyedRowsSpec keyedRows = KeyedRowsOfT(rowsSql, tail);
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery whole(&db), byKey(&db);
    for (SqlQuery *q : {&whole, &byKey}) {
        q->setSql(rowsSql + tail);
        q->setKeyedRows(keyedRows);
    }
    whole.setReadWholeUpTo(50);
    whole.open();
    byKey.open();
    QCOMPARE(whole.isKeyed(), keyed);
    QCOMPARE(whole.recordCount(), rows);
    QCOMPARE(whole.fieldNames(), byKey.fieldNames());
    for (int r = 0; r < rows; ++r)
        for (int f = 0; f < whole.fieldCount(); ++f)
            QCOMPARE(whole.text(r, f), byKey.text(r, f));
}

void TestSqlite::keyedRowsStartQuickly_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("workerOpens");
    QTest::addColumn<bool>("readAtOnce");
    QTest::newRow("pass on the worker") << 3000 << "i / 7 % 2" << true << false;
    QTest::newRow("worker cannot open the store") << 3000 << "i / 7 % 2" << false << false;
    QTest::newRow("shorter than a window") << 100 << "i / 7 % 2" << true << true;
    QTest::newRow("one run to the end") << 3000 << "1" << true << true;
    QTest::newRow("a run past the first window") << 3000 << "i > 200 and i < 700" << true << false;
    QTest::newRow("one run past the keys read first") << KeyedWindows::kSettleRows + 500 << "1" << true << false;
}

// A quick start reads the count and the first keys at once and the rest on
// a worker (or, when the worker cannot, on the connection itself): the rows,
// their count and which neighbours show alike are those of the whole result.
void TestSqlite::keyedRowsStartQuickly()
{
    QFETCH(int, rows);
    QFETCH(QString, flag);
    QFETCH(bool, workerOpens);
    QFETCH(bool, readAtOnce);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        fx.exec("create table T (MesLocalID integer primary key, CreateTime, Message, flag)");
        fx.exec(QString("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        "insert into T select i, 1000 + i / 3, 'm' || i, %2 from n")
                    .arg(rows)
                    .arg(flag));
    }
    KeyedRowsSpec keyedRows;
    keyedRows.keySql = "select MesLocalID, CreateTime, flag from T";
    keyedRows.rowsOfKeys = rowsOfKeysFrom("select * from T");
    keyedRows.fields = {"flag"};
    keyedRows.countSql = "select count(*) from T";
    keyedRows.worker.path = workerOpens ? path : dir.filePath("missing.sqlite");
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery whole(&db), quick(&db);
    whole.setSql("select * from T");
    whole.open();
    quick.setSql("select * from T");
    quick.setKeyedRows(keyedRows);
    quick.open();
    QVERIFY(quick.isKeyed());
    QCOMPARE(quick.recordCount(), rows);
    const KeyedWindows *windows = quick.keyedWindows();
    QCOMPARE(windows->keysRead(), readAtOnce);
    QVERIFY(windows->settledRows() >= std::min(rows, KeyedWindows::kWindowRows + 1));

    const int flagField = whole.fieldIndex("flag");
    const auto rowOf = [&](const SqlQuery &q, int r) {
        QStringList cells;
        for (int f = 0; f < q.fieldCount(); ++f)
            cells << q.text(r, f);
        cells << QString::number(r > 0 && q.sameValue(r - 1, r, flagField));
        return cells;
    };
    // The settled rows first, without waiting, then every row.
    const int settled = windows->settledRows();
    for (int r = 0; r < std::min(settled, KeyedWindows::kWindowRows); ++r)
        QCOMPARE(rowOf(quick, r), rowOf(whole, r));
    QCOMPARE(windows->keysRead(), readAtOnce);
    for (int r = 0; r < rows; ++r)
        if (rowOf(quick, r) != rowOf(whole, r))
            QFAIL(qPrintable(QString("row %1 differs from the whole result").arg(r)));
    // The last rows are read from the end without waiting; the pass is taken when it ends.
    QTRY_VERIFY(windows->keysRead());
    QCOMPARE(quick.findFirst(quick.fieldIndex("MesLocalID"), rows), rows - 1);
    // Nothing was written beside the store by the worker's read.
    QVERIFY(!QFile::exists(dir.filePath("missing.sqlite")));
}

void TestSqlite::currentRow()
{
    QTemporaryDir dir;
    FixtureStore fx(dir.filePath("MM.sqlite"));
    fx.exec("create table T (a)");
    fx.exec("insert into T values (10), (20)");
    fx.close();
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery q(&db);
    QCOMPARE(q.currentRow(), -1);
    q.setSql("select a from T order by a");
    q.open();
    QCOMPARE(q.currentRow(), 0);
    QCOMPARE(q.fieldByName("A").toLongLong(), 10);
    q.next();
    QCOMPARE(q.fieldByName("a").toLongLong(), 20);
    q.next();
    QVERIFY(q.eof());
    QVERIFY(q.fieldByName("a").isNull());
    q.setSql("select a from T where a > 100");
    q.open();
    QCOMPARE(q.currentRow(), -1);
    QVERIFY(q.eof());
}

void TestSqlite::resultGoesStale_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("current");
    QTest::newRow("nothing happened") << "none" << true;
    QTest::newRow("only read again") << "read" << true;
    QTest::newRow("another program adds a row") << "insert elsewhere" << false;
    QTest::newRow("another program adds a table") << "schema elsewhere" << false;
    QTest::newRow("this connection updates") << "update here" << false;
    QTest::newRow("this connection adds a column") << "alter here" << false;
    QTest::newRow("rows of another opening") << "other opening" << false;
}

// A result is current only while nothing in the store could make the same
// statement read different rows.
void TestSqlite::resultGoesStale()
{
    QFETCH(QString, change);
    QFETCH(bool, current);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        fx.exec("create table T (a)");
        fx.exec("insert into T values (1), (2)");
    }
    SqlConnection db;
    QVERIFY(db.open(path));
    SqlQuery q(&db), other(&db);
    q.setSql("select a from T");
    QVERIFY(!q.isCurrent());
    q.open();
    QVERIFY(q.isCurrent());

    if (change == "read") {
        other.setSql("select count(*) from T");
        other.open();
    } else if (change == "insert elsewhere") {
        FixtureStore(path).exec("insert into T values (3)");
    } else if (change == "schema elsewhere") {
        FixtureStore(path).exec("create table U (b)");
    } else if (change == "update here") {
        other.setSql("update T set a = 5 where a = 1");
        other.execute();
    } else if (change == "alter here") {
        db.exec("ALTER TABLE T ADD b INTEGER");
    } else if (change == "other opening") {
        // The same file, unchanged, through another opening: rows read by one
        // opening are never taken for another's.
        SqlConnection db2;
        QVERIFY(db2.open(path));
        SqlQuery q2(&db2);
        q.swapResult(q2);
        QVERIFY(q2.isOpen());
        QVERIFY(!q2.isCurrent());
        return;
    }
    QCOMPARE(q.isCurrent(), current);
    q.close();
    QVERIFY(!q.isCurrent());
}

void TestSqlite::swapResult()
{
    QTemporaryDir dir;
    {
        FixtureStore fx(dir.filePath("MM.sqlite"));
        fx.exec("create table T (a, b)");
        fx.exec("insert into T values (1, 'x'), (2, 'y'), (3, 'z')");
    }
    SqlConnection db;
    QVERIFY(db.open(dir.filePath("MM.sqlite")));
    SqlQuery shown(&db), kept(&db);
    shown.setSql("select a, b from T where a > ?");
    shown.setParams({1});
    shown.open();
    shown.setCurrentRow(1);
    QSignalSpy shownChanged(&shown, &SqlQuery::changed), keptChanged(&kept, &SqlQuery::changed);
    QSignalSpy shownRow(&shown, &SqlQuery::currentRowChanged);

    shown.swapResult(kept);
    QVERIFY(!shown.isOpen());
    QCOMPARE(shown.recordCount(), 0);
    QVERIFY(shown.sql().isEmpty());
    QVERIFY(kept.isOpen());
    QVERIFY(kept.isCurrent());
    QCOMPARE(kept.sql(), QString("select a, b from T where a > ?"));
    QCOMPARE(kept.params(), QVariantList{1});
    QCOMPARE(kept.recordCount(), 2);
    QCOMPARE(kept.currentRow(), 1);
    QCOMPARE(kept.textByName("B"), QString("z"));
    QCOMPARE(shownChanged.count(), 1);
    QCOMPARE(keptChanged.count(), 1);
    QCOMPARE(shownRow.count(), 1);
    QCOMPARE(shownRow.last().at(0).toInt(), -1);

    // Another statement on the first, then back: each holds its own rows.
    shown.setSql("select a, b from T");
    shown.open();
    shown.swapResult(kept);
    QCOMPARE(shown.recordCount(), 2);
    QCOMPARE(shown.text(0, 1), QString("y"));
    QCOMPARE(kept.recordCount(), 3);
    QCOMPARE(kept.text(2, 1), QString("z"));
    // Closing one leaves the other's rows alone.
    kept.close();
    QCOMPARE(shown.text(1, 1), QString("z"));
}


void TestSqlite::storeCannotActOnFiles_data()
{
    QTest::addColumn<QString>("sql");   // %1: a folder outside the store's
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("VACUUM INTO") << "VACUUM INTO '%1/copy.sqlite'" << "authoriz";
    QTest::newRow("VACUUM") << "VACUUM" << "authoriz";
    QTest::newRow("ATTACH") << "ATTACH '%1/other.sqlite' AS other" << "not authorized";
    QTest::newRow("ATTACH of an address") << "ATTACH 'file:%1/other.sqlite?mode=rwc' AS other" << "not authorized";
    QTest::newRow("PRAGMA write") << "PRAGMA user_version = 7" << "not authorized";
    QTest::newRow("PRAGMA journal mode") << "PRAGMA journal_mode = WAL" << "not authorized";
    QTest::newRow("PRAGMA writable_schema") << "PRAGMA writable_schema = ON" << "not authorized";
    QTest::newRow("PRAGMA wal_checkpoint") << "PRAGMA wal_checkpoint" << "not authorized";
    QTest::newRow("extension") << "SELECT load_extension('%1/evil.so')" << "not authorized";
    QTest::newRow("second statement") << "SELECT 1; VACUUM INTO '%1/copy.sqlite'" << "one SQL statement";
}

// Statements that would act on files refuse to run, on a connection that may write.
void TestSqlite::storeCannotActOnFiles()
{
    QFETCH(QString, sql);
    QFETCH(QString, errorPart);
    QTemporaryDir dir, outside;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        fx.addContact("wxid_a", QString("A"));
    }
    const QString before = DumpStore(path);
    SqlConnection db;
    QVERIFY(db.open(path));
    try {
        db.exec(sql.arg(outside.path()));
        QFAIL("the statement ran");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(errorPart), qPrintable(e.text()));
    }
    // The settings the program itself makes and the reads it needs still work.
    db.exec("PRAGMA temp_store=MEMORY");
    SqlStatement info(db, "PRAGMA main.table_info(Friend)");
    QVERIFY(info.step());
    db.close();
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(DumpStore(path), before);
    QCOMPARE(StoreValue(path, "PRAGMA user_version"), QVariant(qint64(0)));
}

// A file the program names is attached read-only, with nothing appearing beside it.
void TestSqlite::attachReadOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    const QString shard = dir.filePath("odd ?#% name.sqlite");
    {
        FixtureStore fx(path);
    }
    {
        FixtureStore fx(shard);
        fx.exec("create table T (a)");
        fx.exec("insert into T values (41)");
    }
    SqlConnection db;
    QVERIFY(db.open(path));
    db.attachReadOnly(shard, "shard");
    SqlStatement read(db, "select a + 1 from shard.T");
    QVERIFY(read.step());
    QCOMPARE(read.columnInt64(0), 41 + 1);
    try {
        db.exec("insert into shard.T values (1)");
        QFAIL("the attached file took a write");
    } catch (const AppError &) {
    }
    db.close();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"MM.sqlite", "odd ?#% name.sqlite"}));
    QCOMPARE(StoreValue(shard, "select count(*) from T"), QVariant(qint64(1)));
}

// A connection opened and set up on a worker's thread, then taken over by the
// one that the queries use: its TEMP objects come along, the queries of the
// connection it replaced are closed, and it still attaches only what it names.
void TestSqlite::connectionTakenOverOnAnotherThread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    const QString other = dir.filePath("other.sqlite");
    const QString shard = dir.filePath("message_1.sqlite");
    for (const QString &file : {path, other, shard}) {
        FixtureStore fx(file);
        fx.exec("create table T (a)");
        fx.exec("insert into T values (7)");
    }
    SqlConnection db;
    QVERIFY(db.open(other));
    SqlQuery before(&db);
    before.setSql("select a from T");
    before.open();
    QVERIFY(before.isOpen());

    SqlConnection assembled;
    // Stored last by the thread, loaded once it has ended: the edge a race
    // checker sees (it cannot see the one QThread::wait() makes).
    std::atomic<bool> ended{false};
    QThread *worker = QThread::create([&] {
        if (assembled.open(path, SqlConnection::ReadOnlyImmutable))
            assembled.exec("create temp view Doubled as select a * 2 as b from main.T");
        ended.store(true, std::memory_order_release);
    });
    worker->start();
    QVERIFY(worker->wait(30000));
    delete worker;
    QVERIFY(ended.load(std::memory_order_acquire));

    db.takeOver(assembled);
    QVERIFY(!assembled.isOpen());
    QVERIFY(db.isOpen());
    QCOMPARE(db.database(), path);
    // The connection replaced told its queries it went.
    QVERIFY(!before.isOpen());
    SqlStatement doubled(db, "select b from Doubled");
    QVERIFY(doubled.step());
    QCOMPARE(doubled.columnInt64(0), 14);
    // Attaching asks the taker, which lets in what it names and nothing else.
    db.attachReadOnly(shard, "message_1");
    SqlStatement sum(db, "select (select a from main.T) + (select a from message_1.T)");
    QVERIFY(sum.step());
    QCOMPARE(sum.columnInt64(0), 14);
    try {
        db.exec(QString("ATTACH '%1' AS unnamed").arg(other));
        QFAIL("a file nobody named was attached");
    } catch (const AppError &) {
    }
}

void TestSqlite::aFileCutShortWhileReadIsNoCrash_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("read-only") << int(SqlConnection::ReadOnly);
    QTest::newRow("read-only, unchanging") << int(SqlConnection::ReadOnlyImmutable);
}

// Another program may cut the store short while a long read is under way (a
// sync client, a copy started again). A file mapped into memory would then end
// the program with SIGBUS at the first page past the new end; read through
// calls, the read ends with the engine's error, or with the rows it still has.
void TestSqlite::aFileCutShortWhileReadIsNoCrash()
{
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        fx.exec("create table T (a, b)");
        fx.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                "INSERT INTO T SELECT i, hex(randomblob(100)) FROM n");
    }
    SqlConnection db;
    QVERIFY(db.open(path, SqlConnection::OpenMode(mode)));
    SqlStatement rows(db, "select a, b from T");
    QVERIFY(rows.step());
    QVERIFY(QFile::resize(path, 8192));
    int read = 1;
    try {
        while (rows.step())
            ++read;
    } catch (const AppError &) {
    }
    QVERIFY(read < 20000);
}

// A table that is not there, a damaged one and a wrong statement each fail
// with the engine's own codes, so callers can tell them apart.
void TestSqlite::errorsKeepTheirCause()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sqlite");
    {
        FixtureStore fx(path);
        fx.addMessage("wxid_a", 1000, QString("hello"), 1, 0);
    }
    QVERIFY(DamageStorePage(path, "Chat_" + Md5Lower("wxid_a")));
    SqlConnection db;
    QVERIFY(db.open(path));
    const auto failure = [&](const QString &sql) {
        try {
            SqlStatement st(db, sql);
            while (st.step()) {
            }
        } catch (const AppError &e) {
            return e;
        }
        return AppError(QString());
    };
    const AppError missing = failure("select * from Chat_none");
    QCOMPARE(missing.code(), 1);   // SQLITE_ERROR
    QVERIFY(missing.isMissingTable());
    const AppError damaged = failure("select * from Chat_" + Md5Lower("wxid_a"));
    QCOMPARE(damaged.code(), 11);   // SQLITE_CORRUPT
    QVERIFY(!damaged.isMissingTable());
    QVERIFY(damaged.text().contains("malformed"));
    const AppError column = failure("select NoSuchColumn from Friend");
    QCOMPARE(column.code(), 1);
    QVERIFY(!column.isMissingTable());
    QCOMPARE(AppError("the program's own").code(), 0);
}

// Another program writing the store holds it locked for a moment: a read waits
// for the lock instead of failing at once.
void TestSqlite::lockedStoreIsWaitedFor()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sqlite");
    {
        FixtureStore fx(path);
        fx.addContact("wxid_a", QString("A"));
    }
    std::atomic<bool> locked = false;
    std::atomic<bool> committed = false;
    QThread *writer = QThread::create([&] {
        SqlConnection db;
        if (!db.open(path))
            return;
        db.exec("BEGIN EXCLUSIVE");
        db.exec("update Friend set NickName='B'");
        locked = true;
        QThread::msleep(300);
        db.exec("COMMIT");
        committed = true;
    });
    writer->start();
    QTRY_VERIFY(locked);
    SqlConnection reader;
    // Opening reads the schema, which waits for the lock as every read does.
    const bool opened = reader.open(path);
    QVERIFY2(opened, qPrintable(reader.errorText()));
    QVERIFY(writer->wait(10000));
    delete writer;
    QVERIFY(committed);
    SqlStatement st(reader, "select NickName from Friend");
    QVERIFY(st.step());
    QCOMPARE(st.columnText(0), QString("B"));
}

QTEST_GUILESS_MAIN(TestSqlite)
#include "tst_sqlite.moc"
