/*
 * Qt Test cases for the help window that MainWindow opens, either from its Timer1 at start or from
 * the dxBarButton19 menu action. Each test sets up a UiTestEnvironment, writes or swaps the
 * settings file, and shows a MainWindow. A ModalWatcher callback then inspects the modal help and
 * closes it, and the assertions run after the watcher reports done. The state checked across tests
 * is the global g_helpWindow, the stored Global/ShowHelp value, the message boxes recorded in
 * env.boxes and the URLs recorded in env.urls.
 */
#include "support/widgetlookup.h"
#include "support/exportfixture.h"
#include "support/modalwatcher.h"
#include "support/uidoubles.h"
#include "support/tooltipcheck.h"
#include "ui/look.h"
#include "ui/aboutlinks.h"
#include "ui/clickablelabel.h"
#include "ui/mainwindow.h"
#include "ui/helpwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

QString storedShowHelp()
{
    return SettingsFile->ReadString(QStringLiteral("Global"), QStringLiteral("ShowHelp"), QStringLiteral("<none>"));
}

// True when some pixel of the rectangle is not the picture's white background.
bool hasInk(const QImage &image, const QRect &r)
{
    // Clipping keeps rectangles that run past the picture from reading outside it. An empty
    // intersection skips both loops and gives false.
    const QRect area = r.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                return true;
    return false;
}

} // namespace

class TestHelpWindow : public QObject
{
    Q_OBJECT
private slots:
    void startOpensHelp_data();
    void startOpensHelp();
    void everyCloseStoresTheBox_data();
    void everyCloseStoresTheBox();
    void linkLeavesHelpOpen();
    void linkTooltipReadable();
    void pictureLeavesTheGapUnderTheLink();
    void unwritableSettingsStillCloses();
    void oneHelpWindowAtMost();
};

void TestHelpWindow::startOpensHelp_data()
{
    QTest::addColumn<QByteArray>("settings");   // null: no settings file
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("stored");
    // With no file the box starts ticked, and closing writes "1" even though no key existed
    // before.
    QTest::newRow("no settings file") << QByteArray() << true << "1";
    QTest::newRow("ShowHelp=0") << QByteArray("[Global]\nShowHelp=0\n") << false << "0";
}

void TestHelpWindow::startOpensHelp()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, ticked);
    QFETCH(QString, stored);
    UiTestEnvironment env;
    // Only a null array skips the write. A non-null empty array would still create an empty file.
    if (!settings.isNull())
        QVERIFY(WriteBytes(env.settingsPath(), settings));

    MainWindow form;
    form.show();
    // Not at once: the timer opens it half a second later.
    QVERIFY(child<QTimer>(form, "Timer1")->isActive());
    QVERIFY(!g_helpWindow);

    // boxTicked starts as the opposite of the expected value, so the compare fails if the callback
    // never reached that line.
    bool wasForm4 = false, boxTicked = !ticked, timerStopped = false;
    QString caption;
    QSize size;
    // Everything is captured inside the callback, because once cxButton1 is clicked the window is
    // gone.
    ModalWatcher watcher([&](QWidget *w) {
        auto *help = qobject_cast<HelpWindow *>(w);
        wasForm4 = help && help == g_helpWindow;
        if (!help)
            return;
        boxTicked = child<QCheckBox>(*help, "CheckBox1")->isChecked();
        // The timer must already be stopped while the help is up, so it cannot open the help a
        // second time.
        timerStopped = !child<QTimer>(form, "Timer1")->isActive();
        caption = help->windowTitle();
        size = help->size();
        QTest::mouseClick(child<QPushButton>(*help, "cxButton1"), Qt::LeftButton);
    });
    // QTRY_VERIFY keeps spinning the event loop until its timeout, which gives the delayed timer
    // time to fire.
    QTRY_VERIFY(watcher.done());

    QVERIFY(wasForm4);
    QCOMPARE(caption, QString("帮助"));
    // The picture is 756x348, so the window is 41 px taller than the picture.
    QCOMPARE(size, QSize(756, 389));
    QCOMPARE(boxTicked, ticked);
    QVERIFY(timerStopped);
    QCOMPARE(storedShowHelp(), stored);
    QVERIFY(!g_helpWindow);
    // No HelpWindow child survives, so the window is deleted, not only hidden.
    QVERIFY(form.findChildren<HelpWindow *>().isEmpty());
    QVERIFY(env.boxes.boxes.isEmpty());
}

void TestHelpWindow::everyCloseStoresTheBox_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<QString>("stored");
    // Three ways of closing times three box cases gives nine rows. For example, "Esc, tick" starts
    // at 0, the click ticks the box, Esc closes the window, and "1" is stored.
    for (const char *way : {"button", "close box", "Esc"}) {
        QTest::addRow("%s, untick", way) << QString(way) << QByteArray("1") << true << "0";
        QTest::addRow("%s, tick", way) << QString(way) << QByteArray("0") << true << "1";
        QTest::addRow("%s, untouched", way) << QString(way) << QByteArray("1") << false << "1";
    }
}

