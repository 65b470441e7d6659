/*
 * Implements LocalHttpServer with an Engine that owns a QTcpServer and lives on its own QThread.
 * Setters on the test thread store a Script for each path under the engine's mutex. On the server
 * thread, read() parses each request head, counts it, and then answers, stalls, holds or drips as
 * its script says. Work that touches sockets (release and shutdown) goes through runAndWait, which
 * queues a lambda to the server thread and blocks until it has run.
 */
#include "support/httpserver.h"

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// Answer replies at once, Stall never replies, Hold parks the socket until release, and Drip
// streams bytes without end.
enum class Mode { Answer, Stall, Hold, Drip };

// All engines share one lock and one condition. runAndWait holds the lock until it waits, and the
// queued lambda must take it before signalling, so the notify cannot come before the wait.
std::mutex g_callMutex;
std::condition_variable g_callDone;

struct Script
{
    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray body;
    LocalHttpServer::Headers headers;
};

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Each response declares an exact Content-Length and Connection: close. Extra headers follow in
// the given order, for example a redirect's Location.
QByteArray responseHead(int status, qint64 length, const LocalHttpServer::Headers &headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

} // namespace

// Lives in the server thread; the script and the counters are shared with the
// test thread under one lock.
class LocalHttpServer::Engine : public QObject
{
public:
    Engine() = default;

    // Called before the engine moves to its thread.
    quint16 listen()
    {
        // The server is the engine's child, so moveToThread carries it to the server thread along
        // with the engine.
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &Engine::accept);
        // Port 0 lets the system pick a free port, which is returned for building URLs.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            qFatal("LocalHttpServer: cannot listen on 127.0.0.1");
        return m_server->serverPort();
    }

    // Runs fn in the server thread and waits for it. The hand-over goes
    // through a lock of our own so that thread checkers see its order (the
    // event queue's lock lives in an uninstrumented library).
    void runAndWait(std::function<void()> fn)
    {
        // The lock is taken before queuing. The lambda, which also locks, therefore cannot set
        // done and notify until wait() has released the lock.
        std::unique_lock<std::mutex> lock(g_callMutex);
        bool done = false;
        QMetaObject::invokeMethod(
            this,
            [&done, fn = std::move(fn)] {
                // The lock comes first, before anything captured is read.
                std::lock_guard<std::mutex> callLock(g_callMutex);
                fn();
                done = true;
                g_callDone.notify_all();
            },
            Qt::QueuedConnection);
        // The predicate guards against spurious wakeups and against a notify meant for another
        // caller of the shared condition.
        g_callDone.wait(lock, [&] { return done; });
    }

    void shutDown()
    {
        // This runs on the server thread, which owns the sockets and the server. Sockets are
        // aborted first, the server goes next, and the sockets are deleted last.
        const auto sockets = findChildren<QTcpSocket *>();
        for (QTcpSocket *s : sockets)
            s->abort();
        delete m_server;
        m_server = nullptr;
        qDeleteAll(sockets);
    }

    void setScript(const QString &path, Script script)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scripts.insert(path, std::move(script));
    }

    void releaseHeld(const QString &path)
    {
        // The held list and the script are copied under the lock and the replies are written
        // outside it, so requests() on the test thread never waits on socket writes.
        QList<QPointer<QTcpSocket>> held;
        Script script;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            held = m_held.take(path);
            script = m_scripts.value(path);
        }
        // QPointer skips sockets that were closed and deleted while they were held.
        for (const auto &s : held)
            if (s)
                reply(s, script.status, script.body, script.headers);
    }

    int requests(const QString &path) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts.value(path);
    }
    QByteArray lastRequest(const QString &path) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heads.value(path);
    }

