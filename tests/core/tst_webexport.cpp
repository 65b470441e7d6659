// The web page with media: written from a real store and real files, read
// back with html.parser (read_export.py web).
#include "core/accountfiles.h"
#include "core/conversation.h"
#include "core/export/queryrowsource.h"
#include "core/export/webwriter.h"
#include "core/documentsfolder.h"
#include "core/interfacelanguage.h"
#include "core/messagestore.h"
#include "core/messagecontent.h"
#include "core/sqlite.h"
#include "support/exportfixture.h"
#include "support/exportreader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

constexpr qint64 T0 = 1357380000;   // 2013-01-05 10:00:00 UTC
// The group's user name. It is both a contact and the conversation, and its MD5 names the
// conversation's media folders.
const QString kGroup = QStringLiteral("family@chatroom");

// A row's expected time cell. Each message is one minute after the one before, so row r shows
// Time(r).
QString Time(int minute)
{
    return QDateTime::fromSecsSinceEpoch(T0 + 60 * minute, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
}

QString AppMsg(const QString &inner)
{
    return "<msg><appmsg>" + inner + "</appmsg></msg>";
}

// One message of the fixture and what the page must show for it.
struct Expected
{
    // Read from the expectations: a contact given a second name shows that name (明哥), a sender
    // with no contact shows its id, one's own messages show 我, and the system notice shows none.
    QString sender;
    QString content;    // the cell's text ("" for a picture shown as one)
    QString media;      // the copied file the cell links to, or empty
    QString link;       // an http/https address the cell links to, or empty
};

// Merges the reader's error and its problems into one list, so an empty list means the page read
// back cleanly.
QStringList Problems(const QJsonObject &result)
{
    QStringList out;
    if (result.contains("error"))
        out << result.value("error").toString();
    for (const QJsonValue &p : result.value("problems").toArray())
        out << p.toString();
    return out;
}

// A group conversation with every kind of media and content, and its files
// present, missing, corrupt or outside the account folder.
struct WebFixture
{
    // The store is filled in message order, and expected gets one entry per message, so
    // expected[r] describes row r of the page.
    WebFixture()
    {
        // The account must exist before FixtureStore opens its store path below.
        account = folder.addAccount();
        hash = Md5Lower(kGroup);
        // A picture kept outside the account folder. A symbolic link to it stands for a file that
        // leaves the account.
        outside = folder.root() + "/outside.jpg";
        WriteJpeg(outside, Qt::green, 20, 20);

        FixtureStore fx(ExportFolderFixture::storePath(account));
        fx.addContact(kGroup, QString("家人<群>"));
        fx.addContact("wxid_remark", QString("小明"), QString("明哥"));
        fx.addContact("wxid_nick", QString("小红"));
        // Shared with the lambda below. It advances once per message, so message n is stored at T0
        // + 60·n.
        int minute = 0;
        // Puts the store's message id in place of <id>, because copied media are named by message
        // id.
        const auto add = [&](int type, int des, const QString &message, const Expected &e) {
            const qint64 id = fx.addMessage(kGroup, T0 + 60 * minute++, message, type, des);
            Expected x = e;
            x.media.replace("<id>", QString::number(id));
            expected << x;
            return id;
        };
        add(1, 1, "wxid_remark:\n你好 😀", {"明哥", "你好 😀", "", ""});
        add(1, 0, "<b>hi</b> & bye", {"我", "<b>hi</b> & bye", "", ""});
        // Only this picture is written through the fixture. It is the one that must be copied byte
        // for byte.
        const qint64 present = add(3, 1, "wxid_nick:\n<msg><img/></msg>", {"小红", "", "<id>.jpg", ""});
        ExportFolderFixture::addPicture(account, kGroup, present);
        // Only a .pic_thum file exists, so the page is expected to copy the thumbnail as
        // <id>_thum.jpg.
        const qint64 thumbOnly = add(3, 0, "<msg/>", {"我", "", "<id>_thum.jpg", ""});
        WriteJpeg(PictureDir() + QString::number(thumbOnly) + ".pic_thum", Qt::yellow, 10, 10);
        // No file at all: the cell shows the picture's placeholder text and links to nothing.
        add(3, 1, "wxid_nick:\n<msg/>", {"小红", "@双击打开图片", "", ""});   // missing
        const qint64 corrupt = add(3, 1, "wxid_nick:\n<msg/>", {"小红", "@双击打开图片", "", ""});
        // Bytes that are no picture give the same placeholder as a missing file.
        WriteBytes(PictureDir() + QString::number(corrupt) + ".pic", "this is no picture");
        const qint64 leaving = add(3, 1, "wxid_nick:\n<msg/>", {"小红", "@双击打开图片", "", ""});
        // QFile::link creates no folders, and none may exist yet for this path.
        QDir().mkpath(PictureDir());
        QFile::link(outside, PictureDir() + QString::number(leaving) + ".pic");
        // playlength 37 is shown as 0:37, and the .mp4 is copied because it exists.
        const qint64 video = add(43, 0, "<msg><videomsg playlength=\"37\"/></msg>", {"我", "[视频] 0:37", "<id>.mp4", ""});
        WriteBytes(account + "Video/" + hash + "/" + QString::number(video) + ".mp4", "mp4 data");
        add(43, 1, "wxid_nick:\n<msg><videomsg playlength=\"12\"/></msg>", {"小红", "[视频] 0:12", "", ""});
        // voicelength 3200 is shown as 0:03, so the value is taken as milliseconds and cut to
        // whole seconds.
        const qint64 voice = add(34, 1, "wxid_remark:\n<msg><voicemsg voicelength=\"3200\"/></msg>",
                                 {"明哥", "[语音] 0:03", "<id>.aud", ""});
        WriteBytes(account + "Audio/" + hash + "/" + QString::number(voice) + ".aud", "aud data");
        add(34, 1, "wxid_remark:\n<msg/>", {"明哥", "@语音文件", "", ""});
        // The &amp; in the XML becomes a plain &, and the quotes become %22 in the link the page
        // carries.
        add(49, 1, "wxid_stranger:\n" + AppMsg("<title>文章</title><des>说明</des><type>5</type>"
                                                "<url>https://example.com/?a=1&amp;b=\"2\"</url>"),
            {"wxid_stranger", "[链接] 文章 — 说明", "", "https://example.com/?a=1&b=%222%22"});
        // A javascript: address gives no link, and the CDATA title is shown as text rather than
        // markup.
        add(49, 1, "wxid_nick:\n" + AppMsg("<title><![CDATA[<script>alert(1)</script>]]></title><type>5</type>"
                                            "<url>javascript:alert(1)</url>"),
            {"小红", "[链接] <script>alert(1)</script>", "", ""});
        const QString broken = "<msg><appmsg><title>x</tit><img src=x onerror=alert(1)>";
        // XML that does not parse is shown as the raw stored text.
        add(49, 1, "wxid_nick:\n" + broken, {"小红", broken, "", ""});
        // A title 1 048 576 characters long. The "*" makes pageAndFolder check only that the cell
        // is cut short.
        add(49, 0, AppMsg("<title>" + QString(1 << 20, u'长') + "</title><type>6</type>"), {"我", "*", "", ""});
        // Type 10000 with des 2 is a system notice: no sender cell text.
        add(10000, 2, "你已添加了对方", {"", "@你已添加了对方", "", ""});
    }

    QString PictureDir() const { return account + "Img/" + hash + "/"; }

    // Writes the page through the same path talvoro-export takes.
    bool write(const QString &page, QString *error, const QString &indexPage = QString())
    {
        // Read-only, as the exporter opens a store, so the export cannot change the fixture.
        SqlConnection db;
        if (!db.open(ExportFolderFixture::storePath(account), SqlConnection::ReadOnly)) {
            *error = db.errorText();
            return false;
        }
        SqlQuery q(&db);
        const ConversationStatement st = WholeConversation(hash);
        q.setSql(st.sql);
        q.setParams(st.params);
        // Restricts the query to the columns MessageQueryWebSource reads.
        q.setLoadedFields(MessageQueryWebSource::fields());
        q.open();
        ContactNames names(db);
        // Group mode is what splits each member's "id:\n" prefix off the stored text. The lookup
        // turns ids into names.
        const MessageContentReader reader(IsGroupChat(kGroup), names.lookup());
        const MessageQueryWebSource source(q, reader, "家人<群>");
        // The resolver is bound to this account, so files outside it, like outside.jpg, are never
        // found.
        return WriteWebExport(page, source, {"家人<群>", kGroup, hash, indexPage}, FolderFileResolver(account),
                              error);
    }

    // The fixture owns the temporary account folder, so the store and media live exactly as long
    // as the WebFixture.
    ExportFolderFixture folder;
    QString account;
    QString hash;
    QString outside;
    QList<Expected> expected;
};

} // namespace

class TestWebExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pageAndFolder();
    void englishPage();
    void writtenAgainReplacesTheFolder();
    void unwritableFolderKeepsEarlierPage();
    void failedCopyKeepsEarlierExport();
    void resolverStaysInTheAccount_data();
    void resolverStaysInTheAccount();
    void conversationReadByKeyGivesTheSamePage_data();
    void conversationReadByKeyGivesTheSamePage();
};

void TestWebExport::initTestCase()
{
    // Skips every test when python3 is absent, since each one reads its page back through it.
    if (PythonWithXlrd().isEmpty())
        QSKIP("python3 (Debian) is needed to read the page back");
}

void TestWebExport::pageAndFolder()
{
    WebFixture fx;
    QTemporaryDir out;
    // The name has no characters to escape, so the media folder's name is expected to be
    // 家人_群_files.
    const QString page = out.filePath("家人_群.html");
    QString error;
    QVERIFY2(fx.write(page, &error, "index.html"), qPrintable(error));

    // Only the page and its folder; nothing temporary left behind.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"家人_群.html", "家人_群_files"}));

    // The Python reader turns the HTML into JSON: heading, rows with cells, links and images, tags
    // seen, and files in the media folder.
    const QJsonObject got = ReadExportBack("web", page);
    // The reader flags every address that is neither http/https nor inside
    // the export's folder, and every link in the media folder.
    QVERIFY2(Problems(got).isEmpty(), qPrintable(Problems(got).join('\n')));
    // The fixture stores script tags and an onerror attribute in message text, and none of them
    // may become markup.
    const QJsonObject tags = got.value("tags").toObject();
    QVERIFY(!tags.contains("script"));
    QVERIFY(!tags.contains("iframe"));
    QCOMPARE(got.value("event_attributes").toArray().size(), 0);

    // The heading: display name, user name, count, first and last dates.
    const QString heading = got.value("heading").toString();
    // The fixture has 16 messages, so the heading must say 共 16 条消息 and span Time(0) to Time(15).
    for (const QString &part : {QString("家人<群>"), kGroup, QString("共 %1 条消息").arg(fx.expected.size()),
                                Time(0), Time(int(fx.expected.size()) - 1), QString("返回目录")})
        QVERIFY2(heading.contains(part), qPrintable(heading + " lacks " + part));
    QVERIFY(got.value("links").toArray().contains(QJsonValue("index.html")));

    // Every message, in order, with its sender and content.
    const QJsonArray rows = got.value("rows").toArray();
    QCOMPARE(rows.size(), fx.expected.size());
    QStringList copied;
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonObject row = rows[r].toObject();
        const QJsonArray cells = row.value("cells").toArray();
        const Expected &e = fx.expected[r];
        // Every row has three cells: time, sender and content.
        QCOMPARE(cells.size(), 3);
        QCOMPARE(cells[0].toString(), Time(r));
        QCOMPARE(cells[1].toString(), e.sender);
        if (e.content == "*")
            QVERIFY(cells[2].toString().size() < 300);   // the 1 MB title is cut
        else
            QCOMPARE(cells[2].toString(), e.content);
        QStringList links;
        for (const QJsonValue &l : row.value("links").toArray())
            links << l.toString();
        QStringList images;
        for (const QJsonValue &i : row.value("images").toArray())
            images << i.toString();
        // Media links are relative, under the page's folder name in the escaped form the page
        // writes it.
        const QString media = e.media.isEmpty() ? QString() : "%E5%AE%B6%E4%BA%BA_%E7%BE%A4_files/" + e.media;
        QStringList expectedLinks;
        if (!media.isEmpty())
            expectedLinks << media;
        if (!e.link.isEmpty())
            expectedLinks << e.link;
        // A media link comes before a web link, and rows without either have no links at all.
        QCOMPARE(links, expectedLinks);
        // Pictures as thumbnails linked to themselves.
        const bool picture = e.media.endsWith(".jpg");
        // Only .jpg copies are also shown as an image. Video and voice are plain links.
        QCOMPARE(images, picture ? QStringList{media} : QStringList());
        if (!e.media.isEmpty())
            copied << e.media;
    }
    for (const QJsonValue &img : got.value("images").toArray())
        QCOMPARE(img.toObject().value("loading").toString(), QString("lazy"));

    // Each file copied once, named by message id, nothing else in the folder.
    QStringList files;
    for (const QJsonValue &f : got.value("files").toArray())
        files << f.toString();
    // Sorted before comparing with the reader's list of files, so the test does not depend on row
    // order.
    copied.sort();
    QCOMPARE(files, copied);
    // The copies are the files themselves.
    QFile picture(out.filePath("家人_群_files/" + fx.expected[2].media));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    // The source picture sits beside the store's DB folder. 3 is the id the third message, the
    // present picture, gets.
    QFile source(ExportFolderFixture::storePath(fx.account).replace("DB/MM.sqlite", "Img/" + fx.hash + "/3.pic"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(picture.readAll(), source.readAll());
}

// In the English interface the page's own texts and the sender of one's own
// messages are English; the stored content stays as it is.
void TestWebExport::englishPage()
{
    // Installed before the fixture and the write, so the page's texts are translated while it is
    // written.
    QTranslator *english = InstallInterfaceTranslation(*QCoreApplication::instance(), InterfaceLanguage::English);
    QVERIFY(english);
    WebFixture fx;
    QTemporaryDir out;
    const QString page = out.filePath("p.html");
    QString error;
    const bool written = fx.write(page, &error, "index.html");
    // Removed before any QVERIFY can return, so a failure never leaves English on for the tests
    // after it.
    QCoreApplication::removeTranslator(english);
    delete english;
    QVERIFY2(written, qPrintable(error));

    const QJsonObject got = ReadExportBack("web", page);
    const QString heading = got.value("heading").toString();
    for (const QString &part : {QString("User name: ") + kGroup, QString("%1 messages").arg(fx.expected.size()),
                                QString("Back to the index")})
        QVERIFY2(heading.contains(part), qPrintable(heading + " lacks " + part));
    const QJsonArray rows = got.value("rows").toArray();
    QCOMPARE(rows.size(), fx.expected.size());
    int own = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const QString sender = rows[r].toObject().value("cells").toArray().at(1).toString();
        // With the translator gone, DirectionLabel gives the label the fixture expects for one's
        // own messages.
        if (fx.expected[r].sender == DirectionLabel(Direction::Sent)) {
            QCOMPARE(sender, QString("Me"));
            ++own;
        } else {
            QCOMPARE(sender, fx.expected[r].sender);
        }
    }
    // Proves the English branch ran at least once.
    QVERIFY(own > 0);
}

