/*
 * Exercises BusyWindow and BusyWindowGuard with Qt Test; each case builds its own parent QWidget
 * and reaches inner widgets by object name through child<>. The window is checked for its fixed
 * size, frameless tool flags and painted face, and its stripe strip must animate only while the
 * window is shown. Constructing a guard shows the window modal to the main window, with the
 * message centred over the strip and the window centred over the main window. Destroying the
 * guard, also while an exception unwinds, hides the window and clears modality. With a null busy
 * window the guard disables the main window instead.
 */
#include "support/widgetlookup.h"
#include "ui/busywindow.h"

#include <QLabel>
#include <QtTest>

class TestBusyWindow : public QObject
{
    Q_OBJECT
private slots:
    void layout();
    void animation();
    void guardShowsAndHides();
    void guardWithoutBusyWindow();
    void guardOnError();
    void twoUsesInARow();
};

void TestBusyWindow::layout()
{
    QWidget main;
    BusyWindow busy(&main);
    QCOMPARE(busy.size(), QSize(382, 105));
    QVERIFY(busy.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(busy.windowFlags() & Qt::WindowType_Mask, Qt::Tool);   // owned, no taskbar entry
    QCOMPARE(busy.parentWidget(), &main);
    QVERIFY(busy.isHidden());
    QCOMPARE(child<BusyShape>(busy, "Shape1")->geometry(), QRect(0, 0, 382, 105));
    QCOMPARE(child<StripeStrip>(busy, "Image1")->geometry(), QRect(83, 56, 208, 13));
    QVERIFY(child<QLabel>(busy, "cxLabel1")->font().bold());
    QCOMPARE(child<QLabel>(busy, "cxLabel1")->pos(), QPoint(115, 33));

    // The face: light fill inside a 3-pixel blue outline, and the label in the same blue.
    child<QLabel>(busy, "cxLabel1")->setText("正在计算");
    // The window is still hidden here; grab() renders it into a pixmap anyway, so the face can be
    // sampled without showing it.
    const QImage face = busy.grab().toImage();
    const QColor blue(0, 153, 204), fill(242, 249, 253);
    // Outline points: x = 2 and y = 102 still lie inside a 3-pixel border (0..2 and 102..104), as
    // do the two corners.
    for (const QPoint p : {QPoint(0, 0), QPoint(2, 50), QPoint(381, 104), QPoint(200, 102)})
        QCOMPARE(face.pixelColor(p), blue);
    // Fill points sit just past the border: 3 is the first inner column and row, while 378 = 381 -
    // 3 and 101 = 104 - 3 are the last.
    for (const QPoint p : {QPoint(3, 3), QPoint(20, 50), QPoint(378, 101)})
        QCOMPARE(face.pixelColor(p), fill);
    // The blue is asserted in the Disabled colour group, so the label's palette must carry it
    // there and not only for enabled text.
    QCOMPARE(child<QLabel>(busy, "cxLabel1")->palette().color(QPalette::Disabled, QPalette::WindowText), blue);
}

void TestBusyWindow::animation()
{
    QWidget main;
    BusyWindow busy(&main);
    QVERIFY(!child<StripeStrip>(busy, "Image1")->animate());
    busy.show();
    QCOMPARE(child<StripeStrip>(busy, "Image1")->animationSpeed(), 600);
    QVERIFY(child<StripeStrip>(busy, "Image1")->animate());
    // 100 ms divided by six gives 16.7 ms, which rounds to 17.
    QCOMPARE(child<StripeStrip>(busy, "Image1")->frameInterval(), 17);   // 100 ms frames at 600 %
    // Ten different frames that repeat.
    QSet<QByteArray> frames;
    for (int f = 0; f < StripeStrip::FrameCount; ++f) {
        const QImage img = child<StripeStrip>(busy, "Image1")->frameImage(f);
        QCOMPARE(img.size(), QSize(208, 13));
        // Each frame's raw pixel bytes serve as the set key, so two frames collapse only when
        // every byte matches.
        frames.insert(QByteArray(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes()));
    }
    QCOMPARE(frames.size(), StripeStrip::FrameCount);
    QCOMPARE(child<StripeStrip>(busy, "Image1")->frameImage(StripeStrip::FrameCount), child<StripeStrip>(busy, "Image1")->frameImage(0));
    const int start = child<StripeStrip>(busy, "Image1")->frame();
    // QTRY_VERIFY spins the event loop until the condition holds or it times out, so timer events
    // alone must advance the frame.
    QTRY_VERIFY(child<StripeStrip>(busy, "Image1")->frame() != start);
    busy.hide();
    QVERIFY(!child<StripeStrip>(busy, "Image1")->animate());
}

void TestBusyWindow::guardShowsAndHides()
{
    QWidget main;
    main.setGeometry(100, 120, 911, 569);
    main.show();
    BusyWindow busy(&main);
    {
        // The guard lives only in this block; its destructor at the closing brace does the hiding
        // checked afterwards.
        BusyWindowGuard guard(&main, &busy, "正在计算好友列表，请稍候...");
        // The main window keeps its look; the busy window, modal to it, takes its input.
        QVERIFY(main.isEnabled());
        QVERIFY(busy.isVisible());
        QCOMPARE(busy.windowModality(), Qt::WindowModal);
        QCOMPARE(QGuiApplication::modalWindow(), busy.windowHandle());
        QCOMPARE(child<QLabel>(busy, "cxLabel1")->text(), QString("正在计算好友列表，请稍候..."));
        // Centred over the stripe strip, as wide as its text.
        const QRect message = child<QLabel>(busy, "cxLabel1")->geometry();
        // One pixel of slack covers integer halving when label and strip widths differ in parity.
        QVERIFY(qAbs(message.center().x() - child<StripeStrip>(busy, "Image1")->geometry().center().x()) <= 1);
        QCOMPARE(message.width(), child<QLabel>(busy, "cxLabel1")->sizeHint().width());
        QVERIFY((busy.geometry().center() - main.mapToGlobal(main.rect().center())).manhattanLength() <= 2);
        QVERIFY(child<StripeStrip>(busy, "Image1")->animate());
    }
    QVERIFY(main.isEnabled());
    QVERIFY(!busy.isVisible());
    QCOMPARE(QGuiApplication::modalWindow(), nullptr);
}

void TestBusyWindow::guardWithoutBusyWindow()
{
    // Nothing to stand in front of the main window: it is disabled instead
    // for the work, and enabled again after it.
    QWidget main;
    main.show();
    {
        BusyWindowGuard guard(&main, nullptr, "x");
        QVERIFY(!main.isEnabled());
    }
    QVERIFY(main.isEnabled());
}

void TestBusyWindow::guardOnError()
{
    QWidget main;
    main.show();
    BusyWindow busy(&main);
    bool caught = false;
    try {
        BusyWindowGuard guard(&main, &busy, "x");
        QVERIFY(busy.isVisible());
        // Throwing unwinds the guard before the catch block runs, so the cleanup has to happen in
        // its destructor.
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error &) {
        caught = true;
        // Already cleaned up when the error reaches the caller.
        QVERIFY(main.isEnabled());
        QVERIFY(!busy.isVisible());
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
    }
    QVERIFY(caught);
}

void TestBusyWindow::twoUsesInARow()
{
    QWidget main;
    main.setGeometry(50, 60, 800, 500);
    main.show();
    BusyWindow busy(&main);
    { BusyWindowGuard first(&main, &busy, "第一个很长很长的消息"); }
    main.move(300, 200);
    // Lets the move take effect before the next guard centres the window on main's new position.
    QCoreApplication::processEvents();
    {
        BusyWindowGuard second(&main, &busy, "第二");
        QCOMPARE(child<QLabel>(busy, "cxLabel1")->text(), QString("第二"));
        const int centre = child<StripeStrip>(busy, "Image1")->geometry().center().x();
        QVERIFY(qAbs(child<QLabel>(busy, "cxLabel1")->geometry().center().x() - centre) <= 1);
        QVERIFY((busy.geometry().center() - main.mapToGlobal(main.rect().center())).manhattanLength() <= 2);
    }
    // While hidden the label keeps the last caller's text and place.
    QCOMPARE(child<QLabel>(busy, "cxLabel1")->text(), QString("第二"));
    const int centre = child<StripeStrip>(busy, "Image1")->geometry().center().x();
    QVERIFY(qAbs(child<QLabel>(busy, "cxLabel1")->geometry().center().x() - centre) <= 1);
}

QTEST_MAIN(TestBusyWindow)
#include "tst_busywindow.moc"
