#include "core/online/download.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The local loops of the downloads under way, so that shutdown can end them.
std::mutex g_mutex;
std::vector<QEventLoop *> g_loops;
bool g_refused = false;

enum LoopExit { Finished = 0, TimedOut = 1, Aborted = 2 };

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

// Names in the reserved top-level domain "invalid" never resolve (RFC 6761),
// but a resolver may still ask the network and wait: give up at once.
bool isReservedInvalidHost(const QUrl &url)
{
    const QString host = url.host().toLower();
    return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"))
           || host.endsWith(QLatin1String(".invalid."));
}

// Registers the loop for the time of one transfer.
class LoopRegistration
{
public:
    explicit LoopRegistration(QEventLoop *loop) : m_loop(loop)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_refused)
            return;
        g_loops.push_back(loop);
        m_registered = true;
    }
    ~LoopRegistration()
    {
        if (!m_registered)
            return;
        std::lock_guard<std::mutex> lock(g_mutex);
        g_loops.erase(std::remove(g_loops.begin(), g_loops.end(), m_loop), g_loops.end());
    }
    bool registered() const { return m_registered; }

private:
    QEventLoop *m_loop;
    bool m_registered = false;
};

bool download(const QString &address, const QString &fileName, const DownloadOptions &options)
{
    const QUrl url(address, QUrl::StrictMode);
    // Only web addresses: a description must not make the program copy local
    // files (file:) or anything else the network layer happens to understand.
    if (!isWebAddress(url) || isReservedInvalidHost(url))
        return false;

    QEventLoop loop;
    LoopRegistration registration(&loop);
    if (!registration.registered())
        return false;

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    // Redirects are followed, but never from https down to http. (The policy
    // that asks before each hop loses its way after the first one in Qt 6.4.)
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(options.maxRedirects);

    QByteArray body;
    bool tooLarge = false;
    bool refusedRedirect = false;

    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&loop] { loop.exit(TimedOut); });
    // The network layer's own time-out only notices silence; a server that
    // drips a byte now and then is stopped by this one.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(TimedOut); });

    QNetworkReply *reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&loop] { loop.exit(Finished); });
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&, reply](const QUrl &target) {
        // A redirect may only lead to another web address.
        if (!isWebAddress(target)) {
            refusedRedirect = true;
            reply->abort();
            return;
        }
        connectTimer.start(options.connectTimeoutMs);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
        if (tooLarge)
            return;
        body += reply->readAll();
        if (body.size() > options.maxBytes) {
            tooLarge = true;
            body.clear();
            reply->abort();
        }
    });

    connectTimer.start(options.connectTimeoutMs);
    deadline.start(options.totalTimeoutMs);
    const int how = reply->isFinished() ? int(Finished) : loop.exec();
    connectTimer.stop();
    deadline.stop();

    bool ok = false;
    if (how == Finished && !tooLarge && !refusedRedirect && reply->error() == QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300) {
            body += reply->readAll();
            ok = body.size() <= options.maxBytes;
        }
    }
    if (!reply->isFinished())
        reply->abort();
    delete reply;
    if (!ok)
        return false;

    // The body is complete: write it through a temporary file renamed into
    // place, so nobody ever sees half of it.
    QSaveFile out(fileName);
    return out.open(QIODevice::WriteOnly) && out.write(body) == body.size() && out.commit();
}

} // namespace

bool DownloadToFile(const QString &address, const QString &fileName)
{
    return DownloadToFile(address, fileName, DownloadOptions());
}

bool DownloadToFile(const QString &address, const QString &fileName, const DownloadOptions &options)
{
    try {
        return download(address, fileName, options);
    } catch (...) {
        return false;
    }
}

void AbortAllDownloads()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_refused = true;
    // Each loop is told on its own thread; a loop that is gone by then takes
    // the request with it, since posted calls die with their context object.
    for (QEventLoop *loop : g_loops)
        QMetaObject::invokeMethod(
            loop,
            [loop] {
                // Taking the lock orders this call after its posting in a way
                // thread checkers can see (the event queue's own lock is not).
                std::lock_guard<std::mutex> exitLock(g_mutex);
                loop->exit(Aborted);
            },
            Qt::QueuedConnection);
}
