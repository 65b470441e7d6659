/*
 * Checks the message store's SQL helpers against a SQLite file built by FixtureStore. The helpers
 * covered are table lookup, reading one text value, the extra columns a conversation query adds,
 * the exact statements built from the code table, the contact list's names and order, and a
 * filtered conversation's order when local clocks go back. init makes a fresh temporary folder,
 * fixture, connection and query for each test, and cleanup frees them. Each test fills the
 * fixture, closes it, and only then opens the same file on m_db for m_q to read.
 */
#include "core/conversation.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "support/exportfixture.h"

#include <QtTest>

class TestMessageStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void existsTable_data();
    void existsTable();
    void existsTableOnClosedStore();
    void qdbstr_data();
    void qdbstr();
    void conversationLabels_data();
    void conversationLabels();
    void conversationTextsFromTheTable();
    void contactListNamesAndOrder();
    void searchOrderAcrossClockChange_data();
    void searchOrderAcrossClockChange();

private:
    QTemporaryDir *m_dir = nullptr;
    FixtureStore *m_fx = nullptr;
    SqlConnection *m_db = nullptr;
    SqlQuery *m_q = nullptr;
};

// Runs before every test function and every data row, so each one starts with an empty temporary
// folder and a new fixture file at DB/MM.sqlite.
void TestMessageStore::init()
{
    m_dir = new QTemporaryDir;
    m_fx = new FixtureStore(m_dir->filePath("DB/MM.sqlite"));
    m_db = new SqlConnection;
    m_q = new SqlQuery(m_db);
}

void TestMessageStore::cleanup()
{
    // Frees in reverse order of creation: the query goes before the connection it was made on, and
    // the fixture goes before the folder that holds its file.
    delete m_q;
    delete m_db;
    delete m_fx;
    delete m_dir;
}

// The lookup matches only tables, and only by the exact name with case included. An index name, a
// name with quote text appended and even the Odd'Name table made in existsTable are all reported
// missing.
void TestMessageStore::existsTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("Friend") << "Friend" << true;
    QTest::newRow("other case") << "friend" << false;
    QTest::newRow("missing") << "Chat_0123" << false;
    QTest::newRow("apostrophe") << "Friend' or '1'='1" << false;
    QTest::newRow("table with apostrophe") << "Odd'Name" << false;
    QTest::newRow("index is no table") << "IdxFriend" << false;
}

void TestMessageStore::existsTable()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    // Adds a table whose name holds an apostrophe and an index on Friend, so the rows can tell a
    // real table from these look-alikes.
    m_fx->exec("create table \"Odd'Name\" (a)");
    m_fx->exec("create index IdxFriend on Friend (NickName)");
    // The fixture is closed before m_db opens the same file, so the connection under test is the
    // only one open on it.
    m_fx->close();
    QVERIFY(m_db->open(m_dir->filePath("DB/MM.sqlite")));
    QCOMPARE(tableExists(*m_q, name), exists);
}

// m_db is never opened here, so both helpers must give their empty answer, false and an empty
// string, instead of failing.
void TestMessageStore::existsTableOnClosedStore()
{
    QCOMPARE(tableExists(*m_q, "Friend"), false);
    QCOMPARE(queryText(*m_q, "select 'x' as AA"), QString());
}

// queryText gives the AA column as text, and the number row shows the name matches in any case
// (aa). No row, NULL, a failing statement and a missing AA column all give an empty string.
void TestMessageStore::qdbstr_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("result");
    QTest::newRow("value") << "select NickName as AA from Friend" << "张三";
    QTest::newRow("number") << "select 42 as aa" << "42";
    QTest::newRow("no row") << "select NickName as AA from Friend where 0" << "";
    QTest::newRow("NULL") << "select NULL as AA" << "";
    QTest::newRow("fails") << "select nonsense from nowhere" << "";
    QTest::newRow("no AA column") << "select 1 as BB" << "";
}

void TestMessageStore::qdbstr()
{
    QFETCH(QString, sql);
    QFETCH(QString, result);
    // The contact's nickname is the value that the value row reads back from Friend.
    m_fx->addContact("wxid_a", QString("张三"));
    m_fx->close();
    QVERIFY(m_db->open(m_dir->filePath("DB/MM.sqlite")));
    QCOMPARE(queryText(*m_q, sql), result);
}

