// The hits of the search over every conversation: their time text in the
// local time zone, and their order however the batches arrive.
#include "core/apperror.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/searchall.h"
#include "core/sqlite.h"
#include "support/exportfixture.h"

#include <QDateTime>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>

namespace {

void UseTimeZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

SearchHit Hit(qint64 time, qint32 conversation, qint64 localId)
{
    SearchHit h{};
    h.time = time;
    h.conversation = conversation;
    h.localId = localId;
    return h;
}

QStringList Contents(const SearchHits &hits)
{
    QStringList contents;
    for (int i = 0; i < hits.size(); ++i)
        contents << hits.content(i);
    return contents;
}

// A store of one-to-one and group conversations whose hits tie in time
// across conversations, and the conversations searched: two of them name a
// table the store does not have, so their reading fails.
QList<SearchedConversation> WriteMixedStore(const QString &path, QSet<QString> *tables)
{
    QList<SearchedConversation> conversations;
    {
        FixtureStore fx(path);
        fx.addContact(QStringLiteral("wxid_member"), QStringLiteral("成员"));
        for (int n = 0; n < 14; ++n) {
            const bool group = n % 3 == 0;
            const QString user = group ? QStringLiteral("%1@chatroom").arg(1000 + n) : QStringLiteral("wxid_c%1").arg(n);
            fx.addContact(user, QStringLiteral("会话%1").arg(n));
            conversations.append({QStringLiteral("会话%1").arg(n), user});
            if (n == 4 || n == 9)
                continue;   // listed with a table that is not there
            for (int m = 0; m < 5; ++m) {
                const QString text = group ? QStringLiteral("wxid_member:\n你好 %1").arg(m) : QStringLiteral("你好 %1").arg(m);
                fx.addMessage(user, 1000 + m * 10 + (n % 2), text, 1, group ? 1 : m % 2);
                fx.addMessage(user, 1001 + m * 10, QStringLiteral("再见"), 1, 0);
            }
        }
    }
    SqlConnection db;
    if (db.open(path, SqlConnection::ReadOnly))
        *tables = StoreTableNames(db);
    tables->insert(ChatTableName(Md5Lower(conversations.at(4).user)));
    tables->insert(ChatTableName(Md5Lower(conversations.at(9).user)));
    return conversations;
}

// Every field of every hit, one line each.
QStringList HitLines(const SearchHits &hits)
{
    QStringList lines;
    for (int i = 0; i < hits.size(); ++i) {
        const SearchHit &h = hits.at(i);
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(h.time)
                     .arg(h.localId)
                     .arg(h.conversation)
                     .arg(h.type)
                     .arg(int(h.des))
                     .arg(h.markStart)
                     .arg(h.markLength)
                     .arg(hits.content(i), hits.member(i));
    }
    return lines;
}

// The outcome, hits and progress of one search.
struct SearchRun
{
    SearchAllOutcome outcome;
    SearchHits hits;
    QList<int> progress;
    bool batchesInOrder = true;
};

SearchRun RunSearch(SqlConnection &db, const QList<SearchedConversation> &conversations, const QSet<QString> &tables,
                    SearchAllHooks hooks)
{
    SearchRun run;
    SearchAllRequest request;
    request.filter.keyword = QStringLiteral("你好");
    hooks.batch = [&run](SearchHits &&batch) {
        for (int i = 1; i < batch.size(); ++i)
            run.batchesInOrder = run.batchesInOrder && !SearchHits::before(batch.at(i), batch.at(i - 1));
        run.hits.append(std::move(batch));
    };
    hooks.progress = [&run](int done, int) { run.progress << done; };
    run.outcome = SearchAllConversations(db, conversations, tables, request, hooks);
    run.hits.sort();
    return run;
}

// Counts the tables each thread reads. When told to, it holds the first
// thread's tables until the second thread has taken one (for ten seconds at
// most), so that both threads read some; onSecond runs when it takes one.
class TableThreads
{
public:
    TableThreads(QThread *first, bool holdFirst, std::function<void()> onSecond = {})
        : m_first(first), m_holdFirst(holdFirst), m_onSecond(std::move(onSecond))
    {
    }
    void beforeTable()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (QThread::currentThread() == m_first) {
            ++m_firstTables;
            if (m_holdFirst)
                m_secondTook.wait_for(lock, std::chrono::seconds(10), [this] { return m_secondTables > 0; });
        } else {
            ++m_secondTables;
            if (m_onSecond)
                m_onSecond();
            m_secondTook.notify_all();
        }
    }
    int firstTables()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_firstTables;
    }
    int secondTables()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_secondTables;
    }

