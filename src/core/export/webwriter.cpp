#include "core/export/webwriter.h"

#include "core/export/exportfile.h"
#include "core/export/htmlwriter.h"
#include "core/messagecontent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// No script at all, and the page may fetch nothing but its own folder's
// pictures; everything else is plain markup and one style sheet.
const char kPageHead[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"zh-CN\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src file: 'self'; "
    "style-src 'unsafe-inline'\">\n"
    "<meta name=\"referrer\" content=\"no-referrer\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>%1</title>\n"
    "<style>\n"
    "body{margin:0 auto;padding:16px 24px;max-width:1400px;background:#fff;color:#222;"
    "font-family:\"Microsoft YaHei\",\"Noto Sans CJK SC\",\"WenQuanYi Micro Hei\",\"Noto Color Emoji\","
    "\"Apple Color Emoji\",\"Segoe UI Emoji\",sans-serif;font-size:15px;line-height:1.6}\n"
    "header{border-bottom:2px solid #4a6785;margin-bottom:12px;padding-bottom:8px}\n"
    "h1{font-size:22px;margin:0 0 4px;color:#2f4a66}\n"
    "header p{margin:2px 0;color:#555}\n"
    "nav{margin-top:6px}\n"
    "table{border-collapse:collapse;width:100%}\n"
    "th{position:sticky;top:0;background:#e7ebf0;border-bottom:1px solid #b8c4d0;padding:6px 10px;"
    "text-align:left;font-weight:bold}\n"
    "td{padding:6px 10px;border-bottom:1px solid #e4e8ec;vertical-align:top}\n"
    "td.t{white-space:nowrap;color:#666;font-variant-numeric:tabular-nums;width:1%}\n"
    "td.s{white-space:nowrap;font-weight:bold;width:1%}\n"
    "td.c{white-space:pre-wrap;word-break:break-word}\n"
    "tr.o td.s,tr.o td.c{color:rgb(0,128,0)}\n"
    "tr.r td.s,tr.r td.c{color:rgb(128,0,0)}\n"
    "td.c img{display:block;max-width:240px;max-height:240px;width:auto;height:auto;border:1px solid #ccc;"
    "border-radius:4px}\n"
    "a{color:#1d5fa8}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n";

// The table's head, its captions in the interface's language.
QString TableHead()
{
    return QStringLiteral("<table>\n<thead>\n<tr><th>") + QCoreApplication::translate("WebExport", "时间")
           + QStringLiteral("</th><th>") + QCoreApplication::translate("WebExport", "发送者")
           + QStringLiteral("</th><th>") + QCoreApplication::translate("WebExport", "内容")
           + QStringLiteral("</th></tr>\n</thead>\n<tbody>\n");
}
const char kPageTail[] = "</tbody>\n</table>\n</body>\n</html>\n";

// What a picture file holds, by its first bytes: the extension it is copied
// under, or empty when it is no picture a browser shows.
QString PictureExtension(const QString &path)
{
    // Unbuffered: a buffered read of the first bytes reads a whole buffer's
    // worth, most of a picture, and there are thousands.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    const QByteArray head = f.read(12);
    if (head.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("png");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (head.startsWith("BM"))
        return QStringLiteral("bmp");
    return QString();
}

QString Escaped(const QString &text)
{
    return HtmlCellText(text);
}

// Copies in the kernel where it can: no bytes pass through the process.
// False when it copied nothing and the caller is to copy by hand.
bool CopyInKernel(QFile &in, QFile &out, bool *failed)
{
    *failed = false;
#ifdef Q_OS_LINUX
    bool copiedAny = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, 1 << 30, 0);
        if (n > 0) {
            copiedAny = true;
            continue;
        }
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        // Filesystems that cannot (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP) leave
        // it to the plain copy, unless part of the file went already.
        *failed = copiedAny;
        return copiedAny;
    }
#else
    Q_UNUSED(in);
    Q_UNUSED(out);
    return false;
#endif
}

// A plain copy. QFile::copy would write through a save file, which syncs
// every copy to the disk on its own: with thousands of pictures that is most
// of the export's time. The folder is synced once, before it takes its place.
bool CopyFile(const QString &source, const QString &target)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
        || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return false;
    bool failed = false;
    const bool copied = CopyInKernel(in, out, &failed);
    if (failed) {
        out.remove();
        return false;
    }
    // One buffer for every copy: a fresh one per file is a fresh mapping
    // whose pages fault in each time.
    thread_local QByteArray buffer(256 * 1024, Qt::Uninitialized);
    while (!copied) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            out.remove();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            out.remove();
            return false;
        }
    }
    out.close();
    return out.error() == QFileDevice::NoError;
}

