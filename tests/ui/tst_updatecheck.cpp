/*
 * Tests the update check: it fetches an [UpdateInfo] description over HTTP, may show a notice,
 * open a download page or ask the program to quit, and may download a banner picture into a strip
 * of the main window. Each test tells a local HTTP server what to answer, builds a Window with its
 * own environment and recording doubles, starts an UpdateCheck, and waits until no online worker
 * remains. It then inspects the recorded message boxes, opened addresses, quit count, shared
 * status values and strip widgets. init clears the shared values before each test and cleanup
 * waits out any workers, so one test's worker cannot reach into the next. quitWhileServerStalls
 * reruns this program with --quit-while-stalled, which main sends to quitWhileStalled.
 */
#include "core/documentsfolder.h"
#include "core/online/onlinestatus.h"
#include "core/online/updateinfo.h"
#include "support/widgetlookup.h"
#include "support/exportfixture.h"
#include "support/httpserver.h"
#include "support/uidoubles.h"
#include "ui/updatecheck.h"
#include "ui/clickablelabel.h"
#include "ui/onlineworker.h"
#include "ui/mainwindow.h"
#include "ui/seams.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <cstdio>
#include <functional>

namespace {

// Expected notice up to the new version number. Rows append the number and, when the description
// carries a tip long enough to show, a further line; the parts are separated by a bare \r.
const QString kNotice = QStringLiteral("程序已有新版本，请下载升级！\r当前版本号：20121107\r新版本号：");

using Keys = QList<std::pair<QString, QString>>;

// Builds a description file's text: the section header, then one key=value line per pair in the
// order given, each ending in CRLF. Nothing is escaped, so a value holding = or a line break goes
// out exactly as written.
QString descriptionText(const Keys &keys)
{
    QString text = QStringLiteral("[UpdateInfo]\r\n");
    for (const auto &[key, value] : keys)
        text += key + u'=' + value + QStringLiteral("\r\n");
    return text;
}

// UTF-8 without a BOM; encodings_data encodes descriptionText in other ways to cover the rest.
QByteArray description(const Keys &keys)
{
    return descriptionText(keys).toUtf8();
}

// A picture larger than the strip: a blue square in the top-left corner of a
// red field, so a scaled or centred drawing shows at once.
QImage bannerImage()
{
    // 400 x 100 is wider than the 295-pixel column and taller than the 60-pixel strip that
    // bannerDownloaded asks for, so any clipping or scaling changes what is seen at known points.
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter(&image).fillRect(0, 0, 24, 24, Qt::blue);
    return image;
}

// Quality 95 keeps JPEG colours within the tolerance of near; PNG and BMP are lossless either way.
QByteArray encodeImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// An animated GIF of two frames, the first blue, the second green. Qt writes
// no GIF, so the codes are laid out by hand: every pixel a literal 3-bit code,
// with a clear code before each pair so the code size never grows.
QByteArray twoFrameGif(int w, int h)
{
    // Little-endian 16-bit field, low byte first: a width of 40 goes out as 0x28 then 0x00.
    auto le16 = [](QByteArray &b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    QByteArray gif("GIF89a");
    le16(gif, w);
    le16(gif, h);
    gif.append(char(0x81)).append(char(0)).append(char(0));   // 4-colour global table
    gif.append("\x00\x00\xFF" "\x00\xFF\x00" "\x00\x00\x00" "\x00\x00\x00", 12);
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);   // loop forever
    // Colour index 0 fills the first frame and index 1 the second, each frame covering the whole w
    // x h area.
    for (int colour : {0, 1}) {
        gif.append("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8);   // 100 ms per frame
        gif.append(char(0x2C));
        le16(gif, 0);
        le16(gif, 0);
        le16(gif, w);
        le16(gif, h);
        gif.append(char(0));
        // With a minimum code size of 2, the GIF LZW stream uses 4 as the clear code and 5 as the
        // end code, and its codes start 3 bits wide.
        gif.append(char(2));   // minimum code size
        QList<int> codes;
        // After a clear, the decoder adds one table entry per code from the second code on, so two
        // pixels per clear add at most one entry and the width stays at 3 bits. For 40 x 20: 400
        // clears, 800 pixel codes and the end code make 1201 codes, or 3603 bits.
        for (int i = 0; i < w * h; ++i) {
            if (i % 2 == 0)
                codes << 4;   // clear
            codes << colour;
        }
        codes << 5;   // end of information
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        // Codes are packed least significant bit first: each one goes above the bits already
        // waiting, and whole bytes leave from the bottom. Since fewer than 8 bits wait before a
        // 3-bit code is added, acc never holds more than 10 bits.
        for (int c : codes) {
            acc |= quint32(c) << bits;
            bits += 3;
            while (bits >= 8) {
                data.append(char(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        }
        // Leftover bits go out in a final partial byte: 3603 bits make 450 full bytes plus one
        // byte carrying 3 bits, 451 in all.
        if (bits > 0)
            data.append(char(acc & 0xFF));
        // Image data goes in sub-blocks of at most 255 bytes, each led by its length. The 451
        // bytes above become blocks of 255 and 196, and the zero byte after the loop ends the
        // frame's data.
        for (int at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif.append(char(block.size())).append(block);
        }
        gif.append(char(0));
    }
    // The trailer byte ends the file after both frames.
    gif.append(char(0x3B));
    return gif;
}

// Maps a file extension to matching picture bytes: gif gives the hand-built 40 x 20 animation, jpg
// and jpeg both use the JPEG writer, and any other extension is uppercased and used as the
// writer's format name, e.g. "bmp" becomes "BMP".
QByteArray pictureBytes(const QString &ext)
{
    if (ext == "gif")
        return twoFrameGif(40, 20);
    if (ext == "jpg" || ext == "jpeg")
        return encodeImage(bannerImage(), "JPEG");
    return encodeImage(bannerImage(), ext.toUpper().toLatin1().constData());
}

// Bytes of every value, NULs and broken UTF-8 sequences included, the same
// in every run.
QByteArray garbage(int size, quint32 seed)
{
    // Each byte comes from one step of a multiply-and-add on a 32-bit state, with the byte taken
    // from the state's high bits. Equal seeds give equal bytes, so each row's data is the same in
    // every run.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 23);
    }
    return bytes;
}

// A colour counts as near when each channel differs by less than 24. This tolerates JPEG loss and
// format conversion while still telling red, green and blue apart.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// Processes events for up to 20 seconds until OnlineWorkerCount is zero, and returns false on
// timeout so callers can QVERIFY it.
bool workersDone()
{
    return QTest::qWaitFor([] { return OnlineWorkerCount() == 0; }, 20000);
}

// A notice box that looks at the window while the notice is up.
class ProbingMessageBoxes : public RecordingMessageBoxes
{
public:
    // The probe runs before the box is recorded, so it sees the window as it is at the moment the
    // notice appears; bannerFromCache uses this to learn whether the strip was already shown.
    void show(QWidget *parent, const QString &text, const QString &caption, BoxIcon icon) override
    {
        if (probe)
            probe();
        RecordingMessageBoxes::show(parent, text, caption, icon);
    }
    std::function<void()> probe;
};

// One main window in a test environment of its own, with the quit request
// counted instead of ending the test.
struct Window
{
    // Members are built in declaration order, so env exists before form. The quit handler only
    // counts requests, which lets rows with Quit=yes keep running and compare the count.
    Window()
    {
        WriteBytes(env.settingsPath(), "[Global]\nShowHelp=1\n");
        form.setQuitHandler([this] { ++quits; });
    }
    // Shows the window without starting a check of its own.
    void showQuietly()
    {
        // Shows the window while UpdateStatus reads done, so the check that showing can start is
        // skipped (see formShowChecksUntilDone). The old value is then put back, so the test's own
        // check starts from the state init left.
        const QString status = UpdateStatus.get();
        UpdateStatus.set(StatusDone);
        form.show();
        UpdateStatus.set(status);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    // Starts a check against the given address and waits for every worker to end; returns false if
    // any is still running after 20 seconds.
    bool check(const QString &address)
    {
        (new UpdateCheck(&form, address))->start();
        return workersDone();
    }
    // Uses isVisibleTo the form rather than isVisible, so the answer reflects the strip's own
    // state even in tests that never show the window.
    bool stripShown() const { return child<QWidget>(form, "Panelimg")->isVisibleTo(const_cast<MainWindow *>(&form)); }
    // Where the description would be kept in the temporary folder; every check is expected to
    // leave no such file behind.
    QString updateFile() const { return env.tempDir() + "UpDate.ini"; }

    UiTestEnvironment env;
    MainWindow form;
    int quits = 0;
};

// Declared here so main, outside this namespace, can reach the child-process mode defined at the
// end of the file.
int quitWhileStalled(const QString &how);

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noticeBoxFitsTheScreen_data();
    void noticeBoxFitsTheScreen();
    void notice_data();
    void notice();
    void encodings_data();
    void encodings();
    void transfer_data();
    void transfer();
    void bannerDownloaded_data();
    void bannerDownloaded();
    void bannerFromCache();
    void bannerSetUp_data();
    void bannerSetUp();
    void bannerClick_data();
    void bannerClick();
    void unusableCachedPictureEndsHandOver_data();
    void unusableCachedPictureEndsHandOver();
    void formShowChecksUntilDone();
    void windowGoneWhileWorkerWaits_data();
    void windowGoneWhileWorkerWaits();
    void quitWhileServerStalls_data();
    void quitWhileServerStalls();

private:
    // One server serves every test and row: the _data functions register answers before their rows
    // run, and request counts add up across rows, so tests compare against a count taken
    // beforehand.
    LocalHttpServer m_server;
    // Holds a real local description that the redirect-to-file row points at; it must never be
    // read.
    QTemporaryDir m_files;
};

// The status values are shared by the program, not by the window, so each test starts with no
// status, no banner address, no link, height 0 and no picture file.
void TestUpdateCheck::init()
{
    UpdateStatus.set(QString());
    AdStatus.set(QString());
    AdPicUrl.set(QString());
    AdUrl.set(QString());
    AdHeight.set(0);
    AdPicFile.set(QString());
}

// Fails the test if a worker from it is still running after 20 seconds, before the next test can
// be affected.
void TestUpdateCheck::cleanup()
{
    QVERIFY(workersDone());
}

// Current version is 20121107. The rows show that only a newer version gives a notice; a tip of
// two or more characters adds a line while a single character adds nothing; only an http address
// in upUrl is opened; and only a lowercase "yes" in Quit requests a quit, and only with a newer
// version.
void TestUpdateCheck::notice_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("notice");   // empty: none
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<int>("quits");

    // Nothing is fetched from this address; the opened-address double only records it.
    const QString web = "http://127.0.0.1:1/download";
    QTest::newRow("newer, no tip") << description({{"AppVerCode", "20121108"}}) << kNotice + "20121108"
                                   << QStringList() << 0;
    QTest::newRow("tip of one character") << description({{"AppVerCode", "20121108"}, {"Uptip", "x"}})
                                          << kNotice + "20121108" << QStringList() << 0;
    // The expected notice shows "$1332935" read as hexadecimal: 0x1332935 is 20130101.
    QTest::newRow("tip of two characters") << description({{"AppVerCode", "$1332935"}, {"Uptip", "修复"}})
                                           << kNotice + "20130101\r更新内容：修复" << QStringList() << 0;
    QTest::newRow("same version") << description({{"AppVerCode", "20121107"}, {"upUrl", web}, {"Quit", "yes"}})
                                  << QString() << QStringList() << 0;
    // 0x1330614 is 20121108, one above the current version, so a notice follows and the page
    // opens.
    QTest::newRow("web page opened") << description({{"AppVerCode", "0x1330614"}, {"upUrl", web}})
                                     << kNotice + "20121108" << QStringList{web} << 0;
    QTest::newRow("upUrl of two characters") << description({{"AppVerCode", "20121108"}, {"upUrl", "ab"}})
                                             << kNotice + "20121108" << QStringList() << 0;
    QTest::newRow("upUrl of three characters") << description({{"AppVerCode", "20121108"}, {"upUrl", "a.b"}})
                                               << kNotice + "20121108" << QStringList() << 0;
    QTest::newRow("program upUrl ignored") << description({{"AppVerCode", "20121108"}, {"upUrl", "/bin/sh"}})
                                           << kNotice + "20121108" << QStringList() << 0;
    QTest::newRow("file upUrl ignored")
        << description({{"AppVerCode", "20121108"}, {"upUrl", "file:///usr/bin/xterm"}})
        << kNotice + "20121108" << QStringList() << 0;
    QTest::newRow("Quit yes") << description({{"AppVerCode", "20121108"}, {"upUrl", web}, {"Quit", "yes"}})
                              << kNotice + "20121108" << QStringList{web} << 1;
    QTest::newRow("Quit Yes") << description({{"AppVerCode", "20121108"}, {"Quit", "Yes"}})
                              << kNotice + "20121108" << QStringList() << 0;
    QTest::newRow("Quit YES") << description({{"AppVerCode", "20121108"}, {"Quit", "YES"}})
                              << kNotice + "20121108" << QStringList() << 0;
    QTest::newRow("Quit yes with an old version") << description({{"AppVerCode", "20120101"}, {"Quit", "yes"}})
                                                  << QString() << QStringList() << 0;
}

// None of the rows name a banner, so after every row the strip stays hidden, the check ends done
// and the saved description is gone.
void TestUpdateCheck::notice()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, notice);
    QFETCH(QStringList, opened);
    QFETCH(int, quits);
    m_server.answer("/wx/update/", 200, file);
    Window w;
    QVERIFY(w.check(m_server.url("/wx/update/")));

    if (notice.isEmpty()) {
        QCOMPARE(w.env.boxes.boxes.size(), 0);
    } else {
        QCOMPARE(w.env.boxes.boxes.size(), 1);
        QCOMPARE(w.env.boxes.boxes[0].text, notice);
        QCOMPARE(w.env.boxes.boxes[0].caption, QString("提示"));
        QCOMPARE(w.env.boxes.boxes[0].icon, BoxIcon::Information);
    }
    QStringList urls;
    for (const QUrl &u : w.env.urls.opened)
        urls << u.toString();
    QCOMPARE(urls, opened);
    QCOMPARE(w.quits, quits);
    QCOMPARE(UpdateStatus.get(), StatusDone);
    QVERIFY(!QFile::exists(w.updateFile()));
    QVERIFY(!w.stripShown());
}

// The same description in four encodings; each one must produce the identical notice, Chinese tip
// included.
void TestUpdateCheck::encodings_data()
{
    QTest::addColumn<QByteArray>("file");
    const QString text = descriptionText({{"AppVerCode", "20121108"}, {"Uptip", "修复了导出问题；支持语音"}});
    auto encode = [&](const char *name, bool bom) {
        QStringEncoder enc(name, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(enc.encode(text));
    };
    QTest::newRow("UTF-8 with BOM") << encode("UTF-8", true);
    QTest::newRow("UTF-8") << encode("UTF-8", false);
    QTest::newRow("UTF-16 with BOM") << encode("UTF-16LE", true);
    QTest::newRow("GB18030") << encode("GB18030", false);
}

// A single expected notice for all rows shows the encoding made no difference to the tip text.
void TestUpdateCheck::encodings()
{
    QFETCH(QByteArray, file);
    m_server.answer("/wx/update/", 200, file);
    Window w;
    QVERIFY(w.check(m_server.url("/wx/update/")));
    QCOMPARE(w.env.boxes.boxes.size(), 1);
    QCOMPARE(w.env.boxes.boxes[0].text, kNotice + "20121108\r更新内容：修复了导出问题；支持语音");
    QCOMPARE(UpdateStatus.get(), StatusDone);
}

// Answers are registered once, before any row runs. The "newer" description also names a banner,
// so a description that was really read leaves AdStatus done, which transfer checks.
void TestUpdateCheck::transfer_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("notice");

    const QByteArray newer = description({{"AppVerCode", "20121108"}, {"adpic", m_server.url("/ad/t.png")}});
    m_server.answer("/ad/t.png", 200, pictureBytes("png"));
    m_server.answer("/t/404", 404, newer);
    m_server.answer("/t/500", 500, newer);
    m_server.answer("/t/empty", 200, QByteArray());
    m_server.answer("/t/other", 200, "[Other]\r\nAppVerCode=20121108\r\n");
    for (int i = 0; i < 3; ++i)
        m_server.redirect(QString("/t/three/%1").arg(i), QString("/t/three/%1").arg(i + 1));
    m_server.answer("/t/three/3", 200, newer);
    for (int i = 0; i < 20; ++i)
        m_server.redirect(QString("/t/twenty/%1").arg(i), QString("/t/twenty/%1").arg(i + 1));
    m_server.answer("/t/twenty/20", 200, newer);
    // Hostile answers: too long, binary, and a redirect to a file on this
    // machine that would announce a version if it were read.
    QByteArray tooLong = newer + "Uptip=";
    // Pads the tip until the whole answer is 4 MiB plus one byte, 4194305 bytes, just over the
    // size the check accepts.
    tooLong += QByteArray(4 * 1024 * 1024 + 1 - tooLong.size(), 'x');
    m_server.answer("/t/toolong", 200, tooLong);
    m_server.answer("/t/garbage", 200, garbage(64 * 1024, 7));
    m_server.answer("/t/garbagetip", 200,
                    newer + "Uptip=" + garbage(3000, 11).replace('\0', '\1'));
    const QString local = m_files.filePath("UpDate.ini");
    QVERIFY(WriteBytes(local, newer));
    m_server.redirect("/t/tofile", QUrl::fromLocalFile(local).toString());
    m_server.redirect("/t/todata", "data:text/plain,%5BUpdateInfo%5D%0AAppVerCode%3D20121108");

    // An error page is never taken for a description, even one that would
    // announce a version.
    QTest::newRow("404") << m_server.url("/t/404") << StatusError << false;
    QTest::newRow("500") << m_server.url("/t/500") << StatusError << false;
    // A description that arrives but is empty, or lacks the section, still counts as a finished
    // check, just with nothing to announce.
    QTest::newRow("empty answer") << m_server.url("/t/empty") << StatusDone << false;
    QTest::newRow("no UpdateInfo section") << m_server.url("/t/other") << StatusDone << false;
    // Three hops reach /t/three/3 and are followed; the twenty-hop chain below is given up as an
    // error.
    QTest::newRow("three redirects") << m_server.url("/t/three/0") << StatusDone << true;
    QTest::newRow("twenty redirects") << m_server.url("/t/twenty/0") << StatusError << false;
    QTest::newRow("nobody listening") << QString("http://127.0.0.1:1/wx/update/") << StatusError << false;
    QTest::newRow("4 MiB and one byte") << m_server.url("/t/toolong") << StatusError << false;
    QTest::newRow("binary garbage") << m_server.url("/t/garbage") << StatusDone << false;
    QTest::newRow("binary garbage as Uptip") << m_server.url("/t/garbagetip") << StatusDone << true;
    QTest::newRow("redirect to a file: address") << m_server.url("/t/tofile") << StatusError << false;
    QTest::newRow("redirect to a data: address") << m_server.url("/t/todata") << StatusError << false;
}

// Each row expects the description file gone, whether the transfer succeeded or not.
void TestUpdateCheck::transfer()
{
    QFETCH(QString, address);
    QFETCH(QString, status);
    QFETCH(bool, notice);
    Window w;
    QVERIFY(w.check(address));
    QCOMPARE(UpdateStatus.get(), status);
    QCOMPARE(w.env.boxes.boxes.size(), notice ? 1 : 0);
    QVERIFY(!QFile::exists(w.updateFile()));
    // The banner is only set up from a description that arrived.
    QCOMPARE(AdStatus.get(), notice ? StatusDone : QString());
}

// One answer per picture format, each at its own path, so a row's request count covers only its
// own format.
void TestUpdateCheck::bannerDownloaded_data()
{
    QTest::addColumn<QString>("ext");
    for (const char *ext : {"png", "jpg", "jpeg", "bmp", "gif"}) {
        m_server.answer(QString("/ad/banner.%1").arg(ext), 200, pictureBytes(ext));
        QTest::newRow(ext) << QString(ext);
    }
}

// The count is taken first because the server, and its counts, outlive each row.
void TestUpdateCheck::bannerDownloaded()
{
    QFETCH(QString, ext);
    const QString path = "/ad/banner." + ext;
    const int before = m_server.requests(path);
    // The version equals the current one, so no notice appears and only the banner's effects
    // remain to check.
    m_server.answer("/wx/update/", 200,
                    description({{"AppVerCode", "20121107"},
                                 {"adpic", m_server.url(path)},
                                 {"adurl", "http://127.0.0.1:1/go"},
                                 {"adheight", "60"}}));
    Window w;
    w.showQuietly();
    QVERIFY(w.check(m_server.url("/wx/update/")));

    // The picture is saved in the temporary folder under the last part of its address.
    const QString local = w.env.tempDir() + "banner." + ext;
    QCOMPARE(m_server.requests(path), before + 1);
    QCOMPARE(AdPicUrl.get(), m_server.url(path));
    QCOMPARE(AdPicFile.get(), local);
    QCOMPARE(AdStatus.get(), StatusDone);
    QCOMPARE(UpdateStatus.get(), StatusDone);
    QVERIFY(QFile::exists(local));   // kept for later runs
    QVERIFY(w.stripShown());
    // QTRY because the strip can reach its height only after later layout events.
    QTRY_COMPARE(child<QWidget>(w.form, "Panelimg")->height(), 60);
    QCOMPARE(child<ClickableLabel>(w.form, "Image6")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(w.env.boxes.boxes.size(), 0);

    // The picture at its own size, from the top-left corner, clipped by the strip.
    const QImage shown = child<ClickableLabel>(w.form, "Image6")->pixmap().toImage();
    QVERIFY(child<ClickableLabel>(w.form, "Image6")->movie() == nullptr);
    QVERIFY(child<QWidget>(w.form, "Panel8")->width() <= 295);
    QVERIFY(child<ClickableLabel>(w.form, "Image6")->height() <= 60);
    QVERIFY(near(shown.pixelColor(0, 0), Qt::blue));
    if (ext == "gif") {
        // Two frames, and the first one stays.
        QCOMPARE(QImageReader(local).imageCount(), 2);
        QCOMPARE(shown.size(), QSize(40, 20));
        QVERIFY(near(shown.pixelColor(39, 19), Qt::blue));
    } else {
        QCOMPARE(shown.size(), QSize(400, 100));
        QVERIFY(near(shown.pixelColor(60, 60), Qt::red));
        // What the label really paints: blue at (2, 2) and red at (40, 2) show the 24-pixel corner
        // drawn unscaled from the top-left. A centred drawing would put red at (2, 2), and a
        // shrunken one would move the edge of the blue square.
        const QImage onScreen = child<ClickableLabel>(w.form, "Image6")->grab().toImage();
        QVERIFY(near(onScreen.pixelColor(2, 2), Qt::blue));
        QVERIFY(near(onScreen.pixelColor(40, 2), Qt::red));
    }
}

void TestUpdateCheck::bannerFromCache()
{
    // The server would refuse the picture, so a banner can only come from the file already in the
    // temporary folder.
    m_server.answer("/ad/cached.png", 404, "gone");
    m_server.answer("/wx/update/", 200,
                    description({{"AppVerCode", "20121108"}, {"adpic", m_server.url("/ad/cached.png")}}));
    Window w;
    ProbingMessageBoxes boxes;
    bool stripAtNotice = false;
    boxes.probe = [&] { stripAtNotice = w.stripShown(); };
    // Replaces the message-box double for this test; it is put back to the environment's recorder
    // at the end.
    SetMessageBoxes(&boxes);
    QVERIFY(WriteBytes(w.env.tempDir() + "cached.png", pictureBytes("png")));

    QVERIFY(w.check(m_server.url("/wx/update/")));
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(stripAtNotice);
    // Zero requests: a picture already in the temporary folder under the address's file name is
    // used without downloading.
    QCOMPARE(m_server.requests("/ad/cached.png"), 0);
    QCOMPARE(AdStatus.get(), StatusDone);
    QCOMPARE(UpdateStatus.get(), StatusDone);
    // No adheight in the description, so the strip's limit is the default of 45.
    QCOMPARE(child<QWidget>(w.form, "Panelimg")->maximumHeight(), 45);
    SetMessageBoxes(&w.env.boxes);
}

void TestUpdateCheck::bannerSetUp_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("adPicFile");   // relative to the temporary folder; "-" unchanged
    QTest::addColumn<QString>("adStatus");    // "~" the local path
    QTest::addColumn<int>("height");          // 0: strip hidden; -1: as high as the column allows
    QTest::addColumn<QString>("requested");   // a path the server must have been asked for

    // Each row uses its own path, so its request count is its own.
    const QByteArray png = pictureBytes("png");
    m_server.answer("/s/h.png", 200, png);
    m_server.answer("/s/h0.png", 200, png);
    m_server.answer("/s/hneg.png", 200, png);
    m_server.answer("/s/tall.png", 200, png);
    m_server.answer("/s/", 200, png);
    m_server.answer("/s/page.png", 200, "<html>a page, not a picture</html>");
    m_server.answer("/s/gone.png", 404, "gone");
    m_server.answer("/s/one.png", 200, "x");
    m_server.answer("/s/garbage.jpg", 200, garbage(20000, 3));
    m_server.answer("/s/huge.png", 200, png);
    // A few kilobytes that would decode to 5000 x 2000 pixels (40 MB).
    QImage big(5000, 2000, QImage::Format_RGB32);
    big.fill(Qt::white);
    QByteArray bigPng;
    QBuffer bigBuffer(&bigPng);
    bigBuffer.open(QIODevice::WriteOnly);
    big.save(&bigBuffer, "PNG");
    m_server.answer("/s/vast.png", 200, bigPng);

    // A 5-character adpic leaves AdPicFile untouched and AdStatus empty, while a 6-character one
    // is taken up: the text after its last slash becomes the file name, and since it is no web
    // address the status is an error.
    QTest::newRow("adpic of 5 characters") << description({{"adpic", "s/a.p"}}) << "-" << "" << 0 << "";
    QTest::newRow("adpic of 6 characters, not a web address")
        << description({{"adpic", "s/ab.p"}}) << "ab.p" << StatusError << 0 << "";
    QTest::newRow("adpic without slash") << description({{"adpic", "banner.png"}})
                                         << "banner.png" << StatusError << 0 << "";
    // The name after the final slash is empty, so no file results, yet the address was still
    // requested.
    QTest::newRow("adpic ending in slash") << description({{"adpic", m_server.url("/s/")}})
                                           << "" << StatusError << 0 << "/s/";
    QTest::newRow("download fails") << description({{"adpic", m_server.url("/s/gone.png")}})
                                    << "gone.png" << StatusError << 0 << "/s/gone.png";
    // The download worked but the bytes are no picture: AdStatus keeps the local path, as in the
    // "~" rows below, and nothing shows.
    QTest::newRow("downloaded page is no picture") << description({{"adpic", m_server.url("/s/page.png")}})
                                                   << "page.png" << "~" << 0 << "/s/page.png";
    QTest::newRow("no adheight") << description({{"adpic", m_server.url("/s/h.png")}})
                                 << "h.png" << StatusDone << 45 << "/s/h.png";
    // adheight 0 or below hides the strip; "0x96" is read as 150, so the strip is taller than the
    // 100-pixel picture.
    QTest::newRow("adheight 0") << description({{"adpic", m_server.url("/s/h0.png")}, {"adheight", "0"}})
                                << "h0.png" << StatusDone << 0 << "/s/h0.png";
    QTest::newRow("adheight negative") << description({{"adpic", m_server.url("/s/hneg.png")}, {"adheight", "-3"}})
                                       << "hneg.png" << StatusDone << 0 << "/s/hneg.png";
    QTest::newRow("adheight taller than the picture")
        << description({{"adpic", m_server.url("/s/tall.png")}, {"adheight", "0x96"}})
        << "tall.png" << StatusDone << 150 << "/s/tall.png";
    // Pictures the loader refuses stay where they are, and nothing shows.
    QTest::newRow("picture of one byte") << description({{"adpic", m_server.url("/s/one.png")}})
                                         << "one.png" << "~" << 0 << "/s/one.png";
    QTest::newRow("picture of garbage") << description({{"adpic", m_server.url("/s/garbage.jpg")}})
                                        << "garbage.jpg" << "~" << 0 << "/s/garbage.jpg";
    QTest::newRow("picture too large to decode") << description({{"adpic", m_server.url("/s/vast.png")}})
                                                 << "vast.png" << "~" << 0 << "/s/vast.png";
    // An absurd height is cut to what the left column can give.
    QTest::newRow("adheight 100000") << description({{"adpic", m_server.url("/s/huge.png")}, {"adheight", "100000"}})
                                     << "huge.png" << StatusDone << -1 << "/s/huge.png";
}

// AdPicFile is set to a marker only after showing, so rows that never touch it can be told apart
// from rows that set it.
void TestUpdateCheck::bannerSetUp()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, adPicFile);
    QFETCH(QString, adStatus);
    QFETCH(int, height);
    QFETCH(QString, requested);
    m_server.answer("/wx/update/", 200, file);
    const int before = requested.isEmpty() ? 0 : m_server.requests(requested);
    Window w;
    w.showQuietly();
    const QSize windowSize = w.form.size();
    AdPicFile.set("unchanged");
    QVERIFY(w.check(m_server.url("/wx/update/")));

    // "-" expects the marker to remain; any other value is a file name in the temporary folder.
    const QString local = adPicFile == "-" ? QString("unchanged") : w.env.tempDir() + adPicFile;
    QCOMPARE(AdPicFile.get(), local);
    QCOMPARE(AdStatus.get(), adStatus == "~" ? local : adStatus);
    QCOMPARE(w.stripShown(), height != 0);
    if (height == -1) {
        // For -1, the expected height is whatever Panel8 has left once Panel3 gets its minimum
        // height. It must exceed the default 45, or the row would not show any cutting.
        height = child<QWidget>(w.form, "Panel8")->height() - child<QWidget>(w.form, "Panel3")->minimumSizeHint().height();
        QVERIFY2(height > 45, qPrintable(QString::number(height)));
    }
    if (height > 0) {
        QTRY_COMPARE(child<QWidget>(w.form, "Panelimg")->height(), height);
        // The strip and Panel3 together take exactly Panel8's height, so the strip grows only at
        // Panel3's expense.
        QTRY_COMPARE(child<QWidget>(w.form, "Panel3")->height() + height, child<QWidget>(w.form, "Panel8")->height());
    }
    // The window keeps its size whatever the description asks for.
    QCOMPARE(w.form.size(), windowSize);
    if (!requested.isEmpty())
        QCOMPARE(m_server.requests(requested), before + 1);
    QCOMPARE(UpdateStatus.get(), StatusDone);
    QCOMPARE(w.env.boxes.boxes.size(), 0);
}