private:
    QThread *const m_first;
    const bool m_holdFirst;
    const std::function<void()> m_onSecond;
    // Standard types rather than Qt's, which ThreadSanitizer cannot see into.
    std::mutex m_lock;
    std::condition_variable m_secondTook;
    int m_firstTables = 0;
    int m_secondTables = 0;
};

} // namespace

class TestSearchHits : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { UseTimeZone("UTC"); }
    void timeText_data();
    void timeText();
    void noTimeIsEmpty();
    void oneSortEqualsMergingEachBatch();
    void contentBytesAreTheContentsUtf8();
    void hitTextAsStored_data();
    void hitTextAsStored();
    void secondConnectionFindsTheSame_data();
    void secondConnectionFindsTheSame();
    void cancelWhileTheSecondConnectionReads();
};

void TestSearchHits::timeText_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("text");   // empty: only as Qt writes it

    QTest::newRow("epoch") << QByteArray("UTC") << qint64(0) << "1970-01-01 00:00:00";
    QTest::newRow("before the epoch") << QByteArray("UTC") << qint64(-1) << "1969-12-31 23:59:59";
    QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << qint64(1357380000) << "2013-01-05 18:00:00";
    QTest::newRow("last second before summer time") << QByteArray("Europe/Berlin") << qint64(1364691599)
                                                    << "2013-03-31 01:59:59";
    QTest::newRow("first second of summer time") << QByteArray("Europe/Berlin") << qint64(1364691600)
                                                 << "2013-03-31 03:00:00";
    QTest::newRow("half-hour offset") << QByteArray("America/St_Johns") << qint64(1357344000) << "2013-01-04 20:30:00";
    QTest::newRow("half-hour summer time") << QByteArray("Australia/Lord_Howe") << qint64(1357344000)
                                           << "2013-01-05 11:00:00";
    QTest::newRow("local mean time of 1900") << QByteArray("Asia/Shanghai") << qint64(-2208988800) << QString();
    QTest::newRow("first day of year 1") << QByteArray("UTC") << qint64(-62135596800) << "0001-01-01 00:00:00";
    QTest::newRow("last second of year 9999") << QByteArray("UTC") << qint64(253402300799) << "9999-12-31 23:59:59";
    QTest::newRow("year 10000") << QByteArray("UTC") << qint64(253402300800) << QString();
    QTest::newRow("year 0") << QByteArray("UTC") << qint64(-62135596801) << QString();
}

void TestSearchHits::timeText()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, time);
    QFETCH(QString, text);
    UseTimeZone(zone);
    const QString qtForm = QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(SearchHitTimeText(time), qtForm);
    if (!text.isEmpty())
        QCOMPARE(SearchHitTimeText(time), text);
}

void TestSearchHits::noTimeIsEmpty()
{
    QCOMPARE(SearchHitTimeText(kSearchHitNoTime), QString());
}

