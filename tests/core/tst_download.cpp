/*
 * Tests DownloadToFile against LocalHttpServer, a local server whose paths can be set to answer,
 * redirect, drip, stall or hold a reply. Each case downloads into a temporary folder and checks
 * three things: the returned flag, the target's bytes, and that no partial or temporary file is
 * left beside the target. Some cases run the download on a QThread so that the test thread stays
 * free to drive the server or call AbortAllDownloads while the transfer waits. Slot order matters:
 * abortEndsStalledDownloads must come last, because its abort stays in force for the rest of the
 * process.
 */
#include "core/online/download.h"
#include "support/exportfixture.h"
#include "support/httpserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QNetworkProxy>
#include <QtTest>
#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as a marker, so a comparison with an expected empty body
    // fails instead of passing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Files in dir other than the target: a partial or temporary file left behind.
QStringList strayFiles(const QString &dir, const QString &target)
{
    // QDir::Hidden is included so that dot-named temporary files are counted as strays too.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(target);
    return names;
}

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void sendsTheClientHeaders();
    void followsFifteenRedirectsAtMost();
    void refusesWhatIsNoWebAddress_data();
    void refusesWhatIsNoWebAddress();
    void unwritableTarget();
    void reservedInvalidNamesAreNeverAsked();
    void deadlineEndsSlowTransfers_data();
    void deadlineEndsSlowTransfers();
    void connectLimitEndsWithTheRequest();
    void connectLimitStopsAHostThatNeverAccepts();
    void runsOnSeveralThreadsAtOnce();
    // Last: after it every download is refused for the rest of the process.
    void abortEndsStalledDownloads();

private:
    // One server serves every slot, and routes added by earlier tests stay registered, so each
    // test uses its own paths.
    LocalHttpServer m_server;
};

void TestDownload::answers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("content");

    const QByteArray page = "[UpdateInfo]\r\nAppVerCode=20121108\r\n";
    m_server.answer("/ok", 200, page);
    m_server.answer("/empty", 200, QByteArray());
    m_server.answer("/missing", 404, "<html>not found</html>");
    m_server.answer("/broken", 500, "<html>error</html>");
    m_server.answer("/created", 201, page);
    // Chains /three/0 to /three/3 in three hops to a page, well under the hop limit.
    for (int i = 0; i < 3; ++i)
        m_server.redirect(QString("/three/%1").arg(i), QString("/three/%1").arg(i + 1));
    m_server.answer("/three/3", 200, page);
    // Redirects to itself without end, so only the hop limit can stop it.
    m_server.redirect("/loop", "/loop");
    // A redirect to a file: URL must be refused, not followed.
    m_server.redirect("/tofile", "file:///etc/hostname");
    // A 307 redirect whose target answers 404: the status of the final hop decides the result.
    m_server.redirect("/tomissing", "/missing", 307);
    // The default size cap. A body of exactly cap bytes is accepted, and one byte more makes the
    // download fail.
    const qint64 cap = DownloadOptions().maxBytes;
    m_server.answer("/atcap", 200, QByteArray(cap, 'a'));
    m_server.answer("/overcap", 200, QByteArray(cap + 1, 'a'));

    QTest::newRow("page") << "/ok" << true << page;
    QTest::newRow("empty answer") << "/empty" << true << QByteArray();
    // Any 2xx status counts as success here, while 404 and 500 give false and keep the earlier
    // file.
    QTest::newRow("other success status") << "/created" << true << page;
    QTest::newRow("404") << "/missing" << false << QByteArray();
    QTest::newRow("500") << "/broken" << false << QByteArray();
    QTest::newRow("three redirects") << "/three/0" << true << page;
    QTest::newRow("redirect loop") << "/loop" << false << QByteArray();
    QTest::newRow("redirect to a local file") << "/tofile" << false << QByteArray();
    QTest::newRow("redirect to an error") << "/tomissing" << false << QByteArray();
    QTest::newRow("body at the size limit") << "/atcap" << true << QByteArray(cap, 'a');
    QTest::newRow("body over the size limit") << "/overcap" << false << QByteArray();
}

void TestDownload::answers()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString target = dir.filePath("UpDate.ini");
    // A file from before stays as it was when the download fails.
    QVERIFY(WriteBytes(target, "previous"));

    // The flag must match the expected outcome. On failure the target still holds "previous", and
    // on success it holds exactly the body.
    QCOMPARE(DownloadToFile(m_server.url(path), target), ok);
    QCOMPARE(readAll(target), ok ? content : QByteArray("previous"));
    // Whether the download succeeded or failed, nothing but the target may remain in the folder.
    QCOMPARE(strayFiles(dir.path(), "UpDate.ini"), QStringList());
}