// A 5-character adurl gives the arrow cursor and a click that does nothing. Six or more characters
// give the hand cursor, yet only the http address is opened when clicked.
void TestUpdateCheck::bannerClick_data()
{
    QTest::addColumn<QString>("adurl");
    QTest::addColumn<bool>("hand");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("5 characters") << "ab.cd" << false << QStringList();
    QTest::newRow("web link") << "http://127.0.0.1:1/ad" << true << QStringList{"http://127.0.0.1:1/ad"};
    QTest::newRow("6 characters, no web link") << "abc.de" << true << QStringList();
    QTest::newRow("a program") << "C:\\Windows\\calc.exe" << true << QStringList();
    QTest::newRow("a file address") << "file:///usr/bin/xterm" << true << QStringList();
}

void TestUpdateCheck::bannerClick()
{
    QFETCH(QString, adurl);
    QFETCH(bool, hand);
    QFETCH(QStringList, opened);
    m_server.answer("/c/click.png", 200, pictureBytes("png"));
    m_server.answer("/wx/update/", 200,
                    description({{"adpic", m_server.url("/c/click.png")}, {"adurl", adurl}}));
    Window w;
    w.showQuietly();
    QVERIFY(w.check(m_server.url("/wx/update/")));
    QVERIFY(w.stripShown());
    QCOMPARE(child<ClickableLabel>(w.form, "Image6")->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // (5, 5) lies on the picture, inside its blue corner.
    QTest::mouseClick(child<ClickableLabel>(w.form, "Image6"), Qt::LeftButton, {}, QPoint(5, 5));
    QStringList urls;
    for (const QUrl &u : w.env.urls.opened)
        urls << u.toString();
    QCOMPARE(urls, opened);
    QCOMPARE(w.env.boxes.boxes.size(), 0);
}

// Each row leaves a file in the temporary folder under the adpic name that cannot be used: content
// that is no picture, an extension outside the loaded ones, or PNG bytes named .jpg.
void TestUpdateCheck::unusableCachedPictureEndsHandOver_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a picture") << "broken.png" << QByteArray("<html>a page</html>");
    QTest::newRow("unknown extension") << "banner.tiff" << pictureBytes("png");
    QTest::newRow("content of another format") << "other.jpg" << pictureBytes("png");
}

