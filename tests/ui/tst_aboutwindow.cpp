/*
 * Drives the real main window's about action and checks what happens around the modal about
 * window. The main window is restored from maximised or minimised first, shakes in a fixed pattern
 * and ends where it began, and a help window that falls due during the shake waits for it. The
 * tests also check the about text and link, that only one about window exists, and the rattle's
 * WAV format. Each window test builds a UiTestEnvironment, writes ShowHelp=1, shows a MainWindow,
 * triggers "dxBarButton20" and lets a ModalWatcher callback inspect and close the modal window
 * before checking done().
 */
#include "support/widgetlookup.h"
#include "support/exportfixture.h"
#include "support/modalwatcher.h"
#include "support/uidoubles.h"
#include "ui/aboutlinks.h"
#include "ui/clickablelabel.h"
#include "ui/shakesound.h"
#include "ui/mainwindow.h"
#include "ui/aboutwindow.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

namespace {

// Records where the window stood after each of its moves.
class MoveRecorder : public QObject
{
public:
    // Installs itself as an event filter on the watched widget, so each Move appends where the
    // window then stands.
    explicit MoveRecorder(QWidget *w) : m_w(w) { w->installEventFilter(this); }
    QList<QPoint> positions;

protected:
    // Only Move events of the watched widget count, and pos() is read after the move, so each
    // entry is a position the window stood at.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_w && e->type() == QEvent::Move)
            positions.append(m_w->pos());
        // Returning false passes every event on, so recording never changes how the window
        // behaves.
        return false;
    }

private:
    QWidget *m_w;
};

// A main window that opens no help by itself.
void quietStart(UiTestEnvironment &env)
{
    // QVERIFY in a void helper only returns from the helper on failure, so the calling test goes
    // on and fails later.
    QVERIFY(WriteBytes(env.settingsPath(), "[Global]\nShowHelp=1\n"));
}

} // namespace

class TestAboutWindow : public QObject
{
    Q_OBJECT
private slots:
    void restoresTheMainWindowFirst_data();
    void restoresTheMainWindowFirst();
    void shakeEndsWhereItStarted();
    void helpDueDuringTheShakeOpensAfterIt();
    void aboutShowsSupportLinesAndLinkKeepsItOpen();
    void oneAboutWindowAtMost();
    void shakeSoundIsShortMonoPcm();
};

// Each row runs restoresTheMainWindowFirst once with the main window put into that state before
// the about window opens.
void TestAboutWindow::restoresTheMainWindowFirst_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::newRow("maximised") << Qt::WindowMaximized;
    QTest::newRow("minimised") << Qt::WindowMinimized;
}

void TestAboutWindow::restoresTheMainWindowFirst()
{
    QFETCH(Qt::WindowState, state);
    UiTestEnvironment env;
    quietStart(env);
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Taken while the window is still normal, to compare with its size while the about window is
    // up.
    const QSize normalSize = form.size();
    form.setWindowState(state);
    // QTRY_VERIFY because the window system applies the state change after setWindowState returns.
    QTRY_VERIFY(form.windowState() & state);

    Qt::WindowStates whileAboutOpen = state;
    QSize sizeWhileAboutOpen;
    bool wasForm5 = false;
    // State and size are read inside the callback, while the about window is open, so they show
    // whether restoring happened before it opened rather than after.
    ModalWatcher watcher([&](QWidget *w) {
        whileAboutOpen = form.windowState();
        sizeWhileAboutOpen = form.size();
        // True only if the modal widget is an AboutWindow and is the one g_aboutWindow points to.
        wasForm5 = qobject_cast<AboutWindow *>(w) && w == g_aboutWindow;
        w->close();
    });
    child<QAction>(form, "dxBarButton20")->trigger();

    QVERIFY(watcher.done());
    QVERIFY(wasForm5);
    // Masks only the maximised and minimised bits; other state bits such as active may be set.
    QCOMPARE(whileAboutOpen & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowStates());
    // Back to its normal size too, not just a moved maximised window.
    QCOMPARE(sizeWhileAboutOpen, normalSize);
    QCOMPARE(form.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowStates());
    // After the close, the global pointer is cleared and no AboutWindow child is left on the form.
    QVERIFY(!g_aboutWindow);
    QVERIFY(form.findChildren<AboutWindow *>().isEmpty());
}