void TestWebExport::writtenAgainReplacesTheFolder()
{
    WebFixture fx;
    QTemporaryDir out;
    const QString page = out.filePath("p.html");
    // A leftover file from an earlier export must not survive a new one.
    QVERIFY(WriteBytes(out.filePath("p_files/stale.jpg"), "from an earlier export"));
    QVERIFY(WriteBytes(page, "earlier page"));
    QString error;
    QVERIFY2(fx.write(page, &error), qPrintable(error));
    // The media folder is replaced as a whole, not merged with the old one.
    QVERIFY(!QFile::exists(out.filePath("p_files/stale.jpg")));
    QVERIFY(QFile::exists(out.filePath("p_files/3.jpg")));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"p.html", "p_files"}));
    const QJsonObject got = ReadExportBack("web", page);
    QVERIFY2(Problems(got).isEmpty(), qPrintable(Problems(got).join('\n')));
    QCOMPARE(got.value("rows").toArray().size(), fx.expected.size());
    // Without an index page there is no way back to one.
    QVERIFY(!got.value("links").toArray().contains(QJsonValue("index.html")));
}

void TestWebExport::unwritableFolderKeepsEarlierPage()
{
    // A folder that cannot be written: no page, the earlier one stays.
    WebFixture fx;
    QTemporaryDir out;
    QString error;
    // Under a plain file nothing can be made, whoever runs it.
    QVERIFY(WriteBytes(out.filePath("plain"), "x"));
    // The parent is a plain file, so no folder can be made there. The error must name the media
    // folder.
    QVERIFY(!fx.write(out.filePath("plain/q.html"), &error));
    QVERIFY2(error.contains("plain/q_files"), qPrintable(error));
    // Nothing is left behind: no page, no media folder, no temporary file.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"plain"}));

    QVERIFY(WriteBytes(out.filePath("blocked/q.html"), "earlier"));
    // Read and enter only: the folder can be listed, but nothing can be created in it.
    QVERIFY(QFile::setPermissions(out.filePath("blocked"), QFile::ReadOwner | QFile::ExeOwner));
    // Tries a real write, because permission bits alone do not stop a root user.
    if (QFileInfo(out.filePath("blocked")).isWritable() && QFile(out.filePath("blocked/x")).open(QIODevice::WriteOnly))
        QSKIP("running as root: permissions do not stop writes");
    // The earlier page must survive the failed write unchanged.
    QVERIFY(!fx.write(out.filePath("blocked/q.html"), &error));
    QVERIFY(!error.isEmpty());
    QFile earlier(out.filePath("blocked/q.html"));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
}