// Puts the folder's files onto the disk: once at the end, before the folder
// takes its place, and meanwhile, when asked, on a thread of its own, so that
// the last sync finds little left to wait for. The writing itself is the
// kernel's, in its own threads, either way.
class FolderSync
{
public:
    explicit FolderSync(const QString &folder)
    {
#ifdef Q_OS_LINUX
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0)
            m_thread = std::thread([this] { work(); });
#else
        Q_UNUSED(folder);
#endif
    }
    ~FolderSync()
    {
        stop();
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    FolderSync(const FolderSync &) = delete;
    FolderSync &operator=(const FolderSync &) = delete;

    // A sync, unless one is under way already.
    void ask()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_wanted = true;
        m_changed.notify_one();
    }
    // The last sync, after the one under way; false when it or an earlier one
    // failed. The same descriptor serves every sync, so a write error the
    // disk reports is told by the sync it meets and remembered.
    bool finish()
    {
        stop();
#ifdef Q_OS_LINUX
        return m_fd >= 0 && ::syncfs(m_fd) == 0 && !m_failed;
#else
        return true;
#endif
    }

private:
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_changed.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    void work()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_wanted || m_stopping; });
                if (m_stopping)
                    return;
                m_wanted = false;
            }
#ifdef Q_OS_LINUX
            if (::syncfs(m_fd) != 0) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_failed = true;
            }
#endif
        }
    }

    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_wanted = false;
    bool m_stopping = false;
    bool m_failed = false;   // the thread's, until it is joined
    std::thread m_thread;
};

// Copies files on a thread of its own, in the order asked, while the page's
// rows are read and written: copying thousands of pictures is a third of the
// export's work. At most a few hundred copies wait, so memory does not grow
// with the pictures. The first failure stops the copying; later ones are not
// tried.
class CopyQueue
{
public:
    explicit CopyQueue(FolderSync &sync) : m_sync(sync), m_thread([this] { work(); }) {}
    ~CopyQueue() { finish(true); }
    CopyQueue(const CopyQueue &) = delete;
    CopyQueue &operator=(const CopyQueue &) = delete;

    // Copies source as target, unless target is there already (copied earlier
    // in this export): the file names are the messages' own.
    void post(QString source, QString target)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [this] { return m_jobs.size() < kWaiting || m_failed || m_stopping; });
        if (m_failed || m_stopping)
            return;
        m_jobs.push_back({std::move(source), std::move(target)});
        // The thread takes every waiting job at once: it needs waking only
        // when it found none.
        if (m_jobs.size() == 1)
            m_ready.notify_one();
    }
    bool failed() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_failed;
    }
    // Waits for every copy asked for (or, dropping, for the one under way).
    void finish(bool dropping = false)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            if (dropping) {
                m_jobs.clear();
                m_dropped = true;
            }
            m_ready.notify_one();
            m_room.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    // How many files were copied; once finished.
    int copied() const { return m_copied; }

private:
    static constexpr size_t kWaiting = 256;
    static constexpr int kFilesPerSync = 6144;
    struct Job
    {
        QString source;
        QString target;
    };

    void work()
    {
        std::deque<Job> taken;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
                if (m_jobs.empty())
                    return;
                taken.swap(m_jobs);
                m_room.notify_all();
            }
            for (const Job &job : taken) {
                if (m_dropped)
                    return;
                if (QFileInfo::exists(job.target))
                    continue;
                if (!CopyFile(job.source, job.target)) {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_failed = true;
                    m_jobs.clear();
                    m_room.notify_all();
                    return;
                }
                // The disk starts on what is there while more is copied.
                if (++m_copied % kFilesPerSync == 0)
                    m_sync.ask();
            }
            taken.clear();
        }
    }

    FolderSync &m_sync;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;   // a job is waiting, or the end
    std::condition_variable m_room;    // a job was taken, or the end
    std::deque<Job> m_jobs;
    bool m_failed = false;
    bool m_stopping = false;
    std::atomic<bool> m_dropped{false};   // read by the thread between copies
    int m_copied = 0;   // the thread's own until it is joined
    std::thread m_thread;   // last: starts once the rest is there
};

class MediaCopier
{
public:
    MediaCopier(const QString &tempFolder, const QString &hrefFolder, const AccountFileResolver &resolve)
        : m_folder(tempFolder), m_href(hrefFolder), m_resolve(resolve), m_sync(tempFolder), m_queue(m_sync)
    {
    }