// Opened from the menu: the box shows the stored state, and however the window
// closes, the box's state is stored.
void TestHelpWindow::everyCloseStoresTheBox()
{
    QFETCH(QString, way);
    QFETCH(QByteArray, start);
    QFETCH(bool, toggle);
    QFETCH(QString, stored);
    UiTestEnvironment env;
    QVERIFY(WriteBytes(env.settingsPath(), "[Global]\nShowHelp=" + start + "\n"));
    MainWindow form;
    form.show();
    // Stopping the start-up timer keeps a second help from competing with the one opened from the
    // menu.
    child<QTimer>(form, "Timer1")->stop();

    bool shownTicked = false;
    ModalWatcher watcher([&](QWidget *w) {
        auto *help = qobject_cast<HelpWindow *>(w);
        if (!help)
            return;
        shownTicked = child<QCheckBox>(*help, "CheckBox1")->isChecked();
        if (toggle)
            QTest::mouseClick(child<QCheckBox>(*help, "CheckBox1"), Qt::LeftButton);
        if (way == "button")
            QTest::mouseClick(child<QPushButton>(*help, "cxButton1"), Qt::LeftButton);
        else if (way == "close box")
            help->close();
        else
            QTest::keyClick(help, Qt::Key_Escape);
    });
    child<QAction>(form, "dxBarButton19")->trigger();

    // done() is checked with no waiting, so the help's modal run has already ended inside
    // trigger().
    QVERIFY(watcher.done());
    QCOMPARE(shownTicked, start == "1");
    QCOMPARE(storedShowHelp(), stored);
    QVERIFY(!g_helpWindow);
    QVERIFY(form.findChildren<HelpWindow *>().isEmpty());
}

void TestHelpWindow::linkTooltipReadable()
{
    // Under the program's own look, the link's colour stays on the link and
    // its tooltip keeps the readable tooltip colours.
    UiTestEnvironment env;
    // The style sheet is saved so the program's look does not leak into later tests.
    const QString before = qApp->styleSheet();
    QVERIFY(ApplyApplicationLook(*qApp));
    {
        HelpWindow help(nullptr);
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        ClickableLabel *link = child<ClickableLabel>(help, "cxLabel1");
        QCOMPARE(link->toolTip(), QString("点击下载iTools"));
        const double contrast = TooltipContrast(link);
        // 4.5 is the WCAG AA contrast minimum for normal text. On failure, the measured ratio is
        // printed.
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        // The link itself is still drawn dark blue.
        const QImage drawn = link->grab().toImage();
        bool blue = false;
        // Only an exact match with the link colour counts. The loops stop at the first matching
        // pixel.
        for (int y = 0; y < drawn.height() && !blue; ++y)
            for (int x = 0; x < drawn.width() && !blue; ++x)
                blue = drawn.pixelColor(x, y) == QColor(31, 71, 163);
        QVERIFY(blue);
    }
    // This is restored after the block, so the HelpWindow is already destroyed.
    qApp->setStyleSheet(before);
}

void TestHelpWindow::linkLeavesHelpOpen()
{
    UiTestEnvironment env;
    QVERIFY(WriteBytes(env.settingsPath(), "[Global]\nShowHelp=0\n"));
    MainWindow form;
    form.show();
    child<QTimer>(form, "Timer1")->stop();

    // boxBefore and boxAfter start true while false is expected, so a skipped callback fails the
    // test.
    bool stillOpen = false, boxBefore = true, boxAfter = true;
    QString tip;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    ModalWatcher watcher([&](QWidget *w) {
        auto *help = qobject_cast<HelpWindow *>(w);
        if (!help)
            return;
        tip = child<ClickableLabel>(*help, "cxLabel1")->toolTip();
        cursor = child<ClickableLabel>(*help, "cxLabel1")->cursor().shape();
        boxBefore = child<QCheckBox>(*help, "CheckBox1")->isChecked();
        QTest::mouseClick(child<ClickableLabel>(*help, "cxLabel1"), Qt::LeftButton);
        // This lets any queued reaction to the click run before the check that the window stayed
        // open.
        QCoreApplication::processEvents();
        // The window must be visible, still the active modal widget and still the global help
        // window.
        stillOpen = help->isVisible() && QApplication::activeModalWidget() == help && g_helpWindow == help;
        boxAfter = child<QCheckBox>(*help, "CheckBox1")->isChecked();
        help->close();
    });
    child<QAction>(form, "dxBarButton19")->trigger();

    QVERIFY(watcher.done());
    QCOMPARE(tip, QString("点击下载iTools"));
    QCOMPARE(cursor, Qt::PointingHandCursor);
    QVERIFY(stillOpen);
    // Exactly one URL is recorded, and it is the download link.
    QCOMPARE(env.urls.opened, QList<QUrl>{QUrl(AboutLinks::IToolsDownload())});
    QVERIFY(!boxBefore);
    QVERIFY(!boxAfter);
    QCOMPARE(storedShowHelp(), QString("0"));
}

