#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <utility>

class QThread;

// A scripted HTTP/1.1 server on 127.0.0.1 for the online tests. It runs in a
// thread of its own, so code under test may block the calling thread (or run
// on any other) while it talks to it. Every connection carries one request and
// is closed after the answer. Paths without a script answer 404.
class LocalHttpServer
{
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    quint16 port() const { return m_port.load(); }
    // "http://127.0.0.1:<port>" + path
    QString url(const QString &path) const;

    // Answers path with a status, extra headers and a body.
    void answer(const QString &path, int status, const QByteArray &body, const Headers &headers = {});
    // Answers path with a redirect to location (absolute or a path).
    void redirect(const QString &path, const QString &location, int status = 302);
    // Reads the request for path and never answers.
    void stall(const QString &path);
    // Keeps requests for path waiting until release(), then answers them so.
    void hold(const QString &path, int status, const QByteArray &body);
    void release(const QString &path);
    // Sends a success head announcing a large body, then one byte every few
    // milliseconds, forever.
    void drip(const QString &path);

    // Requests received for path (the part before any "?").
    int requests(const QString &path) const;
    // The head (request line and headers) of the latest request for path.
    QByteArray lastRequest(const QString &path) const;

    class Engine;

private:
    std::unique_ptr<Engine> m_engine;
    QThread *m_thread = nullptr;
    std::atomic<quint16> m_port{0};
};