void TestAboutWindow::shakeEndsWhereItStarted()
{
    UiTestEnvironment env;
    quietStart(env);
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A fixed start position, waited for with QTRY_COMPARE because the move is applied later by
    // the window system.
    form.move(240, 160);
    QTRY_COMPARE(form.pos(), QPoint(240, 160));
    const QPoint start = form.pos();

    // Installed after the settling move, so positions hold only the moves made from here on.
    MoveRecorder moves(&form);
    QPoint whileAboutOpen;
    ModalWatcher watcher([&](QWidget *w) {
        whileAboutOpen = form.pos();
        w->close();
    }, "AboutWindow");
    child<QAction>(form, "dxBarButton20")->trigger();
    QVERIFY(watcher.done());

    // It shook: up, up-left, left, back, seven times over, never further than 6.
    QCOMPARE(moves.positions.count(start + QPoint(0, -6)), 7);
    // Three offsets of seven each, plus seven returns to start, make the 28 moves counted in the
    // help test.
    QCOMPARE(moves.positions.count(start + QPoint(-6, -6)), 7);
    QCOMPARE(moves.positions.count(start + QPoint(-6, 0)), 7);
    // Every recorded position lies in the box from start minus 6 to start on both axes.
    for (const QPoint &p : moves.positions) {
        QVERIFY2(p.x() >= start.x() - 6 && p.x() <= start.x() && p.y() >= start.y() - 6 && p.y() <= start.y(),
                 qPrintable(QStringLiteral("moved to %1,%2").arg(p.x()).arg(p.y())));
    }
    // And it stands where it stood, already when the about window opens.
    QCOMPARE(whileAboutOpen, start);
    // Checked again after the about window closed; the last recorded move also lands on start, so
    // nothing moved afterwards.
    QCOMPARE(form.pos(), start);
    QCOMPARE(moves.positions.last(), start);
}

void TestAboutWindow::helpDueDuringTheShakeOpensAfterIt()
{
    UiTestEnvironment env;
    quietStart(env);
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.move(240, 160);
    QTRY_COMPARE(form.pos(), QPoint(240, 160));
    const QPoint start = form.pos();

    // Due at the shake's first turn of the queue.
    QTimer *helpTimer = child<QTimer>(form, "Timer1");
    helpTimer->setInterval(0);
    MoveRecorder moves(&form);
    qsizetype movesWhenHelpOpened = -1;
    QPoint posWhenHelpOpened;
    // Records how many moves had been made, and where the form stood, at the moment the help
    // window opened.
    ModalWatcher help([&](QWidget *w) {
        movesWhenHelpOpened = moves.positions.size();
        posWhenHelpOpened = form.pos();
        w->close();
    }, "HelpWindow");
    ModalWatcher about([&](QWidget *w) { w->close(); }, "AboutWindow");
    // Started before the trigger, so the zero-interval timeout is pending as soon as the shake
    // begins.
    helpTimer->start();
    child<QAction>(form, "dxBarButton20")->trigger();
    QTRY_VERIFY(help.done());
    QVERIFY(about.done());
    // The whole shake (28 moves) went before the help window opened.
    QVERIFY2(movesWhenHelpOpened >= 28, qPrintable(QString::number(movesWhenHelpOpened)));
    // The count at opening equals the final count, so no move came after the help window appeared.
    QCOMPARE(movesWhenHelpOpened, moves.positions.size());
    QCOMPARE(posWhenHelpOpened, start);
}