void TestDownload::sendsTheClientHeaders()
{
    m_server.answer("/wx/update/", 200, "x");
    QTemporaryDir dir;
    QVERIFY(DownloadToFile(m_server.url("/wx/update/"), dir.filePath("a")));
    // The raw request text is split on LF only, so each header line keeps its trailing CR, which
    // the expected lines include.
    const QList<QByteArray> lines = m_server.lastRequest("/wx/update/").split('\n');
    QCOMPARE(lines.first().trimmed(), QByteArray("GET /wx/update/ HTTP/1.1"));
    QVERIFY(lines.contains("Accept: text/html, */*\r"));
    QVERIFY(lines.contains("User-Agent: Mozilla/3.0 (compatible; Indy Library)\r"));
    // The Host header carries the loopback address and the server's port.
    QVERIFY(lines.contains(QByteArray("Host: 127.0.0.1:") + QByteArray::number(m_server.port()) + '\r'));
}

void TestDownload::followsFifteenRedirectsAtMost()
{
    // Twenty hops would reach a page; the client gives up after fifteen.
    for (int i = 0; i < 20; ++i)
        m_server.redirect(QString("/twenty/%1").arg(i), m_server.url(QString("/twenty/%1").arg(i + 1)), 301);
    // This page is only reachable after twenty hops.
    m_server.answer("/twenty/20", 200, "page");
    QTemporaryDir dir;
    QVERIFY(!DownloadToFile(m_server.url("/twenty/0"), dir.filePath("a")));
    // A redirect chain that fails creates no target file.
    QVERIFY(!QFile::exists(dir.filePath("a")));
    // /twenty/15 is reached after fifteen redirects and asked once, and /twenty/16 is never asked.
    // Together these fix the limit at exactly fifteen.
    QCOMPARE(m_server.requests("/twenty/15"), 1);
    QCOMPARE(m_server.requests("/twenty/16"), 0);
}

void TestDownload::refusesWhatIsNoWebAddress_data()
{
    QTest::addColumn<QString>("address");
    // File, data and ftp addresses are all refused before any file is created.
    QTest::newRow("local file") << "file:///etc/hostname";
    QTest::newRow("data") << "data:text/plain,hello";
    QTest::newRow("ftp") << "ftp://127.0.0.1/x";
    // Text without a scheme, an empty string, and an http address with no host are refused too.
    QTest::newRow("no scheme") << "127.0.0.1/wx/update/";
    QTest::newRow("empty") << "";
    QTest::newRow("no host") << "http:///x";
}

void TestDownload::refusesWhatIsNoWebAddress()
{
    QFETCH(QString, address);
    QTemporaryDir dir;
    QVERIFY(!DownloadToFile(address, dir.filePath("a")));
    // A refused address leaves no target behind.
    QVERIFY(!QFile::exists(dir.filePath("a")));
}

// The default update server is a name in the reserved domain "invalid": the
// download gives up without asking the network. Through a proxy on this
// machine every other name gets its answer, so only the refusal keeps those.
void TestDownload::reservedInvalidNamesAreNeverAsked()
{
    const QString reserved = "http://update.talvoro.invalid/wx/update/";
    const QString ordinary = "http://update.talvoro.example/wx/update/";
    m_server.answer(reserved, 200, "[UpdateInfo]\n");
    m_server.answer(ordinary, 200, "[UpdateInfo]\n");
    // An application-wide proxy pointing at the local server. Any request that does go out,
    // whatever its host name, reaches this server and gets an answer.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", m_server.port()));
    QTemporaryDir dir;
    const bool ordinaryFetched = DownloadToFile(ordinary, dir.filePath("ordinary"));
    const bool reservedFetched = DownloadToFile(reserved, dir.filePath("reserved"));
    // Mixed case still matches the reserved domain, so the check ignores case.
    const bool upperCaseFetched = DownloadToFile("http://UPDATE.Talvoro.INVALID/wx/update/", dir.filePath("upper"));
    // The proxy is reset before any QVERIFY can return early, so later tests never go through it.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QVERIFY(ordinaryFetched);
    QCOMPARE(m_server.requests(ordinary), 1);
    QVERIFY(!reservedFetched);
    QVERIFY(!upperCaseFetched);
    QCOMPARE(m_server.requests(reserved), 0);
    // Only the ordinary download produced a file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"ordinary"}));
}

void TestDownload::unwritableTarget()
{
    m_server.answer("/ok", 200, "x");
    QTemporaryDir dir;
    // The folder itself (a picture address ending in "/" gives this name), and
    // a folder that does not exist.
    QVERIFY(!DownloadToFile(m_server.url("/ok"), dir.path() + "/"));
    QVERIFY(!DownloadToFile(m_server.url("/ok"), dir.filePath("no/such/folder/a")));
    // Neither failure leaves any entry in the temporary folder, not even part of the missing
    // subfolders.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestDownload::deadlineEndsSlowTransfers_data()
{
    QTest::addColumn<QString>("path");
    // One route trickles bytes and the other sends nothing. Either way only the whole-transfer
    // deadline can end the download.
    m_server.drip("/drip");
    m_server.stall("/stall");
    QTest::newRow("server dripping a byte at a time") << "/drip";
    QTest::newRow("server never answering") << "/stall";
}

void TestDownload::deadlineEndsSlowTransfers()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    DownloadOptions options;
    // A total deadline of 300 ms ends both cases, and the target never appears.
    options.totalTimeoutMs = 300;
    QVERIFY(!DownloadToFile(m_server.url(path), dir.filePath("a"), options));
    QVERIFY(!QFile::exists(dir.filePath("a")));
}