void TestSearchHits::oneSortEqualsMergingEachBatch()
{
    // Batches in time order each, as the search hands them over, with hits
    // equal in time, conversation and local id across and within batches (a
    // conversation spread over files may repeat a local id).
    const QList<QList<std::pair<SearchHit, QString>>> batches = {
        {{Hit(5, 1, 7), "b1"}, {Hit(5, 1, 7), "b2"}, {Hit(9, 0, 1), "b3"}},
        {{Hit(kSearchHitNoTime, 2, 1), "c1"}, {Hit(5, 0, 3), "c2"}, {Hit(5, 1, 7), "c3"}},
        {{Hit(5, 1, 7), "d1"}, {Hit(9, 0, 1), "d2"}},
    };
    SearchHits merged, sorted;
    for (const auto &batch : batches) {
        SearchHits a, b;
        for (const auto &[hit, content] : batch) {
            a.add(hit, content, QString());
            b.add(hit, content, QString());
        }
        const int boundary = merged.size();
        merged.append(std::move(a));
        merged.mergeAt(boundary);
        sorted.append(std::move(b));
    }
    sorted.sort();
    QCOMPARE(Contents(merged), QStringList({"c1", "c2", "b1", "b2", "c3", "d1", "b3", "d2"}));
    QCOMPARE(Contents(sorted), Contents(merged));
}

void TestSearchHits::contentBytesAreTheContentsUtf8()
{
    // What is written without decoding is what encoding the decoded text
    // gives, also for text the store held as no valid UTF-16 (a lone surrogate).
    const QStringList contents = {QStringLiteral("你好"), QStringLiteral("a\U0001F600b"),
                                  QString(QChar(0xD800)) + u'x', QString(), QStringLiteral("tab\tend")};
    SearchHits hits;
    for (const QString &c : contents)
        hits.add(Hit(1, 0, 1), c, QStringLiteral("成员"));
    for (int i = 0; i < hits.size(); ++i) {
        QCOMPARE(hits.contentUtf8(i).toByteArray(), hits.content(i).toUtf8());
        QCOMPARE(hits.member(i), QStringLiteral("成员"));
    }
    QCOMPARE(hits.contentUtf8(0).toByteArray(), QByteArray("\xe4\xbd\xa0\xe5\xa5\xbd"));
}

void TestSearchHits::hitTextAsStored_data()
{
    QTest::addColumn<QByteArray>("stored");   // the Message column's bytes
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("group");           // a received message in a group chat
    // The one-line content and its mark; a null content: the stored bytes as
    // the decoder reads them, and the mark where the keyword is found there.
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("markStart");
    QTest::addColumn<int>("markLength");
    QTest::addColumn<QString>("member");

    const QByteArray hello = QStringLiteral("你好").toUtf8();
    QTest::newRow("plain") << QStringLiteral("今天你好吗").toUtf8() << 1 << "你好" << false << "今天你好吗" << 2 << 2
                           << "";
    QTest::newRow("after a character of two units") << QStringLiteral("😀你好").toUtf8() << 1 << "你好" << false
                                                    << "😀你好" << 2 << 2 << "";
    QTest::newRow("letters of either case") << QByteArray("Say HELLO there") << 1 << "hello" << false
                                            << "Say HELLO there" << 4 << 5 << "";
    QTest::newRow("line break") << QStringLiteral("早\r\n你好\t世界").toUtf8() << 1 << "你好" << false
                                << "早  你好 世界" << 3 << 2 << "";
    QTest::newRow("line separator") << QStringLiteral("早\u2028你好").toUtf8() << 1 << "你好" << false << "早 你好"
                                    << 2 << 2 << "";
    QTest::newRow("wildcard keyword") << QStringLiteral("早上你们好").toUtf8() << 1 << "你_好" << false
                                      << "早上你们好" << 2 << 3 << "";
    QTest::newRow("group member") << QStringLiteral("wxid_member:\n你好啊").toUtf8() << 1 << "你好" << true
                                  << "你好啊" << 0 << 2 << "成员";
    QTest::newRow("not a text") << hello << 3 << "" << false << MessageContent(3, QStringLiteral("你好")) << 0 << 0
                                << "";
    const QString longText = QString(200, u'x') + QStringLiteral("你好");
    int start = 200, length = 2;
    const QString excerpt = SearchExcerpt(longText, start, length);
    QTest::newRow("long text cut around the hit") << longText.toUtf8() << 1 << "你好" << false << excerpt << start
                                                  << length << "";
    // Bytes that are no plain UTF-8 read as the decoder reads them.
    QTest::newRow("malformed byte") << hello + "\xff" << 1 << "你好" << false << QString() << 0 << 0 << "";
    QTest::newRow("overlong form") << "\xc0\xaf" + hello << 1 << "你好" << false << QString() << 0 << 0 << "";
    QTest::newRow("encoded surrogate") << "\xed\xa0\x80" + hello << 1 << "你好" << false << QString() << 0 << 0
                                       << "";
    QTest::newRow("cut short") << hello + "\xe4\xbd" << 1 << "你好" << false << QString() << 0 << 0 << "";
    QTest::newRow("byte order mark") << "\xef\xbb\xbf" + hello << 1 << "你好" << false << QString() << 0 << 0 << "";
    QTest::newRow("noncharacter") << hello + "\xef\xbf\xbe" << 1 << "你好" << false << QString() << 0 << 0 << "";
}