// Each row pairs a type code and a Des value with the expected label (type0), shown content (mes0)
// and direction (des0). Type 49 has no label, and Des 2 has no direction.
void TestMessageStore::conversationLabels_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("des");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("direction");
    QTest::newRow("text") << 1 << 0 << "你好" << "文字" << "你好" << "我";
    QTest::newRow("picture") << 3 << 1 << "<img/>" << "图片" << "@双击打开图片" << "对方";
    QTest::newRow("voice") << 34 << 1 << "v" << "语音" << "@语音文件" << "对方";
    QTest::newRow("mail") << 35 << 0 << "mail" << "邮件" << "mail" << "我";
    QTest::newRow("system") << 40 << 0 << "sys" << "系统" << "sys" << "我";
    QTest::newRow("emoji") << 47 << 1 << "e" << "Emoji" << "@Emoji" << "对方";
    QTest::newRow("video") << 50 << 0 << "v" << "视频" << "@视频通话" << "我";
    QTest::newRow("notice") << 10000 << 1 << "撤回了一条消息" << "提示" << "@撤回了一条消息" << "对方";
    QTest::newRow("xml, no label") << 49 << 1 << "<msg/>" << "" << "<msg/>" << "对方";
    QTest::newRow("other direction") << 1 << 2 << "x" << "文字" << "x" << "";
}

// The engine's labels (the conversation query) and the program's own agree.
void TestMessageStore::conversationLabels()
{
    QFETCH(int, type);
    QFETCH(int, des);
    QFETCH(QString, message);
    QFETCH(QString, label);
    QFETCH(QString, content);
    QFETCH(QString, direction);
    // 1352000000 seconds is 2012-11-04 03:33:20 UTC, the time0 text expected below, and 77 is read
    // back as MesSvrID.
    m_fx->addMessage("wxid_a", 1352000000, message, type, des, 77);
    m_fx->close();
    QVERIFY(m_db->open(m_dir->filePath("DB/MM.sqlite")));
    m_q->setSql(WholeConversation(Md5Lower("wxid_a")).sql);
    m_q->open();
    QCOMPARE(m_q->recordCount(), 1);
    QCOMPARE(m_q->textByName("type0"), label);
    QCOMPARE(m_q->textByName("mes0"), content);
    QCOMPARE(m_q->textByName("des0"), direction);
    // type0 must be SQL NULL, not an empty string, exactly when no label is expected, as for type
    // 49.
    QCOMPARE(m_q->fieldByName("type0").isNull(), label.isEmpty());
    QCOMPARE(m_q->textByName("time0"), QString("2012-11-04 03:33:20"));
    QCOMPARE(m_q->fieldByName("MesSvrID").toLongLong(), 77);
    QCOMPARE(m_q->textByName("Message"), message);
    // The program's own functions must give the same texts as the SQL case expressions, so a code
    // added on only one side fails here.
    QCOMPARE(MessageTypeLabel(type), label);
    QCOMPARE(MessageContent(type, message), content);
    QCOMPARE(DirectionLabel(des), direction);
}

// The statements made from the one table of codes keep the store's texts
// exactly, character for character.
void TestMessageStore::conversationTextsFromTheTable()
{
    // The expected SQL is spelled out in full, so any change to the order of the when branches,
    // the spacing or the column list breaks the comparison.
    const QString types = "(case type when 47 then 'Emoji' when 40 then '系统' when 3 then '图片' when 1 then '文字' "
                          "when 35 then '邮件' when 34 then '语音' when 50 then '视频' when 10000 then '提示' end) as type0";
    const QString directions = "(case Des when 0 then '我' when 1 then '对方' end) as des0";
    const QString hash = Md5Lower("wxid_a");
    // In the Shown columns, mes0 swaps media types for a placeholder, prefixes notices (10000)
    // with @ and keeps other text. The label, direction and local time come next, then every
    // stored column.
    QCOMPARE(SelectConversation(ConversationColumns::Shown, hash, {}, ConversationOrder::Stored).sql,
             "select (case type when 3 then '@双击打开图片' when 34 then '@语音文件' when 47 then '@Emoji' "
             "when 50 then '@视频通话' when 10000 then '@'||message else message end) as mes0,"
                 + types + "," + directions + ",datetime(CreateTime,'unixepoch','localtime') as time0,* from Chat_"
                 + hash);
    // The Keys columns carry only the local id, time, label, direction and server id, with no
    // message text.
    QCOMPARE(SelectConversation(ConversationColumns::Keys, hash, {}, ConversationOrder::Stored).sql,
             "select MesLocalID,CreateTime," + types + "," + directions + ",MesSvrID from Chat_" + hash);
}