    // Has the file of the account-relative path copied as name (once);
    // returns the page's address of the copy, or empty when there is no such
    // file. ext is asked of the source file when given. A copy that fails
    // makes failed() true, and the export is given up.
    QString copy(const QString &relativePath, const QString &baseName,
                 QString (*extensionOf)(const QString &) = nullptr, const QString &fixedExtension = QString())
    {
        const QString source = m_resolve ? m_resolve(relativePath) : QString();
        if (source.isEmpty())
            return QString();
        const QString ext = extensionOf ? extensionOf(source) : fixedExtension;
        if (ext.isEmpty())
            return QString();
        const QString name = baseName + u'.' + ext;
        m_queue.post(source, m_folder + u'/' + name);
        return m_href + u'/' + name;
    }

    // Waits for the copies; false when one failed.
    bool finish()
    {
        m_queue.finish();
        return !m_queue.failed();
    }
    // Puts the copies onto the disk; false when that failed.
    bool sync() { return m_sync.finish(); }
    int copied() const { return m_queue.copied(); }
    bool failed() const { return m_queue.failed(); }

private:
    QString m_folder;
    QString m_href;
    const AccountFileResolver &m_resolve;
    FolderSync m_sync;
    CopyQueue m_queue;   // after m_sync, which it asks for syncs
};

void AppendContent(QString &out, const WebMessage &m, const WebPageInfo &info, MediaCopier &media)
{
    const QString id = QString::number(m.localId);
    if (m.localId >= 0 && !info.userHash.isEmpty()) {
        switch (m.media) {
        case WebMessage::Picture: {
            QString src = media.copy(PicturePath(info.userHash, m.localId), id, PictureExtension);
            if (src.isEmpty())
                src = media.copy(PictureThumbnailPath(info.userHash, m.localId), id + QStringLiteral("_thum"),
                                 PictureExtension);
            if (!src.isEmpty()) {
                out += QStringLiteral("<a href=\"%1\"><img loading=\"lazy\" src=\"%1\" alt=\"%2\"></a>")
                           .arg(Escaped(src), Escaped(m.content));
                return;
            }
            break;
        }
        case WebMessage::Video:
        case WebMessage::Voice: {
            const bool video = m.media == WebMessage::Video;
            const QString href = video ? media.copy(VideoPath(info.userHash, m.localId), id, nullptr,
                                                    QStringLiteral("mp4"))
                                       : media.copy(VoicePath(info.userHash, m.localId), id, nullptr,
                                                    QStringLiteral("aud"));
            if (!href.isEmpty()) {
                QString label = video ? m.content : QCoreApplication::translate("WebExport", "[语音]");
                if (!video && m.seconds >= 0)
                    label += u' ' + DurationText(m.seconds);
                out += QStringLiteral("<a href=\"%1\">%2</a>").arg(Escaped(href), Escaped(label));
                return;
            }
            break;
        }
        case WebMessage::NoMedia:
            break;
        }
    }
    const QString link = SafeLink(m.link);
    if (!link.isEmpty()) {
        out += QStringLiteral("<a href=\"%1\" rel=\"noopener noreferrer\">").arg(Escaped(link));
        out += Escaped(m.content);
        out += QLatin1String("</a>");
        return;
    }
    out += Escaped(m.content);
}