// A hit's content, mark and member are what a person reads, whether the hit's
// text went through UTF-16 or was kept in the engine's bytes; the stored text
// for a program is the stored bytes wherever they are plain UTF-8.
void TestSearchHits::hitTextAsStored()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, type);
    QFETCH(QString, keyword);
    QFETCH(bool, group);
    QFETCH(QString, content);
    QFETCH(int, markStart);
    QFETCH(int, markLength);
    QFETCH(QString, member);
    const QString decoded = QString::fromUtf8(stored);
    if (content.isNull()) {
        content = decoded;
        std::tie(markStart, markLength) = FindKeywordMatch(decoded, keyword);
        QVERIFY(markLength > 0);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    const QString user = group ? QStringLiteral("123@chatroom") : QStringLiteral("wxid_friend");
    {
        FixtureStore fx(path);
        fx.addContact(user, QStringLiteral("聊天"));
        fx.addContact(QStringLiteral("wxid_member"), QStringLiteral("成员"));
        fx.addMessage(user, 1000, QString(), type, group ? 1 : 0);
        fx.exec(QStringLiteral("update %1 set Message=cast(x'%2' as text)")
                    .arg(FixtureStore::chatTable(user), QString::fromLatin1(stored.toHex())));
    }
    SqlConnection db;
    QVERIFY(db.open(path, SqlConnection::ReadOnly));
    const QSet<QString> tables = StoreTableNames(db);
    for (const bool storedText : {false, true}) {
        SearchAllRequest request;
        request.filter.keyword = keyword;
        // Pictures are searched without a keyword.
        request.filter.kind = type == 3 ? MessageKind::Picture : MessageKind::Any;
        request.storedText = storedText;
        SearchHits hits;
        SearchAllHooks hooks;
        hooks.batch = [&hits](SearchHits &&batch) { hits.append(std::move(batch)); };
        const SearchAllOutcome outcome
            = SearchAllConversations(db, {{QStringLiteral("聊天"), user}}, tables, request, hooks);
        QCOMPARE(outcome.searched, 1);
        QCOMPARE(hits.size(), 1);
        if (storedText) {
            QCOMPARE(hits.content(0), decoded);
            QCOMPARE(hits.contentUtf8(0).toByteArray(), decoded.toUtf8());
            QCOMPARE(hits.at(0).markLength, quint16(0));
            continue;
        }
        QCOMPARE(hits.content(0), content);
        QCOMPARE(hits.contentUtf8(0).toByteArray(), content.toUtf8());
        QCOMPARE(int(hits.at(0).markStart), markStart);
        QCOMPARE(int(hits.at(0).markLength), markLength);
        QCOMPARE(hits.member(0), member);
    }
}

