/*
 * Checks that, with Qt's scale factor forced to two before the application is built, the app's
 * artwork, window icon, busy-window stripes, help picture and main-window picture all carry a
 * device pixel ratio of two. The data function pairs each pixmap with its layout size, and artwork
 * checks both views of it. The widget cases find children by object name through child<>.
 */
#include "support/widgetlookup.h"
#include "support/uidoubles.h"
#include "ui/artwork.h"
#include "ui/busywindow.h"
#include "ui/helpwindow.h"
#include "ui/mainwindow.h"

#include <QLabel>
#include <QtTest>

// On a screen scaled by two, every picture drawn in code has twice the
// pixels of its place in the layout, so nothing is stretched soft.
class TestHighDpi : public QObject
{
    Q_OBJECT
private slots:
    void screenIsScaled();
    void artwork_data();
    void artwork();
    void windowIcon();
    void busyStripes();
    void helpPicture();
    void defaultAvatar();
};

void TestHighDpi::screenIsScaled()
{
    // Every other case relies on this ratio, so a failure here means QT_SCALE_FACTOR did not take
    // effect.
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
}

void TestHighDpi::artwork_data()
{
    QTest::addColumn<QPixmap>("picture");
    QTest::addColumn<QSize>("size");
    QTest::newRow("search glyph") << Artwork::SearchGlyph() << QSize(16, 16);
    QTest::newRow("export glyph") << Artwork::ExportGlyph() << QSize(16, 16);
    QTest::newRow("read glyph") << Artwork::ReadGlyph() << QSize(16, 16);
    QTest::newRow("refresh glyph") << Artwork::RefreshGlyph() << QSize(16, 16);
    QTest::newRow("ellipsis button") << Artwork::EllipsisGlyph() << QSize(16, 16);
    QTest::newRow("hint icon") << Artwork::HintIcon() << QSize(16, 16);
    QTest::newRow("default avatar") << Artwork::DefaultAvatar() << QSize(65, 65);
    QTest::newRow("male icon") << Artwork::MaleIcon() << QSize(18, 18);
    QTest::newRow("female icon") << Artwork::FemaleIcon() << QSize(18, 18);
    // The close glyph is an icon rather than a pixmap, so it is rendered here at 18×18 with ratio
    // 2.0 to fit the table's column type.
    QTest::newRow("close glyph") << Artwork::CloseButtonGlyph().pixmap(QSize(18, 18), 2.0) << QSize(18, 18);
}

void TestHighDpi::artwork()
{
    QFETCH(QPixmap, picture);
    QFETCH(QSize, size);
    QCOMPARE(picture.devicePixelRatio(), 2.0);
    // A 16×16 glyph, for example, must hold 32×32 device pixels.
    QCOMPARE(picture.size(), size * 2);
    // The device-independent size divides by the ratio again: 32 / 2 gives back the 16 of the
    // layout.
    QCOMPARE(picture.deviceIndependentSize().toSize(), size);
}

void TestHighDpi::windowIcon()
{
    // The title bar's 32 pixels and the task switcher's 64 come from drawn
    // sizes, not from a smaller one stretched.
    const QList<QSize> sizes = Artwork::WindowIcon().availableSizes();
    // 128 is required as well, beyond the two sizes named above.
    for (const QSize s : {QSize(32, 32), QSize(64, 64), QSize(128, 128)})
        QVERIFY(sizes.contains(s));
}

void TestHighDpi::busyStripes()
{
    QWidget main;
    BusyWindow busy(&main);
    busy.show();
    QVERIFY(QTest::qWaitForWindowExposed(&busy));
    auto *strip = child<StripeStrip>(busy, "Image1");
    QCOMPARE(strip->devicePixelRatioF(), 2.0);
    // Frame 0 is drawn at the strip's own ratio, so 416×26 device pixels are its 208×13 layout
    // doubled.
    const QImage frame = strip->frameImage(0, strip->devicePixelRatioF());
    QCOMPARE(frame.size(), QSize(416, 26));
    QCOMPARE(frame.deviceIndependentSize().toSize(), QSize(208, 13));
}

void TestHighDpi::helpPicture()
{
    UiTestEnvironment env;
    HelpWindow help(nullptr);
    const QPixmap picture = child<QLabel>(help, "Image1")->pixmap();
    // The 756×348 layout size doubled gives 1512×696 pixels.
    QCOMPARE(picture.size(), QSize(756 * 2, 348 * 2));
    QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(756, 348));
}

void TestHighDpi::defaultAvatar()
{
    UiTestEnvironment env;
    SettingsFile->WriteBool(QStringLiteral("Global"), QStringLiteral("ShowHelp"), true);
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(child<QLabel>(form, "Image2")->pixmap().devicePixelRatio(), 2.0);
    // The window's layout is that of an unscaled screen.
    QCOMPARE(form.size(), QSize(911, 569));
}

int main(int argc, char *argv[])
{
    // The scaled screen must exist before the application does.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHighDpi test;
    // argc and argv are passed on so the usual QtTest options can pick cases.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