void TestMessageStore::contactListNamesAndOrder()
{
    // Adds the last-chat time column that the contact list sorts by; contacts given no value keep
    // NULL there.
    m_fx->exec("ALTER TABLE 'Friend' ADD 'Last0ChatT' INTEGER");
    // Remarks are given as a real one, empty, only spaces and NULL, and only the real remark
    // replaces the nickname in NickName0, as the expected names show.
    m_fx->addContact("wxid_remark", QString("Nick1"), QString("备注"));
    m_fx->addContact("wxid_blank", QString("Nick2"), QString(""));
    m_fx->addContact("wxid_spaces", QString("Nick3"), QString("   "));
    m_fx->addContact("wxid_null", QString("Nick4"), QVariant());
    m_fx->addContact("wxid_noext", QString("Nick5"), QVariant(), 0, QVariant(), false);
    m_fx->addContact("wxid_tie", QString("Nick6"));
    // Times of 100, 200 and 300 seconds show as 00:01:40, 00:03:20 and 00:05:00 on 1970-01-01, and
    // two contacts share 300 to make a tie.
    m_fx->exec("update Friend set Last0ChatT = 100 where UsrName = 'wxid_remark'");
    m_fx->exec("update Friend set Last0ChatT = 300 where UsrName in ('wxid_blank', 'wxid_tie')");
    m_fx->exec("update Friend set Last0ChatT = 200 where UsrName = 'wxid_noext'");
    m_fx->close();
    QVERIFY(m_db->open(m_dir->filePath("DB/MM.sqlite")));
    m_q->setSql(StoreSql::ContactList());
    m_q->open();
    QCOMPARE(m_q->recordCount(), 6);
    QStringList names, times, users;
    for (int r = 0; r < 6; ++r) {
        names << m_q->text(r, m_q->fieldIndex("NickName0"));
        times << m_q->text(r, m_q->fieldIndex("ltime0"));
        users << m_q->text(r, m_q->fieldIndex("UsrName"));
    }
    // Ties both appear, in the engine's order; NULL times come last.
    QCOMPARE(QSet<QString>(names.begin(), names.begin() + 2), QSet<QString>({"Nick2", "Nick6"}));
    // After the tie come 200 (Nick5) and 100 (the remark), so the list runs newest first.
    QCOMPARE(names.mid(2, 2), QStringList({"Nick5", "备注"}));
    QCOMPARE(QSet<QString>(names.begin() + 4, names.end()), QSet<QString>({"Nick3", "Nick4"}));
    QCOMPARE(times.mid(0, 4), QStringList({"1970-01-01 00:05:00", "1970-01-01 00:05:00", "1970-01-01 00:03:20",
                                           "1970-01-01 00:01:40"}));
    // A contact with no time gets the placeholder text in ltime0 rather than an empty value.
    QCOMPARE(times.mid(4), QStringList({"文件没有记录！", "文件没有记录！"}));
    // A contact without a Friend_Ext row keeps its user name.
    QCOMPARE(users[2], QString("wxid_noext"));
}

void TestMessageStore::searchOrderAcrossClockChange_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::newRow("oldest first") << false;
    QTest::newRow("newest first") << true;
}

// New York's clocks went back from 02:00 to 01:00 on 2012-11-04: a message
// sent at 01:40 (EDT) comes before one sent at 01:10 (EST) half an hour later.
// Two messages of one second keep the order they were stored in.
void TestMessageStore::searchOrderAcrossClockChange()
{
    // TZ is switched and tzset makes the C library reread it, so SQLite's localtime conversion
    // uses New York. The scope guard restores the old zone even when a failed check returns early.
    QFETCH(bool, reversed);
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    const auto restore = qScopeGuard([&] {
        qputenv("TZ", zone);
        tzset();
    });
    const qint64 edt0140 = 1352007600;   // 2012-11-04 05:40 UTC
    const qint64 est0110 = 1352009400;   // 2012-11-04 06:10 UTC
    // Messages are stored as b, a, c: a has the earlier time though it is stored second, and b and
    // c share one second.
    m_fx->addMessage("wxid_a", est0110, QString("b"), 1, 0, 2);
    m_fx->addMessage("wxid_a", edt0140, QString("a"), 1, 0, 1);
    m_fx->addMessage("wxid_a", est0110, QString("c"), 1, 0, 3);
    m_fx->close();
    QVERIFY(m_db->open(m_dir->filePath("DB/MM.sqlite")));
    ConversationFilter filter;
    filter.newestFirst = reversed;
    // Only newestFirst is set on the filter, and the statement's parameters must be bound along
    // with its text.
    const ConversationStatement st = FilteredConversation(Md5Lower("wxid_a"), filter);
    m_q->setSql(st.sql);
    m_q->setParams(st.params);
    m_q->open();
    QStringList order, shown;
    for (int r = 0; r < m_q->recordCount(); ++r) {
        order << m_q->text(r, m_q->fieldIndex("Message"));
        shown << m_q->text(r, m_q->fieldIndex("time0"));
    }
    QStringList expected{"a", "b", "c"};
    QStringList times{"2012-11-04 01:40:00", "2012-11-04 01:10:00", "2012-11-04 01:10:00"};
    // Newest first reverses the whole list, the tie of b and c included, so c comes before b.
    if (reversed) {
        std::reverse(expected.begin(), expected.end());
        std::reverse(times.begin(), times.end());
    }
    // Sorting by the shown text would put 01:10 before 01:40, but the expected order follows the
    // stored seconds, which are 1800 apart.
    QCOMPARE(order, expected);
    QCOMPARE(shown, times);
}

QTEST_GUILESS_MAIN(TestMessageStore)
#include "tst_messagestore.moc"