void TestWebExport::failedCopyKeepsEarlierExport()
{
    // The disk fills up while a picture is copied: files may not grow past
    // the limit, which the page itself stays well within.
    WebFixture fx;
    // 8 MiB, larger than the 5 MiB limit set below, so copying it must fail part way.
    QByteArray big(8 << 20, 'x');
    big.replace(0, 3, "\xFF\xD8\xFF");
    // Replaces the fixture's picture 3.pic, the one the page copies.
    QVERIFY(WriteBytes(fx.PictureDir() + "3.pic", big));
    QTemporaryDir out;
    const QString page = out.filePath("p.html");
    QVERIFY(WriteBytes(page, "earlier page"));
    QVERIFY(WriteBytes(out.filePath("p_files/old.jpg"), "from an earlier export"));

    rlimit before{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
    rlimit limited = before;
    limited.rlim_cur = 5 << 20;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString error;
    const bool written = fx.write(page, &error);
    // Restored right after the write and before any check, so a failing QVERIFY cannot leave the
    // limit or the handler in place.
    QVERIFY(setrlimit(RLIMIT_FSIZE, &before) == 0);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QVERIFY2(error.contains("p_files"), qPrintable(error));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"p.html", "p_files"}));
    // The earlier media folder is kept as it was, and nothing from the failed copy is added to it.
    QCOMPARE(QDir(out.filePath("p_files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"old.jpg"}));
    QFile earlier(page);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier page"));
}

void TestWebExport::resolverStaysInTheAccount_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("found");
    // Each row gives a path relative to the account and whether the resolver should return a local
    // file for it.
    QTest::newRow("file inside") << "Img/h/1.pic" << true;
    QTest::newRow("link inside to inside") << "Img/h/2.pic" << true;
    QTest::newRow("missing") << "Img/h/9.pic" << false;
    QTest::newRow("parent") << "Img/../../outside.jpg" << false;
    QTest::newRow("parent at start") << "../outside.jpg" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    // A symbolic link whose target lies outside the account must not be followed out.
    QTest::newRow("link leaving") << "Img/h/3.pic" << false;
    // The link is on a folder in the path, not on the file itself.
    QTest::newRow("folder link leaving") << "Out/outside.jpg" << false;
    QTest::newRow("a folder") << "Img/h" << false;
    QTest::newRow("empty") << "" << false;
    // Backslashes are not path separators here, so this names no file.
    QTest::newRow("backslash") << "Img\\h\\1.pic" << false;
}

void TestWebExport::resolverStaysInTheAccount()
{
    QFETCH(QString, relative);
    QFETCH(bool, found);
    ExportFolderFixture folder;
    const QString account = folder.addAccount();
    QVERIFY(WriteBytes(account + "Img/h/1.pic", "inside"));
    // Links to a file inside the account, so it is found and reads as "inside".
    QVERIFY(QFile::link(account + "Img/h/1.pic", account + "Img/h/2.pic"));
    QVERIFY(WriteBytes(folder.root() + "/outside.jpg", "outside"));
    QVERIFY(QFile::link(folder.root() + "/outside.jpg", account + "Img/h/3.pic"));
    // Out links to the folder that holds the account, so Out/outside.jpg reaches a file outside
    // it.
    QVERIFY(QFile::link(folder.root(), account + "Out"));
    // A fresh resolver, and one that has answered for the other paths
    // first: what it keeps of earlier answers changes none.
    const AccountFileResolver used = FolderFileResolver(account);
    // Primes the resolver with answers for other paths, including misses, before the real checks.
    for (const char *other : {"Img/h/1.pic", "Img/h/3.pic", "Out/outside.jpg", "Img/h/9.pic", "Img/h"})
        used(QString::fromLatin1(other));
    for (const AccountFileResolver &resolve : {FolderFileResolver(account), used}) {
        const QString local = resolve(relative);
        QCOMPARE(!local.isEmpty(), found);
        if (found) {
            QFile f(local);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("inside"));
        }
    }
    // A file that comes after a first miss, in a folder that came with it, is found.
    QVERIFY(used("Later/1.pic").isEmpty());
    QVERIFY(WriteBytes(account + "Later/1.pic", "inside"));
    QVERIFY(!used("Later/1.pic").isEmpty());
}