void TestUpdateCheck::unusableCachedPictureEndsHandOver()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    // On its own this description would show a notice, open the page and request a quit; the test
    // expects none of that.
    m_server.answer("/wx/update/", 200,
                    description({{"AppVerCode", "20121108"},
                                 {"upUrl", "http://127.0.0.1:1/download"},
                                 {"Quit", "yes"},
                                 {"adpic", m_server.url("/u/" + name)}}));
    Window w;
    QVERIFY(WriteBytes(w.env.tempDir() + name, content));
    QVERIFY(w.check(m_server.url("/wx/update/")));
    // The rest of the hand-over is skipped without a word; the clean-up still runs.
    QCOMPARE(w.env.boxes.boxes.size(), 0);
    QCOMPARE(w.env.urls.opened.size(), 0);
    QCOMPARE(w.quits, 0);
    QVERIFY(!w.stripShown());
    QCOMPARE(AdStatus.get(), QString());
    QCOMPARE(UpdateStatus.get(), StatusDone);
    QVERIFY(!QFile::exists(w.updateFile()));
    // The cached file, though unusable, still stops any download.
    QCOMPARE(m_server.requests("/u/" + name), 0);
}

void TestUpdateCheck::formShowChecksUntilDone()
{
    m_server.answer("/f/wx/update/", 200, description({{"AppVerCode", "20121108"}}));
    Window w;
    // Sets the address that the check started by showing the window uses.
    SetUpdateAddress(m_server.url("/f/wx/update/"));

    // With the status already done, showing makes no request.
    UpdateStatus.set(StatusDone);
    w.form.show();
    QVERIFY(workersDone());
    QCOMPARE(m_server.requests("/f/wx/update/"), 0);
    w.form.hide();

    // After a failed check the next showing checks again, and only until one succeeds.
    UpdateStatus.set(StatusError);
    w.form.show();
    QVERIFY(workersDone());
    QCOMPARE(m_server.requests("/f/wx/update/"), 1);
    QCOMPARE(UpdateStatus.get(), StatusDone);
    QCOMPARE(w.env.boxes.boxes.size(), 1);
    w.form.hide();
    w.form.show();
    QVERIFY(workersDone());
    QCOMPARE(m_server.requests("/f/wx/update/"), 1);
}

