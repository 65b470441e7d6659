#include "core/apperror.h"
#include "core/conversation.h"
#include "core/conversationfilter.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "support/exportfixture.h"

#include <QtTest>

Q_DECLARE_METATYPE(ConversationFilter)

class TestConversationFilter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void filteredRows_data();
    void filteredRows();
    void storedOrderWithoutFilter();
    void sameRowsAsTheStripsStatement_data();
    void sameRowsAsTheStripsStatement();
    void keyPassFollowsRows_data();
    void keyPassFollowsRows();
    void refusesTableNamesNotOfTheApp_data();
    void refusesTableNamesNotOfTheApp();

private:
    // Every value of every row a statement gives, row by row.
    QList<QVariantList> allRows(const QString &sql, const QVariantList &params);
    // The MesSvrID of every row a statement gives, in its order.
    QList<qint64> serverIds(const ConversationSelect &st, const QString &idColumn = QStringLiteral("MesSvrID"));

    QTemporaryDir m_dir;
    SqlConnection m_db;
    QString m_hash;
};

void TestConversationFilter::initTestCase()
{
    const QString path = m_dir.filePath("DB/MM.sqlite");
    {
        FixtureStore fx(path);
        fx.addContact("wxid_a", "阿");
        // Stored out of time order, so the time order and the table's own differ.
        fx.addMessage("wxid_a", 100, QString("hello 'you'"), MessageType::Text, Direction::Sent, 1);
        fx.addMessage("wxid_a", 200, QString("50% off"), MessageType::Text, Direction::Received, 2);
        fx.addMessage("wxid_a", 300, QString("[pic]"), MessageType::Picture, Direction::Received, 3);
        fx.addMessage("wxid_a", 400, QString("[voice]"), MessageType::Voice, Direction::Sent, 4);
        fx.addMessage("wxid_a", 50, QString("a_b hello"), MessageType::Text, Direction::Received, 5);
        // 1970-01-02 00:00:10 in UTC, the zone the tests run in.
        fx.addMessage("wxid_a", 86400 + 10, QString("next day hello"), MessageType::Text, Direction::Sent, 6);
        // An app message whose XML holds the word: a keyword looks in text messages only.
        fx.addMessage("wxid_a", 150, QString("<msg>hello</msg>"), 49, Direction::Received, 7);
        // The same second as message 1, stored later: it comes after it.
        fx.addMessage("wxid_a", 100, QString("same second"), MessageType::Text, Direction::Received, 8);
        fx.close();
    }
    QVERIFY(m_db.open(path, SqlConnection::ReadOnly));
    m_hash = Md5Lower("wxid_a");
}

QList<qint64> TestConversationFilter::serverIds(const ConversationSelect &st, const QString &idColumn)
{
    SqlStatement q(m_db, st.sql);
    q.bindAll(st.params);
    int column = -1;
    for (int c = 0; c < q.columnCount() && column < 0; ++c)
        if (q.columnName(c).compare(idColumn, Qt::CaseInsensitive) == 0)
            column = c;
    if (column < 0)
        qFatal("no column %s", qPrintable(idColumn));
    QList<qint64> ids;
    while (q.step())
        ids << q.columnInt64(column);
    return ids;
}

QList<QVariantList> TestConversationFilter::allRows(const QString &sql, const QVariantList &params)
{
    SqlStatement q(m_db, sql);
    q.bindAll(params);
    QList<QVariantList> rows;
    while (q.step()) {
        QVariantList row;
        for (int c = 0; c < q.columnCount(); ++c)
            row << q.columnValue(c);
        rows << row;
    }
    return rows;
}

void TestConversationFilter::sameRowsAsTheStripsStatement_data()
{
    QTest::addColumn<ConversationFilter>("filter");
    QTest::addColumn<QString>("conditions");
    // The search strip's statement as it was written out by hand, condition
    // by condition, for every choice of its controls.
    const QStringList directions{" 1=1", " des=1", " des=0"};
    const QStringList kinds{" 1=1", " type=1 ", " type=3", " type=34"};
    for (int d = 0; d < 3; ++d) {
        for (int k = 0; k < 4; ++k) {
            for (const QString &keyword : {QString(), QString("hello"), QString("'")}) {
                for (const bool reversed : {false, true}) {
                    ConversationFilter f;
                    f.direction = MessageDirection(d);
                    f.kind = MessageKind(k);
                    f.keyword = keyword;
                    f.newestFirst = reversed;
                    const bool withKeyword = !keyword.isEmpty() && k != 2 && k != 3;
                    const QString type = k == 0 && withKeyword ? QString(" type=1") : kinds[k];
                    const QString order = reversed ? " order by CreateTime desc, MesLocalID desc"
                                                   : " order by CreateTime asc, MesLocalID asc";
                    const QString conditions = withKeyword
                                                   ? " where message like '%' || ? || '%' and" + directions[d] + " and " + type + order
                                                   : " where " + directions[d] + " and " + type + order;
                    QTest::addRow("direction %d kind %d keyword '%s'%s", d, k, qPrintable(keyword),
                                  reversed ? " newest first" : "")
                        << f << conditions;
                }
            }
        }
    }
}