void TestWebExport::conversationReadByKeyGivesTheSamePage_data()
{
    // The messages' CreateTime values, and the heading's first and last time.
    QTest::addColumn<QVariantList>("times");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // Stored out of order: the heading takes the smallest and largest time, T0 and T0 + 3600,
    // which are Time(0) and Time(60).
    QTest::newRow("whole numbers") << QVariantList{T0 + 120, T0, T0 + 60, T0 + 3600} << Time(0) << Time(60);
    QTest::newRow("one alone") << QVariantList{T0 + 60} << Time(1) << Time(1);
    // A message with no time is left out of the heading's range.
    QTest::newRow("one without a time") << QVariantList{T0 + 60, QVariant(), T0} << Time(0) << Time(1);
    // The time stored as text does not count: the range stays Time(0) to Time(1).
    QTest::newRow("one as text") << QVariantList{T0, QStringLiteral("2013-01-05 11:00:00"), T0 + 60} << Time(0)
                                 << Time(1);
    // 2^50 is outside the range of usable times and is left out, so the heading ends at Time(2).
    QTest::newRow("one out of range") << QVariantList{T0, qint64(1) << 50, T0 + 120} << Time(0) << Time(2);
}

// The page of a long conversation, whose rows are read a window at a time in
// one pass as the window's export reads them, is the page of the same rows
// read whole, byte for byte: the heading's dates come from the keys where
// every time is a whole number, from the rows otherwise.
void TestWebExport::conversationReadByKeyGivesTheSamePage()
{
    QFETCH(QVariantList, times);
    QFETCH(QString, first);
    QFETCH(QString, last);
    ExportFolderFixture folder;
    const QString account = folder.addAccount();
    const QString user = QStringLiteral("wxid_friend");
    {
        FixtureStore fx(ExportFolderFixture::storePath(account));
        fx.addContact(user, QStringLiteral("朋友"));
        // Direction alternates with n, so both sent and received rows occur.
        for (int n = 0; n < times.size(); ++n)
            fx.addMessage(user, times.at(n), QStringLiteral("消息 %1").arg(n), 1, n % 2);
    }
    SqlConnection db;
    QVERIFY2(db.open(ExportFolderFixture::storePath(account), SqlConnection::ReadOnly), qPrintable(db.errorText()));
    const ConversationStatement st = WholeConversation(Md5Lower(user));
    const MessageContentReader reader(false, SenderNameLookup());
    QTemporaryDir out;
    // Returns the page's bytes, or the error text when something fails, so the comparison below
    // shows what went wrong.
    const auto writePage = [&](bool byKey, const QString &name) {
        SqlQuery q(&db);
        q.setSql(st.sql);
        q.setParams(st.params);
        q.setLoadedFields(MessageQueryWebSource::fields());
        if (byKey)
            q.setKeyedRows(st.keyed);
        q.open();
        // If the query did not honour the keyed request, the test would compare two whole reads,
        // so this returns an error instead.
        if (q.isKeyed() != byKey)
            return QByteArray("keyed read not as asked");
        const SqlInOrderReading inOrder(&q);
        const MessageQueryWebSource source(q, reader, QStringLiteral("朋友"));
        QString error;
        const QString page = out.filePath(name);
        if (!WriteWebExport(page, source, {QStringLiteral("朋友"), user, Md5Lower(user), QString()},
                            FolderFileResolver(account), &error))
            return error.toUtf8();
        QFile f(page);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
    };
    const QByteArray whole = writePage(false, QStringLiteral("whole.html"));
    const QByteArray byKey = writePage(true, QStringLiteral("keyed.html"));
    // Only the whole read's heading is checked for the dates; the keyed page must then equal it
    // byte for byte.
    QVERIFY2(whole.contains(QStringLiteral("，%1 至 %2").arg(first, last).toUtf8()), whole.constData());
    // The pages differ in no byte (their titles are the contact's name).
    QCOMPARE(byKey, whole);
}

// No GUI is needed: the page is written and read back as files.
QTEST_GUILESS_MAIN(TestWebExport)
#include "tst_webexport.moc"