void TestUpdateCheck::windowGoneWhileWorkerWaits_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("update description") << "/g/wx/update/";
    QTest::newRow("banner picture") << "/g/held.png";
}

// The form is created and deleted by hand so it can vanish while a worker still waits on the held
// answer. Its quit handler fails the test if any quit is requested.
void TestUpdateCheck::windowGoneWhileWorkerWaits()
{
    QFETCH(QString, held);
    const QByteArray file = description({{"AppVerCode", "20121108"},
                                         {"upUrl", "http://127.0.0.1:1/download"},
                                         {"adpic", m_server.url("/g/held.png")}});
    if (held == "/g/held.png") {
        m_server.answer("/g/wx/update/", 200, file);
        m_server.hold(held, 200, pictureBytes("png"));
    } else {
        m_server.hold(held, 200, file);
    }
    const int before = m_server.requests(held);
    UiTestEnvironment env;
    auto *form = new MainWindow;
    form->setQuitHandler([] { QFAIL("quit requested"); });
    (new UpdateCheck(form, m_server.url("/g/wx/update/")))->start();
    // Waits until the server has received the held request, so the worker is mid-transfer when the
    // form is deleted.
    QTRY_COMPARE(m_server.requests(held), before + 1);
    delete form;
    // Only now is the answer let through, reaching a worker whose window is gone.
    m_server.release(held);
    QVERIFY(workersDone());

    if (held == "/g/held.png") {
        // The description was handled; the picture arrived for nobody and
        // stays for a later run.
        QCOMPARE(env.boxes.boxes.size(), 1);
        QCOMPARE(UpdateStatus.get(), StatusDone);
        QCOMPARE(AdStatus.get(), env.tempDir() + "held.png");
        QVERIFY(QFile::exists(env.tempDir() + "held.png"));
    } else {
        // Nobody read the description: a later window checks again.
        QCOMPARE(env.boxes.boxes.size(), 0);
        QCOMPARE(env.urls.opened.size(), 0);
        QCOMPARE(UpdateStatus.get(), StatusError);
        QCOMPARE(AdStatus.get(), QString());
        QVERIFY(!QFile::exists(env.tempDir() + "UpDate.ini"));
    }
}