// The filter gives what the strip's statement gave: the same rows in the
// same order with the same texts.
void TestConversationFilter::sameRowsAsTheStripsStatement()
{
    QFETCH(ConversationFilter, filter);
    QFETCH(QString, conditions);
    const ConversationStatement st = FilteredConversation(m_hash, filter);
    const QVariantList params = filter.hasKeyword() ? QVariantList{filter.keyword} : QVariantList{};
    const QList<QVariantList> expected = allRows(WholeConversation(m_hash).sql + conditions, params);
    QCOMPARE(allRows(st.sql, st.params), expected);
}

void TestConversationFilter::filteredRows_data()
{
    QTest::addColumn<ConversationFilter>("filter");
    QTest::addColumn<QList<qint64>>("ids");
    const auto with = [](auto change) {
        ConversationFilter f;
        change(f);
        return f;
    };
    const QList<qint64> byTime{5, 1, 8, 7, 2, 3, 4, 6};
    QTest::newRow("nothing left out") << ConversationFilter() << byTime;
    QList<qint64> newest = byTime;
    std::reverse(newest.begin(), newest.end());
    QTest::newRow("newest first") << with([](auto &f) { f.newestFirst = true; }) << newest;
    QTest::newRow("keyword: text messages only") << with([](auto &f) { f.keyword = "hello"; }) << QList<qint64>{5, 1, 6};
    QTest::newRow("keyword with apostrophes") << with([](auto &f) { f.keyword = "'you'"; }) << QList<qint64>{1};
    QTest::newRow("keyword: % any run") << with([](auto &f) { f.keyword = "%"; }) << QList<qint64>{5, 1, 8, 2, 6};
    QTest::newRow("keyword: _ any one") << with([](auto &f) { f.keyword = "l_o"; }) << QList<qint64>{5, 1, 6};
    QTest::newRow("keyword: upper case ASCII") << with([](auto &f) { f.keyword = "HELLO"; }) << QList<qint64>{5, 1, 6};
    QTest::newRow("blank keyword is none") << with([](auto &f) { f.keyword = " \t "; }) << byTime;
    QTest::newRow("received") << with([](auto &f) { f.direction = MessageDirection::Received; })
                              << QList<qint64>{5, 8, 7, 2, 3};
    QTest::newRow("sent") << with([](auto &f) { f.direction = MessageDirection::Sent; }) << QList<qint64>{1, 4, 6};
    QTest::newRow("text") << with([](auto &f) { f.kind = MessageKind::Text; }) << QList<qint64>{5, 1, 8, 2, 6};
    QTest::newRow("picture ignores the keyword") << with([](auto &f) {
        f.kind = MessageKind::Picture;
        f.keyword = "nowhere";
    }) << QList<qint64>{3};
    QTest::newRow("voice") << with([](auto &f) { f.kind = MessageKind::Voice; }) << QList<qint64>{4};
    QTest::newRow("received text with keyword, newest first") << with([](auto &f) {
        f.direction = MessageDirection::Received;
        f.kind = MessageKind::Text;
        f.keyword = "o";
        f.newestFirst = true;
    }) << QList<qint64>{2, 8, 5};
    QTest::newRow("since a day") << with([](auto &f) { f.since = QDate(1970, 1, 2); }) << QList<qint64>{6};
    QTest::newRow("until a day, inclusive") << with([](auto &f) { f.until = QDate(1970, 1, 1); })
                                            << QList<qint64>{5, 1, 8, 7, 2, 3, 4};
    QTest::newRow("one day with keyword") << with([](auto &f) {
        f.keyword = "hello";
        f.since = QDate(1970, 1, 2);
        f.until = QDate(1970, 1, 2);
    }) << QList<qint64>{6};
}

