// What a listing reads on a second connection besides the first: the contact
// list's newest times (the same times, failures and order as one connection
// reading them all) and the message counts read ahead (the same counts, and
// nothing where the first connection must count and report for itself).
#include "core/apperror.h"
#include "core/contactlist.h"
#include "core/messagecounts.h"
#include "core/messagestore.h"
#include "core/documentsfolder.h"
#include "core/newesttimes.h"
#include "core/sqlite.h"
#include "support/exportfixture.h"

#include <QtTest>

#include <atomic>

namespace {

// Turns each read into one line of time (or none), failed flag and error text, so two runs compare
// as string lists. An empty error leaves a trailing space, as in "1002 0 ".
QStringList Lines(const std::vector<NewestTimeRead> &read)
{
    QStringList lines;
    for (const NewestTimeRead &r : read)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(r.time.isValid() ? r.time.toString() : QStringLiteral("none"))
                     .arg(r.failed)
                     .arg(r.error);
    return lines;
}

} // namespace

class TestNewestTimes : public QObject
{
    Q_OBJECT
private slots:
    void sameAsOneConnection_data();
    void sameAsOneConnection();
    void countsReadAhead_data();
    void countsReadAhead();
};

void TestNewestTimes::sameAsOneConnection_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("opens") << "opens";
    QTest::newRow("cannot open") << "refused";
    QTest::newRow("raises") << "raises";
}

void TestNewestTimes::sameAsOneConnection()
{
    QFETCH(QString, second);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    QList<ConversationTable> tables;
    {
        FixtureStore fx(path);
        // Makes 40 contacts. Those with n % 7 == 3 (3, 10, 17, 24, 31, 38) get an empty chat
        // table, and the rest get three messages from 1000 + 10n to 1000 + 10n + 2. After each n
        // with n % 9 == 4 (4, 13, 22, 31) an unmade table is also listed, giving 44 entries.
        for (int n = 0; n < 40; ++n) {
            const QString user = QStringLiteral("wxid_c%1").arg(n);
            fx.addContact(user, QStringLiteral("会话%1").arg(n));
            if (n % 7 == 3) {
                fx.addChatTable(user);   // no message: no time
            } else {
                for (int m = 0; m < 3; ++m)
                    fx.addMessage(user, 1000 + n * 10 + m, QStringLiteral("你好"), 1, 0);
            }
            tables.append({QString(), Md5Lower(user)});
            if (n % 9 == 4)
                tables.append({QString(), Md5Lower(QStringLiteral("wxid_missing%1").arg(n))});   // cannot be read
        }
    }
    SqlConnection db;
    QVERIFY(db.open(path, SqlConnection::ReadOnly));
    const QStringList alone = Lines(ReadNewestTimes(db, tables));
    QCOMPARE(alone.size(), 44);
    // Entry 0 is n = 0 with newest time 1002. Entry 3 is an empty table, with no time and no
    // failure. Entry 5 is the unmade table after n = 4, which fails with the engine's error.
    QCOMPARE(alone.value(0), QStringLiteral("1002 0 "));
    QVERIFY(alone.value(3).startsWith(QStringLiteral("none 0")));
    QVERIFY(alone.value(5).startsWith(QStringLiteral("none 1 no such table")));

    // Counts the calls that reach the open step. The raises case throws before the count, and for
    // the other cases the expected 1 shows the callback runs once.
    std::atomic<int> opened{0};
    const QStringList both = Lines(ReadNewestTimesOnTwoConnections(db, tables, [&](SqlConnection &other) {
        if (second == QLatin1String("raises"))
            throw AppError(QStringLiteral("no second connection"));
        ++opened;
        return second == QLatin1String("opens") && other.open(path, SqlConnection::ReadOnly);
    }));
    // Whether the second connection opens, is refused or throws, the lines must match the
    // single-connection read exactly, order included.
    QCOMPARE(both, alone);
    QCOMPARE(opened.load(), second == QLatin1String("raises") ? 0 : 1);
}

void TestNewestTimes::countsReadAhead_data()
{
    QTest::addColumn<bool>("opens");
    QTest::newRow("second connection opens") << true;
    QTest::newRow("second connection cannot open") << false;
}

void TestNewestTimes::countsReadAhead()
{
    QFETCH(bool, opens);
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    QList<ConversationTable> tables;
    {
        FixtureStore fx(path);
        // All the inserts share one transaction and are committed together at COMMIT.
        fx.exec("BEGIN");
        for (int n = 0; n < 12; ++n) {
            const QString user = QStringLiteral("wxid_c%1").arg(n);
            fx.addChatTable(user);
            // Enough rows in one that its pages can be damaged on their own.
            for (int m = 0; m < (n == 5 ? 400 : n); ++m)
                fx.addMessage(user, 1000 + m, QStringLiteral("消息 %1 ").arg(m).repeated(n == 5 ? 20 : 1), 1, 0);
            tables.append({QString(), Md5Lower(user)});
        }
        fx.exec("COMMIT");
    }
    const ConversationTable damaged{QString(), Md5Lower(QStringLiteral("wxid_c5"))};
    // Damages a page of wxid_c5's chat table, the one filled with 400 long messages.
    QVERIFY(DamageStorePage(path, ChatTableName(damaged.userHash)));
    const ConversationTable missing{QString(), Md5Lower(QStringLiteral("wxid_missing"))};
    const ConversationTable notAsked{QString(), Md5Lower(QStringLiteral("wxid_c0"))};
    // Drops wxid_c0 so it is never asked for, then appends a table that does not exist; the list
    // is now wxid_c1 to wxid_c11 followed by the missing one.
    tables.removeFirst();
    tables.append(missing);

    // The callback throws unless the second connection opens, so when opens is false no count is
    // read ahead.
    MessageCountsAhead ahead(tables, [&](SqlConnection &db) {
        if (!opens || !db.open(path, SqlConnection::ReadOnly))
            throw AppError(QStringLiteral("no second connection"));
    });
    for (const ConversationTable &t : std::as_const(tables)) {
        const std::optional<qint64> n = ahead.count(t);
        // A count is expected only when the second connection opened and the table is neither the
        // damaged one nor the missing one. It must then equal a direct count taken on a fresh
        // connection.
        const bool counted = opens && t.userHash != damaged.userHash && t.userHash != missing.userHash;
        QCOMPARE(n.has_value(), counted);
        if (counted) {
            SqlConnection db;
            QVERIFY(db.open(path, SqlConnection::ReadOnly));
            SqlStatement direct(db, SelectMessageCount(t));
            QVERIFY(direct.step());
            QCOMPARE(*n, direct.columnInt64(0));
        }
    }
    // A table left out of the list given to MessageCountsAhead has no count.
    QVERIFY(!ahead.count(notAsked));
    // Index 10 is wxid_c11, whose 11 messages give 11, and -1 marks no value when the second
    // connection failed.
    QCOMPARE(ahead.count(tables.at(10)).value_or(-1), opens ? 11 : -1);
}

QTEST_GUILESS_MAIN(TestNewestTimes)
#include "tst_newesttimes.moc"