private:
    void accept()
    {
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            // Parenting each socket to the engine lets shutDown find every open socket with
            // findChildren.
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket *s)
    {
        // Bytes pile up per socket until the blank line that ends the head. Any body is never
        // read.
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        m_buffers.remove(s);
        // Later data on this socket is ignored, so each connection serves one request.
        disconnect(s, &QTcpSocket::readyRead, this, nullptr);

        // "GET /a?x=1 HTTP/1.1" splits into three parts; part 1, "/a?x=1", is cut at "?" to give
        // "/a". A request line with no space gives the empty path.
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        path = path.left(path.indexOf(u'?') < 0 ? path.size() : path.indexOf(u'?'));

        Script script;
        bool known;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The count and the head are recorded for unscripted paths too, so a test can see a
            // request that got 404.
            ++m_counts[path];
            m_heads[path] = head;
            known = m_scripts.contains(path);
            script = m_scripts.value(path);
            // The held socket is registered before the lock is dropped, together with the script
            // lookup.
            if (known && script.mode == Mode::Hold)
                m_held[path].append(QPointer<QTcpSocket>(s));
        }
        if (!known) {
            reply(s, 404, "no such page", {});
            return;
        }
        switch (script.mode) {
        case Mode::Answer:
            reply(s, script.status, script.body, script.headers);
            break;
        case Mode::Stall:
        case Mode::Hold:
            break;
        case Mode::Drip: {
            // The head promises 1 << 30 bytes, so the body never ends. The timer is the socket's
            // child and dies with it.
            s->write(responseHead(200, 1 << 30, {}));
            auto *timer = new QTimer(s);
            connect(timer, &QTimer::timeout, s, [s] { s->write("x"); });
            timer->start(20);
            break;
        }
        }
    }

    // disconnectFromHost waits for the written bytes to go out before closing, which matches the
    // Connection: close header.
    static void reply(QTcpSocket *s, int status, const QByteArray &body, const LocalHttpServer::Headers &headers)
    {
        s->write(responseHead(status, body.size(), headers));
        s->write(body);
        s->disconnectFromHost();
    }

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    mutable std::mutex m_mutex;
    QHash<QString, Script> m_scripts;
    QHash<QString, int> m_counts;
    QHash<QString, QByteArray> m_heads;
    QHash<QString, QList<QPointer<QTcpSocket>>> m_held;
};

LocalHttpServer::LocalHttpServer() : m_engine(std::make_unique<Engine>())
{
    // listen() runs before moveToThread, so the port is known when the constructor returns.
    m_port = m_engine->listen();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("LocalHttpServer"));
    m_engine->moveToThread(m_thread);
    m_thread->start();
}

LocalHttpServer::~LocalHttpServer()
{
    Engine *engine = m_engine.get();
    // Shutdown and the detach run on the server thread, which owns the engine. Detaching lets
    // m_engine delete the engine here after the thread has stopped.
    engine->runAndWait([engine] {
        engine->shutDown();
        engine->moveToThread(nullptr);
    });
    // The thread is stopped and joined before it is deleted. m_engine is destroyed only after this
    // body.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QString LocalHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port.load()).arg(path);
}

void LocalHttpServer::answer(const QString &path, int status, const QByteArray &body, const Headers &headers)
{
    // Setting a script needs only the mutex, not runAndWait. A new script replaces the old one for
    // later requests.
    m_engine->setScript(path, {Mode::Answer, status, body, headers});
}

void LocalHttpServer::redirect(const QString &path, const QString &location, int status)
{
    m_engine->setScript(path, {Mode::Answer, status, QByteArray(), {{"Location", location.toUtf8()}}});
}

void LocalHttpServer::stall(const QString &path)
{
    m_engine->setScript(path, {Mode::Stall, 0, QByteArray(), {}});
}

void LocalHttpServer::hold(const QString &path, int status, const QByteArray &body)
{
    m_engine->setScript(path, {Mode::Hold, status, body, {}});
}

void LocalHttpServer::release(const QString &path)
{
    Engine *engine = m_engine.get();
    // This goes through runAndWait because the held sockets live on the server thread. It returns
    // once the replies have been written to them.
    engine->runAndWait([engine, path] { engine->releaseHeld(path); });
}

void LocalHttpServer::drip(const QString &path)
{
    m_engine->setScript(path, {Mode::Drip, 200, QByteArray(), {}});
}

int LocalHttpServer::requests(const QString &path) const
{
    return m_engine->requests(path);
}

QByteArray LocalHttpServer::lastRequest(const QString &path) const
{
    return m_engine->lastRequest(path);
}
