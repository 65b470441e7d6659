// The hits of the search over every conversation: their time text in the
// local time zone, and their order however the batches arrive.
#include "core/searchall.h"

#include <QDateTime>
#include <QtTest>

#include <ctime>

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

QTEST_GUILESS_MAIN(TestSearchHits)
#include "tst_searchhits.moc"