void TestSearchHits::secondConnectionFindsTheSame_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("opens") << "opens";
    QTest::newRow("cannot open") << "refused";
    QTest::newRow("raises") << "raises";
}

// Searching part of the tables on a second connection gives the hits, the
// skipped tables (in the conversations' order), the progress and the batches
// of one connection alone; a second connection that cannot be opened leaves
// every table to the first.
void TestSearchHits::secondConnectionFindsTheSame()
{
    QFETCH(QString, second);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    QSet<QString> tables;
    const QList<SearchedConversation> conversations = WriteMixedStore(path, &tables);
    SqlConnection db;
    QVERIFY(db.open(path, SqlConnection::ReadOnly));

    const SearchRun alone = RunSearch(db, conversations, tables, {});
    QCOMPARE(alone.outcome.searched, 12);
    QCOMPARE(alone.outcome.skipped, 2);
    QCOMPARE(alone.hits.size(), 60);

    TableThreads threads(QThread::currentThread(), second == QLatin1String("opens"));
    SearchAllHooks hooks;
    hooks.beforeTable = [&threads](int) { threads.beforeTable(); };
    hooks.openSecondConnection = [&](SqlConnection &other) {
        if (second == QLatin1String("raises"))
            throw AppError(QStringLiteral("no second connection"));
        return second == QLatin1String("opens") && other.open(path, SqlConnection::ReadOnly);
    };
    const SearchRun split = RunSearch(db, conversations, tables, hooks);
    QCOMPARE(split.outcome.searched, alone.outcome.searched);
    QCOMPARE(split.outcome.skipped, alone.outcome.skipped);
    QCOMPARE(split.outcome.skippedReasons, alone.outcome.skippedReasons);
    QVERIFY(split.outcome.skippedReasons.value(0).startsWith(QStringLiteral("会话4 (wxid_c4): ")));
    QCOMPARE(split.outcome.cancelled, false);
    QCOMPARE(HitLines(split.hits), HitLines(alone.hits));
    QVERIFY(HitLines(split.hits).contains(QStringLiteral("1020 5 0 1 1 0 2 你好 2 成员")));
    QCOMPARE(split.progress, alone.progress);
    QCOMPARE(split.progress.size(), conversations.size());
    QVERIFY(split.batchesInOrder);
    QVERIFY(threads.firstTables() > 0);
    if (second == QLatin1String("opens"))
        QVERIFY(threads.secondTables() > 0);
    else
        QCOMPARE(threads.secondTables(), 0);
}

// Cancelled when the second connection takes its first table, while the
// first waits before its own: the search ends as cancelled, with no batch,
// no progress and no table counted, and both threads are done.
void TestSearchHits::cancelWhileTheSecondConnectionReads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    QSet<QString> tables;
    const QList<SearchedConversation> conversations = WriteMixedStore(path, &tables);
    SqlConnection db;
    QVERIFY(db.open(path, SqlConnection::ReadOnly));

    std::atomic<bool> cancelled{false};
    TableThreads threads(QThread::currentThread(), true, [&cancelled] { cancelled.store(true); });
    SearchAllHooks hooks;
    hooks.cancelled = [&cancelled] { return cancelled.load(); };
    hooks.beforeTable = [&threads](int) { threads.beforeTable(); };
    hooks.openSecondConnection = [&path](SqlConnection &other) { return other.open(path, SqlConnection::ReadOnly); };
    const SearchRun run = RunSearch(db, conversations, tables, hooks);
    QVERIFY(run.outcome.cancelled);
    QCOMPARE(run.outcome.searched, 0);
    QVERIFY(run.hits.isEmpty());
    QVERIFY(run.progress.isEmpty());
    // The first thread may have seen the cancel before its first table.
    QVERIFY(threads.firstTables() <= 1);
    QCOMPARE(threads.secondTables(), 1);
}

QTEST_GUILESS_MAIN(TestSearchHits)
#include "tst_searchhits.moc"