// The sentence "1.将手机连接 … 在“应用程序”…" runs up to the link and on after
// it, on the same line, while the picture leaves the link's own place empty.
void TestHelpWindow::pictureLeavesTheGapUnderTheLink()
{
    // The window is never shown, so these are the geometries it is constructed with.
    HelpWindow help;
    const QImage picture = child<QLabel>(help, "Image1")->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(756, 348));
    QCOMPARE(child<QLabel>(help, "Image1")->geometry(), QRect(0, 0, 756, 348));
    const QRect link = child<ClickableLabel>(help, "cxLabel1")->geometry();
    QCOMPARE(link.topLeft(), QPoint(116, 101));
    QVERIFY(link.width() > 10);
    // The link's own rectangle in the picture is blank.
    QVERIFY(!hasInk(picture, link));
    // With the link at x=116, this strip covers x 104 to 115, where the sentence's text must end.
    const QRect before(link.left() - 12, link.top(), 12, link.height());
    // This strip starts one pixel past the link's right edge, where the sentence goes on.
    const QRect after(link.right() + 1, link.top(), 14, link.height());
    QVERIFY(hasInk(picture, before));
    QVERIFY(hasInk(picture, after));
}

// A settings file in a folder that cannot be written: the help still closes,
// the error is told once, and the program goes on.
void TestHelpWindow::unwritableSettingsStillCloses()
{
    UiTestEnvironment env;
    // The file sits in a folder that does not exist, so the write on close fails.
    TSettingsFile unwritable(env.tempDir() + QStringLiteral("missing/VeskWX.Dat"));
    // The global is pointed at this object, so every read and write in the test uses the
    // unwritable path.
    SettingsFile = &unwritable;

    MainWindow form;
    form.show();
    QVERIFY(child<QTimer>(form, "Timer1")->isActive());
    bool ticked = false;
    ModalWatcher first([&](QWidget *w) {
        if (auto *help = qobject_cast<HelpWindow *>(w)) {
            ticked = child<QCheckBox>(*help, "CheckBox1")->isChecked();
            QTest::mouseClick(child<QPushButton>(*help, "cxButton1"), Qt::LeftButton);
        }
    });
    QTRY_VERIFY(first.done());

    // Nothing could be read, so the box shows the ticked default.
    QVERIFY(ticked);
    QVERIFY(!g_helpWindow);
    QVERIFY(form.findChildren<HelpWindow *>().isEmpty());
    // One close gives exactly one error box, with the path in its text and the error icon.
    QCOMPARE(env.boxes.boxes.size(), 1);
    QCOMPARE(env.boxes.boxes[0].text, "Unable to write to " + unwritable.path());
    QCOMPARE(env.boxes.boxes[0].icon, BoxIcon::Error);
    // The failed write left no file behind.
    QVERIFY(!QFile::exists(unwritable.path()));

    // The program goes on: the menu opens the help again, and it closes again.
    QVERIFY(form.isVisible());
    // This watcher only reacts to a widget named "HelpWindow" and just closes it.
    ModalWatcher second([](QWidget *w) { w->close(); }, "HelpWindow");
    child<QAction>(form, "dxBarButton19")->trigger();
    QVERIFY(second.done());
    QVERIFY(!g_helpWindow);
    // The second close tries the write again, so a second error box is added.
    QCOMPARE(env.boxes.boxes.size(), 2);
}

void TestHelpWindow::oneHelpWindowAtMost()
{
    UiTestEnvironment env;
    // ShowHelp=1 means the start-up path would want to open the help, and Timer1 is left running
    // here.
    QVERIFY(WriteBytes(env.settingsPath(), "[Global]\nShowHelp=1\n"));
    MainWindow form;
    form.show();

    // It is created before the menu is triggered, so it is in place when the watcher calls keep()
    // and the two show calls.
    SecondWindowCloser rescue;

    int windows = 0;
    bool sameWindow = false;
    ModalWatcher watcher([&](QWidget *w) {
        rescue.keep(w);
        // The timer firing while the menu's help is open, and the menu again.
        form.showHelpAtStart();
        form.showHelp();
        // One child window and an unchanged, visible g_helpWindow mean neither call made a second
        // help window.
        windows = form.findChildren<HelpWindow *>().size();
        sameWindow = g_helpWindow == w && w->isVisible();
        w->close();
    }, "HelpWindow");
    child<QAction>(form, "dxBarButton19")->trigger();

    QVERIFY(watcher.done());
    QCOMPARE(windows, 1);
    QVERIFY(sameWindow);
    QVERIFY(!g_helpWindow);
}

// QTEST_MAIN supplies main() with an application object. The moc include is needed because a
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