bool Fail(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

QString PicturePath(const QString &userHash, qint64 localId)
{
    return QStringLiteral("Img/%1/%2.pic").arg(userHash).arg(localId);
}

QString PictureThumbnailPath(const QString &userHash, qint64 localId)
{
    return QStringLiteral("Img/%1/%2.pic_thum").arg(userHash).arg(localId);
}

QString VideoPath(const QString &userHash, qint64 localId)
{
    return QStringLiteral("Video/%1/%2.mp4").arg(userHash).arg(localId);
}

QString VoicePath(const QString &userHash, qint64 localId)
{
    return QStringLiteral("Audio/%1/%2.aud").arg(userHash).arg(localId);
}

QString WebMediaFolderName(const QString &pageFileName)
{
    return QFileInfo(pageFileName).completeBaseName() + QStringLiteral("_files");
}

bool WriteWebExport(const QString &fileName, const WebMessageSource &source, const WebPageInfo &info,
                    const AccountFileResolver &resolve, QString *errorText)
{
    const QFileInfo page(fileName);
    const QString dir = page.absolutePath();
    const QString folderName = WebMediaFolderName(fileName);
    const QString finalFolder = dir + u'/' + folderName;

    // The media go to a folder of their own first; it takes its place
    // before the page does.
    QTemporaryDir temp(dir + QStringLiteral("/.") + folderName + QStringLiteral(".XXXXXX"));
    if (!temp.isValid())
        return Fail(errorText, QCoreApplication::translate("ExportError", "无法创建文件夹“%1”。%2")
                                   .arg(QDir::toNativeSeparators(finalFolder), temp.errorString()));
    MediaCopier media(temp.path(), QString::fromLatin1(QUrl::toPercentEncoding(folderName)), resolve);

    ExportFile file(fileName);
    if (!file.open(errorText))
        return false;

    const int rows = source.count();
    QString first, last;
    // Asking each message for its time would read the conversation twice.
    for (int r = source.timeSpan(&first, &last) ? rows : 0; r < rows; ++r) {
        const QString t = source.time(r);
        if (t.isEmpty())
            continue;
        if (first.isEmpty() || t < first)
            first = t;
        if (last.isEmpty() || t > last)
            last = t;
    }

    QString head = QString::fromUtf8(kPageHead).arg(Escaped(info.displayName));
    head += QStringLiteral("<header>\n<h1>") + Escaped(info.displayName) + QStringLiteral("</h1>\n");
    head += QStringLiteral("<p>") + QCoreApplication::translate("WebExport", "用户名：") + Escaped(info.userName)
            + QStringLiteral("</p>\n");
    head += QStringLiteral("<p>") + QCoreApplication::translate("WebExport", "共 %1 条消息").arg(rows);
    if (!first.isEmpty())
        head += QCoreApplication::translate("WebExport", "，%1 至 %2").arg(Escaped(first), Escaped(last));
    head += QStringLiteral("</p>\n");
    if (!info.indexPage.isEmpty())
        head += QStringLiteral("<nav><a href=\"%1\">%2</a></nav>\n")
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(info.indexPage)),
                         QCoreApplication::translate("WebExport", "返回目录"));
    head += QStringLiteral("</header>\n");
    head += TableHead();
    file.write(head.toUtf8());

    QString line;
    QByteArray bytes;
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    for (int r = 0; r < rows; ++r) {
        const WebMessage m = source.message(r);
        line.resize(0);
        line += m.own ? QLatin1String("<tr class=\"o\"><td class=\"t\">") : QLatin1String("<tr class=\"r\"><td class=\"t\">");
        line += Escaped(m.time);
        line += QLatin1String("</td><td class=\"s\">");
        line += Escaped(m.sender);
        line += QLatin1String("</td><td class=\"c\">");
        AppendContent(line, m, info, media);
        line += QLatin1String("</td></tr>\n");
        const qsizetype room = utf8.requiredSpace(line.size());
        if (bytes.size() < room)
            bytes.resize(room);
        const char *end = utf8.appendToBuffer(bytes.data(), line);
        file.write(bytes.constData(), end - bytes.constData());
        if (media.failed())
            return Fail(errorText, QCoreApplication::translate("ExportError", "无法写入文件夹“%1”。")
                                       .arg(QDir::toNativeSeparators(finalFolder)));
    }
    file.write(QByteArray(kPageTail));
    if (!media.finish())
        return Fail(errorText, QCoreApplication::translate("ExportError", "无法写入文件夹“%1”。")
                                   .arg(QDir::toNativeSeparators(finalFolder)));

    if (media.copied() > 0) {
        if (!media.sync())
            return Fail(errorText, QCoreApplication::translate("ExportError", "无法写入文件夹“%1”。")
                                       .arg(QDir::toNativeSeparators(finalFolder)));
        // An older folder of that name is set aside, replaced, then removed.
        QString old;
        if (QFileInfo(finalFolder).exists() || QFileInfo(finalFolder).isSymLink()) {
            old = dir + QStringLiteral("/.") + folderName + QStringLiteral(".old.") + QFileInfo(temp.path()).suffix();
            if (std::rename(QFile::encodeName(finalFolder).constData(), QFile::encodeName(old).constData()) != 0)
                return Fail(errorText, QCoreApplication::translate("ExportError", "无法替换文件夹“%1”。")
                                           .arg(QDir::toNativeSeparators(finalFolder)));
        }
        if (std::rename(QFile::encodeName(temp.path()).constData(), QFile::encodeName(finalFolder).constData())
            != 0) {
            if (!old.isEmpty())
                std::rename(QFile::encodeName(old).constData(), QFile::encodeName(finalFolder).constData());
            return Fail(errorText, QCoreApplication::translate("ExportError", "无法创建文件夹“%1”。")
                                       .arg(QDir::toNativeSeparators(finalFolder)));
        }
        temp.setAutoRemove(false);
        SetCreatedPermissions(finalFolder, true);
        if (!old.isEmpty()) {
            if (QFileInfo(old).isSymLink())
                QFile::remove(old);
            else
                QDir(old).removeRecursively();
        }
    }
    return file.commit(errorText);
}