void TestAboutWindow::aboutShowsSupportLinesAndLinkKeepsItOpen()
{
    UiTestEnvironment env;
    quietStart(env);
    MainWindow form;
    form.show();

    QString caption, memo, link;
    QSize size;
    bool readOnly = false, stillOpen = false;
    // Returns early for any modal widget that is not an AboutWindow.
    ModalWatcher watcher([&](QWidget *w) {
        auto *about = qobject_cast<AboutWindow *>(w);
        if (!about)
            return;
        caption = about->windowTitle();
        size = about->size();
        memo = child<QPlainTextEdit>(*about, "Memo1")->toPlainText();
        readOnly = child<QPlainTextEdit>(*about, "Memo1")->isReadOnly();
        link = child<ClickableLabel>(*about, "cxLabel1")->text();
        // The click opens the link through the URL opener seam; processEvents lets the click be
        // handled before stillOpen is judged.
        QTest::mouseClick(child<ClickableLabel>(*about, "cxLabel1"), Qt::LeftButton);
        QCoreApplication::processEvents();
        // Still open means visible, still the active modal widget and still the window
        // g_aboutWindow points to.
        stillOpen = about->isVisible() && QApplication::activeModalWidget() == about && g_aboutWindow == about;
        QTest::keyClick(about, Qt::Key_Escape);
    });
    child<QAction>(form, "dxBarButton20")->trigger();

    QVERIFY(watcher.done());
    QCOMPARE(caption, QString("关于"));
    QCOMPARE(size, QSize(358, 136));
    QVERIFY(readOnly);
    // Four lines; the first ends with a space after the support address.
    const QStringList lines = memo.split(u'\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], "如在使用中出现问题可以发邮件至 " + AboutLinks::SupportEmail() + " ");
    QCOMPARE(lines[1], QString("该邮箱即时收取，视问题轻重缓急回复您，请稍安勿躁。"));
    QCOMPARE(lines[2], QString("有些问题请先查阅："));
    QCOMPARE(lines[3], AboutLinks::ForumPage());
    QCOMPARE(link, AboutLinks::MakerSite());
    QVERIFY(stillOpen);
    // Exactly one URL went to the recording opener, the maker site that the label shows.
    QCOMPARE(env.urls.opened, QList<QUrl>{QUrl(AboutLinks::MakerSite())});
    QVERIFY(!g_aboutWindow);
}

void TestAboutWindow::oneAboutWindowAtMost()
{
    UiTestEnvironment env;
    quietStart(env);
    MainWindow form;
    form.show();

    SecondWindowCloser rescue;

    int windows = 0;
    bool sameWindow = false;
    ModalWatcher watcher([&](QWidget *w) {
        rescue.keep(w);
        // A second request while one about window is open must not make another: one AboutWindow
        // child, and g_aboutWindow still points to the visible first one.
        form.showAbout();
        windows = form.findChildren<AboutWindow *>().size();
        sameWindow = g_aboutWindow == w && w->isVisible();
        w->close();
    }, "AboutWindow");
    child<QAction>(form, "dxBarButton20")->trigger();

    QVERIFY(watcher.done());
    QCOMPARE(windows, 1);
    QVERIFY(sameWindow);
    QVERIFY(!g_aboutWindow);
}

// The rattle in the resources: PCM, one channel, 16 bits, 44100 Hz, 3672 samples.
void TestAboutWindow::shakeSoundIsShortMonoPcm()
{
    QFile f(ShakeSoundResource());
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QByteArray wav = f.readAll();
    // A RIFF file needs at least 12 bytes: "RIFF", a 4-byte size and "WAVE".
    QVERIFY(wav.size() >= 12);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));
    // Little-endian readers at a byte offset from the start of the file.
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(wav.constData() + at); };

    bool haveFormat = false;
    qint64 dataBytes = -1;
    // Walks the chunks after the 12-byte header; each has a 4-byte id and a 4-byte payload size,
    // then the payload at at + 8.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = u32(at + 4);
        // A chunk running past the end of the file fails the test here, before any of its fields
        // are read.
        QVERIFY(at + 8 + qsizetype(size) <= wav.size());
        if (id == "fmt ") {
            QVERIFY(size >= 16);
            // fmt payload offsets from at + 8: format tag at 0, channels at 2, sample rate at 4,
            // bits per sample at 14.
            QCOMPARE(u16(at + 8), quint16(1));        // PCM
            QCOMPARE(u16(at + 10), quint16(1));       // mono
            QCOMPARE(u32(at + 12), quint32(44100));
            QCOMPARE(u16(at + 22), quint16(16));
            haveFormat = true;
        } else if (id == "data") {
            dataBytes = size;
        }
        // Chunks are padded to even length: a size of 7 moves on 8 + 7 + 1 = 16 bytes.
        at += 8 + size + (size & 1);
    }
    QVERIFY(haveFormat);
    // 3672 samples of 16-bit mono take 2 bytes each: 7344 data bytes.
    QCOMPARE(dataBytes, qint64(3672 * 2));
}

QTEST_MAIN(TestAboutWindow)
#include "tst_aboutwindow.moc"