void TestDownload::connectLimitEndsWithTheRequest()
{
    // Once the request is out, only the whole-transfer limit applies: a server
    // that takes longer than the connect limit to answer is still heard.
    m_server.hold("/slow", 200, "late");
    QTemporaryDir dir;
    DownloadOptions options;
    // Long enough that a loaded machine still sends the request within it.
    options.connectTimeoutMs = 1000;
    // Atomic because the worker thread writes it and the test thread reads it after the join.
    std::atomic<bool> ok = false;
    QThread *t = QThread::create([&] { ok = DownloadToFile(m_server.url("/slow"), dir.filePath("a"), options); });
    t->start();
    // Waits until the request has arrived, so the connect phase is over before the timed wait
    // starts.
    QTRY_COMPARE(m_server.requests("/slow"), 1);
    // Twice the connect limit, 2000 ms, passes with the request unanswered. A connect limit that
    // kept running after the request would already have failed the download.
    QTest::qWait(2 * options.connectTimeoutMs);
    m_server.release("/slow");
    // The 30-second bound only guards against a hang.
    QVERIFY(t->wait(30000));
    delete t;
    QVERIFY(ok);
    QCOMPARE(readAll(dir.filePath("a")), QByteArray("late"));
}

void TestDownload::connectLimitStopsAHostThatNeverAccepts()
{
    // A listening socket with a queue of one, filled: the system drops every
    // further connection attempt, so a connect never completes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // A backlog of zero keeps the accept queue as small as the system allows.
    QCOMPARE(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    // bind was given port 0, so the port the system picked is read back here to build the address.
    QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    QList<int> fillers;
    for (int i = 0; i < 3; ++i) {
        // Nonblocking sockets, so each connect returns at once. Three attempts are more than the
        // queue holds.
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        fillers << s;
    }
    QTemporaryDir dir;
    DownloadOptions options;
    options.connectTimeoutMs = 300;
    // The total limit is set to ten minutes so that it cannot be what ends the transfer.
    options.totalTimeoutMs = 10 * 60 * 1000;
    const QString address = QString("http://127.0.0.1:%1/x").arg(ntohs(addr.sin_port));
    std::atomic<bool> ok = true;
    QThread *t = QThread::create([&] { ok = DownloadToFile(address, dir.filePath("a"), options); });
    t->start();
    // Far below the other limits: only the connect limit ends it this soon.
    const bool ended = t->wait(20000);
    // The sockets are closed only after the timed wait, so the download faces a full queue the
    // whole time.
    for (int s : fillers)
        ::close(s);
    ::close(listener);
    // If the timed wait ran out, closing the sockets lets the connect fail so the thread can
    // finish and be deleted before the checks.
    QVERIFY(t->wait());
    delete t;
    QVERIFY(ended);
    QVERIFY(!ok);
    QVERIFY(!QFile::exists(dir.filePath("a")));
}

void TestDownload::runsOnSeveralThreadsAtOnce()
{
    // Bodies of different sizes and contents, so a download that lands in the wrong target shows
    // up in the content check.
    QByteArray one(200000, '1'), two(300000, '2');
    m_server.answer("/one", 200, one);
    m_server.answer("/two", 200, two);
    QTemporaryDir dir;
    // One flag per thread. Each lambda captures its own index and its own copies of path and
    // target.
    std::atomic<bool> ok[4] = {};
    QList<QThread *> threads;
    for (int i = 0; i < 4; ++i) {
        const QString path = i % 2 ? "/two" : "/one";
        const QString target = dir.filePath(QString::number(i));
        threads << QThread::create([this, path, target, &ok, i] { ok[i] = DownloadToFile(m_server.url(path), target); });
        threads.last()->start();
    }
    // Every thread is joined and deleted before any result is checked.
    for (QThread *t : threads) {
        QVERIFY(t->wait(30000));
        delete t;
    }
    for (int i = 0; i < 4; ++i) {
        QVERIFY(ok[i]);
        QCOMPARE(readAll(dir.filePath(QString::number(i))), i % 2 ? two : one);
    }
}

void TestDownload::abortEndsStalledDownloads()
{
    m_server.stall("/forever");
    QTemporaryDir dir;
    std::atomic<bool> ok = true;
    QThread *t = QThread::create([&] { ok = DownloadToFile(m_server.url("/forever"), dir.filePath("a")); });
    t->start();
    QTRY_COMPARE(m_server.requests("/forever"), 1);
    // Called while the request is stalled on the server, with the transfer still waiting for an
    // answer.
    AbortAllDownloads();
    // Far below the transfer's own limits: only the abort can end it this soon.
    QVERIFY(t->wait(10000));
    delete t;
    QVERIFY(!ok);
    QVERIFY(!QFile::exists(dir.filePath("a")));
    // Later downloads are refused without asking the server.
    m_server.answer("/after", 200, "x");
    QVERIFY(!DownloadToFile(m_server.url("/after"), dir.filePath("b")));
    // The server never saw /after, so the refusal happens before any connection is made.
    QCOMPARE(m_server.requests("/after"), 0);
}

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