// The rows each filter lets through, in time order, with every value the
// user gave bound rather than written into the text.
void TestConversationFilter::filteredRows()
{
    QFETCH(ConversationFilter, filter);
    QFETCH(QList<qint64>, ids);
    const ConversationStatement st = FilteredConversation(m_hash, filter);
    QCOMPARE(serverIds({st.sql, st.params}), ids);
    if (filter.hasKeyword())
        QCOMPARE(st.params.value(0).toString(), filter.keyword);
    // The search over every conversation lets the same messages through.
    QList<qint64> hits = serverIds(SelectConversation(ConversationColumns::Hits, m_hash, filter, ConversationOrder::ByTime),
                                   QStringLiteral("MesLocalID"));
    QCOMPARE(hits.size(), ids.size());
}

void TestConversationFilter::storedOrderWithoutFilter()
{
    const ConversationStatement whole = WholeConversation(m_hash);
    QCOMPARE(serverIds({whole.sql, whole.params}), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Whether a filter leaves anything out, as the count label and the window's way back tell it.
    ConversationFilter f;
    QVERIFY(!f.isFiltered());
    f.newestFirst = true;
    QVERIFY(!f.isFiltered());
    f.keyword = "  ";
    QVERIFY(!f.isFiltered());
    f.kind = MessageKind::Picture;
    f.keyword = "x";
    QVERIFY(f.isFiltered());
    QVERIFY(f.effectiveKeyword().isEmpty());
    QVERIFY(!f.hasKeyword());
}

void TestConversationFilter::keyPassFollowsRows_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<ConversationFilter>("filter");
    ConversationFilter f;
    QTest::newRow("whole") << true << f;
    f.keyword = "hello";
    f.newestFirst = true;
    QTest::newRow("keyword, newest first") << false << f;
    f = ConversationFilter();
    f.direction = MessageDirection::Received;
    QTest::newRow("received") << false << f;
}

// The grid reads its rows by key: the key pass must give the very rows of
// the statement, in its order, and the rows statement must name every row.
void TestConversationFilter::keyPassFollowsRows()
{
    QFETCH(bool, whole);
    QFETCH(ConversationFilter, filter);
    const ConversationStatement st = whole ? WholeConversation(m_hash) : FilteredConversation(m_hash, filter);
    const QList<qint64> rows = serverIds({st.sql, st.params}, QStringLiteral("MesLocalID"));
    QVERIFY(!rows.isEmpty());
    QCOMPARE(serverIds({st.keyed.keySql, st.keyed.keyParams}, QStringLiteral("MesLocalID")), rows);
    // Read by key, in any order: the very rows of the keys, and no other.
    QVariantList keys;
    for (const qint64 id : rows)
        keys << id;
    QList<qint64> byKey = serverIds({st.keyed.rowsOfKeys(int(keys.size())), keys}, QStringLiteral("MesLocalID"));
    QList<qint64> expected = rows;
    std::sort(byKey.begin(), byKey.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(byKey, expected);
}

void TestConversationFilter::refusesTableNamesNotOfTheApp_data()
{
    QTest::addColumn<QString>("hash");
    QTest::newRow("empty") << QString();
    QTest::newRow("upper case") << Md5Lower("wxid_a").toUpper();
    QTest::newRow("one digit short") << Md5Lower("wxid_a").left(31);
    QTest::newRow("statement after it") << Md5Lower("wxid_a") + "; drop table Friend";
    QTest::newRow("not hexadecimal") << QString(32, u'g');
}

// A name that no table of the app can have never reaches the text, and is
// told as a table that is not there, so the window shows an empty conversation.
void TestConversationFilter::refusesTableNamesNotOfTheApp()
{
    QFETCH(QString, hash);
    for (const auto columns : {ConversationColumns::Shown, ConversationColumns::Keys, ConversationColumns::Hits,
                               ConversationColumns::Count}) {
        try {
            SelectConversation(columns, hash, ConversationFilter(), ConversationOrder::Stored);
            QFAIL("no error raised");
        } catch (const AppError &e) {
            QVERIFY2(e.isMissingTable(), qPrintable(e.text()));
        }
    }
    QVERIFY_THROWS_EXCEPTION(AppError, WholeConversation(hash));
    QVERIFY_THROWS_EXCEPTION(AppError, SelectConversationRowsOfKeys(hash, 1));
    QVERIFY_THROWS_EXCEPTION(AppError, SelectNewestTime({QStringLiteral("main"), hash}));
    QVERIFY(!IsUserHash(hash));
}

QTEST_GUILESS_MAIN(TestConversationFilter)
#include "tst_conversationfilter.moc"