void TestUpdateCheck::noticeBoxFitsTheScreen_data()
{
    QTest::addColumn<QString>("uptip");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("short") << QString("修复了问题") << false;
    // 5000 copies of one character with no line break, to test width as well as height.
    QTest::newRow("5000 characters in one line") << QString(5000, QChar(0x4FEE)) << true;
    QTest::newRow("2000 short lines") << QString("第一行\r").repeated(2000) << true;
}

// The box the real seam shows for an update notice: a long text scrolls inside
// a box no taller than the screen, whose OK button stays on the screen.
void TestUpdateCheck::noticeBoxFitsTheScreen()
{
    QFETCH(QString, uptip);
    QFETCH(bool, scrolls);
    // The notice box is built directly from an UpdateInfo, with no server or check involved.
    UpdateInfo info;
    info.AppVerCode = 20121108;
    info.Uptip = uptip;
    const std::unique_ptr<QDialog> box = MakeMessageBox(nullptr, UpdateNotice(info), "提示", BoxIcon::Information);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(box->frameGeometry().height() <= area.height(),
             qPrintable(QString("%1 > %2").arg(box->frameGeometry().height()).arg(area.height())));
    QCOMPARE(box->windowTitle(), QString("提示"));
    // The scroll area, found by its object name, must exist exactly in the rows expected to
    // scroll.
    auto *scroll = box->findChild<QScrollArea *>("messageScroll");
    QCOMPARE(scroll != nullptr, scrolls);
    if (scroll) {
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        auto *label = scroll->widget()->findChild<QLabel *>();
        // The scroll area's widget must be the label itself, not a container holding one.
        QVERIFY(!label && qobject_cast<QLabel *>(scroll->widget()));
        // The tip's \r breaks appear as \n in the label; the first 20 characters are enough to
        // find the tip.
        QVERIFY(qobject_cast<QLabel *>(scroll->widget())->text().contains(uptip.left(20).replace(u'\r', u'\n')));
    }
    auto *buttons = box->findChild<QDialogButtonBox *>();
    QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (!ok)   // a message box's own button
        ok = box->findChild<QPushButton *>();
    QVERIFY(ok && ok->isVisible());
    const QRect okOnScreen(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    // Only the button's centre has to lie within the screen's available area.
    QVERIFY2(area.contains(okOnScreen.center()), "the OK button is off the screen");
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(!box->isVisible());
}

void TestUpdateCheck::quitWhileServerStalls_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window closed") << "close";
    QTest::newRow("window destroyed first") << "delete";
    // The description ends the program while the banner it names stalls.
    QTest::newRow("Quit=yes while the banner stalls") << "quit";
}

void TestUpdateCheck::quitWhileServerStalls()
{
    QFETCH(QString, how);
    // A program of its own, so that its whole end (event loop, window,
    // application object, process exit) runs while the transfer hangs.
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // The program runs itself again; main sees the flag and runs quitWhileStalled instead of the
    // tests.
    child.start(QCoreApplication::applicationFilePath(), {"--quit-while-stalled", how});
    QVERIFY(child.waitForStarted());
    // Far below the transfer's own 60-second limit: only the abort at quitting
    // lets the program end this soon.
    QVERIFY2(child.waitForFinished(45000), "the program hangs when it quits");
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, err.constData());
    QCOMPARE(child.exitCode(), 0);
    // With Quit=yes the description was read, so the line must show the success status; in the
    // other cases the stalled description must leave the error status.
    if (how == "quit")
        QVERIFY2(out.contains("requested=1 UpdateStatus=UPSUC"), (out + err).constData());
    else
        QVERIFY2(out.contains("requested=1 UpdateStatus=UPERROR"), (out + err).constData());
    // Every worker thread was finished and deleted, whichever way the program ended.
    QVERIFY2(out.contains("workers=0"), (out + err).constData());
}

namespace {

// Child-process mode. "quit" answers the description, which asks to quit and names a banner that
// stalls; the other modes stall the description itself. Either way the program must end while a
// transfer hangs, then print one line for quitWhileServerStalls to read.
int quitWhileStalled(const QString &how)
{
    UiTestEnvironment env;
    WriteBytes(env.settingsPath(), "[Global]\nShowHelp=1\n");
    LocalHttpServer server;
    if (how == "quit") {
        server.answer("/wx/update/", 200,
                      description({{"AppVerCode", "20121108"}, {"Quit", "yes"}, {"adpic", server.url("/ad/banner.jpg")}}));
        server.stall("/ad/banner.jpg");
    } else {
        server.stall("/wx/update/");
    }
    SetUpdateAddress(server.url("/wx/update/"));

    auto *form = new MainWindow;
    // SetUpdateAddress above makes this show start a check against the local server.
    form->show();   // starts the check
    QTimer poll;
    // Polls every 10 ms until the server has seen the description request, so the window goes only
    // once the transfer is under way.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (server.requests("/wx/update/") < 1)
            return;
        poll.stop();
        if (how == "delete") {
            delete form;
            // Setting form to null makes the delete after exec do nothing, since deleting a null
            // pointer is a no-op.
            form = nullptr;
            QCoreApplication::quit();
        } else {
            form->close();   // the last window: the event loop ends
        }
    });
    // In "quit" mode the poll is never started; the description's own quit must end the event
    // loop.
    if (how != "quit")   // "quit": the description ends the program itself
        poll.start(10);
    const int rc = QApplication::exec();
    // Deletes the form in the close and quit modes, where it still exists.
    delete form;
    // The parent looks for this exact line in the output; the flush makes it reach the pipe before
    // the process exits.
    std::printf("requested=%d UpdateStatus=%s workers=%d\n", server.requests("/wx/update/"),
                UpdateStatus.get().toUtf8().constData(), OnlineWorkerCount());
    std::fflush(stdout);
    return rc;
}

} // namespace

int main(int argc, char *argv[])
{
    // One QApplication serves both modes. The flag plus one argument selects child mode, whose
    // return value becomes the exit code; anything else runs the tests.
    QApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--quit-while-stalled") == 0)
        return quitWhileStalled(QString::fromLatin1(argv[2]));
    TestUpdateCheck test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updatecheck.moc"
