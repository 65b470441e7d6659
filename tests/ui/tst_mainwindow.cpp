/*
 * Tests the main window's layout, initial state and control behaviour, with dialogs, message boxes
 * and settings replaced by the doubles of UiTestEnvironment. init makes a fresh environment and
 * writes ShowHelp as true before each test, and cleanup destroys it, so no test sees another's
 * queued dialog answers, recorded boxes or settings file. Most tests build a MainWindow, show it
 * at a size through showAt and compare geometry with rectIn relative to a panel. Others queue
 * folder-dialog answers and read back what the window wrote to SettingsFile. Tests that apply the
 * application look restore the global style sheet and palette themselves.
 */
#include "core/settingsfile.h"
#include "support/widgetlookup.h"
#include "support/exportfixture.h"
#include "support/uidoubles.h"
#include "support/tooltipcheck.h"
#include "ui/clickablelabel.h"
#include "ui/look.h"
#include "ui/aboutwindow.h"
#include "ui/busywindow.h"
#include "ui/helpwindow.h"
#include "ui/mainwindow.h"
#include "ui/picturewindow.h"
#include "ui/querygridmodel.h"
#include "ui/textwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QtTest>

namespace {

// Geometry of a widget relative to an ancestor.
QRect rectIn(const QWidget *w, const QWidget *ancestor)
{
    // Maps the widget's top-left into the ancestor's coordinates and keeps the widget's own size,
    // so the result compares directly with a rectangle in that ancestor.
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

// Resizes, shows the window only the first time, then waits until the window really has the size,
// since the window system may apply it later. Activating the layout and processing events lets
// every child take its final geometry before any rectangle is read.
void showAt(MainWindow &form, const QSize &size)
{
    form.resize(size);
    if (!form.isVisible()) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    QTRY_COMPARE(form.size(), size);
    form.layout()->activate();
    QCoreApplication::processEvents();
}

QString storedPath()
{
    return SettingsFile->ReadString(QStringLiteral("Dirver"), QStringLiteral("Path"), QStringLiteral("<none>"));
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // A fresh environment for every test; ShowHelp is written as true before any window is made.
    void init() { m_env = std::make_unique<UiTestEnvironment>(); suppressHelp(); }
    // Destroys the environment after each test, so queued answers and recorded boxes do not carry
    // over into the next.
    void cleanup() { m_env.reset(); }

    void regions_data();
    void regions();
    void bannerStripTakesFromContactGrid();
    void controlPositions_data();
    void controlPositions();
    void initialState();
    void centredOnFirstShow();
    void folderChooser_data();
    void folderChooser();
    void folderChooserOpensOnCurrentFolder();
    void accountsInNameOrder();
    void rememberBox();
    void copyLink_data();
    void copyLink();
    void enterRouting_data();
    void enterRouting();
    void messageGridContextMenu();
    void styleSheetLoads();
    void nothingOverlapsAtAnyAllowedSize_data();
    void nothingOverlapsAtAnyAllowedSize();
    void menuBarHints();
    void tooltipsReadable();
    void objectNames_data();
    void objectNames();

private:
    void suppressHelp() { SettingsFile->WriteBool(QStringLiteral("Global"), QStringLiteral("ShowHelp"), true); }
    std::unique_ptr<UiTestEnvironment> m_env;
};

void TestMainWindow::regions_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << QSize(911, 569);
    QTest::newRow("larger") << QSize(1240, 760);
    // An empty size stands for the window's minimum size, which is only known once a window
    // exists.
    QTest::newRow("smallest allowed") << QSize();
}

void TestMainWindow::regions()
{
    QFETCH(QSize, size);
    MainWindow form;
    if (size.isEmpty())
        size = form.minimumSize();
    showAt(form, size);
    const int w = size.width(), h = size.height();
    // The 25-pixel menu bar plus the 1-pixel Panel6 line below it.
    const int top = 25 + 1;
    // Height left between the top strips and the 60-pixel bottom strip: at 911 x 569 it is 569 -
    // 26 - 60 = 483, the height expected for Panel2 at the design size.
    const int middle = h - top - 60;

    QCOMPARE(rectIn(child<QMenuBar>(form, "dxBarManager1Bar1"), &form), QRect(0, 0, w, 25));
    QCOMPARE(rectIn(child<QFrame>(form, "Panel6"), &form), QRect(0, 25, w, 1));
    QCOMPARE(rectIn(child<QWidget>(form, "Panel5"), &form), QRect(0, h - 60, w, 60));
    // The left column keeps a fixed width of 295 and the right area takes the rest, 911 - 295 =
    // 616 at the design width.
    QCOMPARE(rectIn(child<QWidget>(form, "Panel8"), &form), QRect(0, top, 295, middle));
    QCOMPARE(rectIn(child<QWidget>(form, "Panel2"), &form), QRect(295, top, w - 295, middle));
    // Left column: profile on top, the contact grid 4 in from every side below it.
    QCOMPARE(rectIn(child<QWidget>(form, "Panel4"), child<QWidget>(form, "Panel3")), QRect(0, 0, 295, 77));
    // The grid starts 4 below the 77-pixel profile, at 81, and leaves 4 at the bottom, so at the
    // design size it is 483 - 85 = 398 high.
    QCOMPARE(rectIn(child<QWidget>(form, "cxGrid1"), child<QWidget>(form, "Panel3")), QRect(4, 81, 287, middle - 81 - 4));
    // Right area: the search strip, Panel7 at its right end, the message grid below.
    QCOMPARE(rectIn(child<QWidget>(form, "Panel1"), child<QWidget>(form, "Panel2")), QRect(0, 0, w - 295, 41));
    // Panel7 is 81 wide at the strip's right end: at a width of 911 the strip is 616 wide and
    // Panel7 starts at 535.
    QCOMPARE(rectIn(child<QWidget>(form, "Panel7"), child<QWidget>(form, "Panel1")), QRect(w - 295 - 81, 0, 81, 41));
    // Four in from left and right, and 45 down, 4 below the 41-pixel strip: 608 x 438 at the
    // design size.
    QCOMPARE(rectIn(child<QWidget>(form, "cxGrid2"), child<QWidget>(form, "Panel2")), QRect(4, 45, w - 295 - 8, middle - 45));
    // Bottom strip: Panel9 at its right end.
    QCOMPARE(rectIn(child<QWidget>(form, "Panel9"), child<QWidget>(form, "Panel5")), QRect(w - 144, 0, 144, 60));
    // Controls placed by hand keep their place whatever the size.
    QCOMPARE(rectIn(child<QLineEdit>(form, "cxButtonEdit1"), child<QWidget>(form, "Panel5")), QRect(10, 27, 405, 23));
    QCOMPARE(rectIn(child<QPushButton>(form, "BitBtn5"), child<QWidget>(form, "Panel9")), QRect(7, 27, 125, 23));
    QCOMPARE(rectIn(child<QPushButton>(form, "cxButton1"), child<QWidget>(form, "Panel7")), QRect(4, 10, 72, 24));
    if (size == QSize(911, 569))
        QCOMPARE(child<QWidget>(form, "Panel2")->size(), QSize(616, 483));
}

// Showing the banner strip shortens the contact grid by the strip's 41 pixels, from 398 at the
// design size to 357, with the strip at the bottom of Panel8 at 483 - 41 = 442.
void TestMainWindow::bannerStripTakesFromContactGrid()
{
    MainWindow form;
    showAt(form, QSize(911, 569));
    child<QWidget>(form, "Panelimg")->show();
    // Both layouts are activated directly, without waiting for events, so the rectangles read next
    // already reflect the shown strip.
    child<QWidget>(form, "Panel8")->layout()->activate();
    child<QWidget>(form, "Panel3")->layout()->activate();
    QCOMPARE(rectIn(child<QWidget>(form, "cxGrid1"), child<QWidget>(form, "Panel3")), QRect(4, 81, 287, 357));
    QCOMPARE(rectIn(child<QWidget>(form, "Panelimg"), child<QWidget>(form, "Panel8")), QRect(0, 483 - 41, 295, 41));
    QCOMPARE(rectIn(child<ClickableLabel>(form, "Image6"), child<QWidget>(form, "Panelimg")), QRect(4, 0, 287, 41));
}

void TestMainWindow::controlPositions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("rect");   // an empty size: only the position is fixed
    // Names each data row after the control it checks.
    const auto row = [](const char *name, const char *parent, QRect r) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << r;
    };
    row("Shape1", "Panel4", QRect(7, 7, 67, 67));
    row("Image2", "Panel4", QRect(8, 8, 65, 65));
    row("Image1", "Panel4", QRect(8, 8, 65, 65));
    row("Label3", "Panel4", QRect(79, 9, 0, 0));
    row("Label2", "Panel4", QRect(79, 28, 0, 0));
    row("cxMemo1", "Panel4", QRect(76, 44, 215, 33));
    row("Image01", "Panel4", QRect(273, 7, 18, 18));
    row("Image02", "Panel4", QRect(273, 7, 18, 18));
    row("cxButton2", "Panel3", QRect(8, 86, 17, 17));
    row("ComboBox1", "Panel1", QRect(4, 11, 54, 23));
    row("ComboBox2", "Panel1", QRect(64, 11, 54, 23));
    row("Edit1", "Panel1", QRect(124, 11, 125, 23));
    row("CheckBox1", "Panel1", QRect(256, 12, 0, 0));
    row("BitBtn6", "Panel1", QRect(311, 10, 56, 24));
    row("Label1", "Panel1", QRect(378, 13, 0, 0));
    row("Image3", "Panel5", QRect(11, 5, 16, 16));
    row("cxLabel1", "Panel5", QRect(28, 5, 0, 0));
    row("CheckBox2", "Panel5", QRect(419, 29, 0, 0));
    row("Image4", "Panel5", QRect(476, 5, 16, 16));
    row("cxLabel2", "Panel5", QRect(494, 5, 0, 0));
    row("ComboBox3", "Panel5", QRect(476, 27, 267, 23));
    row("cxLabel4", "Panel5", QRect(715, 5, 0, 0));
    row("Image5", "Panel9", QRect(8, 5, 16, 16));
    row("cxLabel3", "Panel9", QRect(30, 5, 0, 0));
}

void TestMainWindow::controlPositions()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, rect);
    MainWindow form;
    showAt(form, QSize(911, 569));
    // Looked up by name anywhere under the window; the next check then pins its direct parent.
    auto *w = form.findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    // The control lies directly in its panel, at the place of the layout.
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->pos(), rect.topLeft());
    if (!rect.size().isEmpty())
        QCOMPARE(w->size(), rect.size());
    // Widths given for check boxes.
    if (name == QLatin1String("CheckBox1"))
        QCOMPARE(w->width(), 49);
    if (name == QLatin1String("CheckBox2"))
        QCOMPARE(w->width(), 45);
}

void TestMainWindow::initialState()
{
    MainWindow form;
    QCOMPARE(form.windowTitle(), QStringLiteral("iosTalvoro 121107"));
    QCOMPARE(form.size(), QSize(911, 569));
    // The minimum lies below and the maximum above the design width, so the window can be resized
    // both ways.
    QVERIFY(form.maximumSize().width() > 911 && form.minimumSize().width() < 911);   // sizeable
    // The timer exists with a 500 ms interval but is not running on a new window.
    QVERIFY(!child<QTimer>(form, "Timer1")->isActive());
    QCOMPARE(child<QTimer>(form, "Timer1")->interval(), 500);
    // Window icon at every size from 16 to 64.
    for (int s : {16, 32, 48, 64})
        QVERIFY(!form.windowIcon().pixmap(s, s).isNull());
    QVERIFY(form.windowIcon().availableSizes().contains(QSize(64, 64)));
    QVERIFY(form.windowIcon().availableSizes().contains(QSize(16, 16)));

    // Menu bar items, each with its caption as hint.
    const QList<QAction *> items = child<QMenuBar>(form, "dxBarManager1Bar1")->actions();
    // Five items, the last being the language menu.
    QCOMPARE(items.size(), 5);
    QCOMPARE(items[0]->text(), QStringLiteral(" 打开微信文件夹 "));
    QCOMPARE(items[1]->text(), QStringLiteral(" 帮助 "));
    QCOMPARE(items[2]->text(), QStringLiteral(" 关于 "));
    QCOMPARE(items[3]->text(), QStringLiteral(" 搜索全部 "));
    QCOMPARE(items[4]->text(), QStringLiteral("界面语言 / Language"));
    // Nothing to search before a store is read.
    QVERIFY(!items[3]->isEnabled());
    // Plain items, but for the language's drop-down.
    for (QAction *a : items) {
        QCOMPARE(a->toolTip(), a->text());
        // Only the language item carries a drop-down menu.
        QCOMPARE(a->menu() != nullptr, a == items[4]);
    }

    // Enabled states and the hidden pieces.
    QVERIFY(!child<QPushButton>(form, "BitBtn6")->isEnabled());
    QVERIFY(!child<QPushButton>(form, "cxButton2")->isEnabled());
    QVERIFY(child<QPushButton>(form, "cxButton1")->isEnabled());
    QVERIFY(child<QPushButton>(form, "BitBtn5")->isEnabled());
    // Visibility is checked only after showing, since isVisible is false for every child of a
    // hidden window.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!child<QWidget>(form, "Panelimg")->isVisible());
    QVERIFY(!child<QLabel>(form, "Image01")->isVisible());
    QVERIFY(!child<QLabel>(form, "Image02")->isVisible());
    QVERIFY(child<QLabel>(form, "Image2")->isVisible());

    // Texts.
    QVERIFY(child<QLineEdit>(form, "cxButtonEdit1")->text().isEmpty());
    QVERIFY(child<QLineEdit>(form, "cxButtonEdit1")->isReadOnly());
    QVERIFY(child<QLineEdit>(form, "Edit1")->text().isEmpty());
    QVERIFY(child<QLabel>(form, "Label1")->text().isEmpty());
    QVERIFY(child<QPlainTextEdit>(form, "cxMemo1")->toPlainText().isEmpty());
    QVERIFY(child<QPlainTextEdit>(form, "cxMemo1")->isReadOnly());
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->count(), 0);
    QCOMPARE(child<QLabel>(form, "Label3")->text(), QStringLiteral("帐号：等待读取..."));
    QCOMPARE(child<QLabel>(form, "Label2")->text(), QStringLiteral("地区：等待读取..."));
    QCOMPARE(child<QLabel>(form, "cxLabel1")->text(), QStringLiteral("点击这里可以选取需要查询的记录文件"));
    QCOMPARE(child<QLabel>(form, "cxLabel2")->text(), QStringLiteral("这里是用户码，多用户可以选择登录"));
    QCOMPARE(child<QLabel>(form, "cxLabel3")->text(), QStringLiteral("一切从这里开始"));
    QCOMPARE(child<ClickableLabel>(form, "cxLabel4")->text(), QStringLiteral("复制"));
    QCOMPARE(child<QPushButton>(form, "BitBtn6")->text(), QStringLiteral("搜索"));
    QCOMPARE(child<QPushButton>(form, "cxButton1")->text(), QStringLiteral("导出"));
    QCOMPARE(child<QPushButton>(form, "BitBtn5")->text(), QStringLiteral("读取该用户记录"));
    QVERIFY(child<QPushButton>(form, "cxButton2")->text().isEmpty());
    QCOMPARE(child<QCheckBox>(form, "CheckBox1")->text(), QStringLiteral("倒序"));
    QCOMPARE(child<QCheckBox>(form, "CheckBox2")->text(), QStringLiteral("记忆"));
    QVERIFY(!child<QCheckBox>(form, "CheckBox1")->isChecked());
    QVERIFY(child<QCheckBox>(form, "CheckBox2")->isChecked());
    QCOMPARE(child<QPushButton>(form, "BitBtn6")->toolTip(), QStringLiteral("搜索后在列表中点击右键试试！"));
    QCOMPARE(child<QPushButton>(form, "cxButton2")->toolTip(), QStringLiteral("刷新列表"));
    const QStringList directions{QStringLiteral("全部"), QStringLiteral("对方"), QStringLiteral("我")};
    const QStringList types{QStringLiteral("全部"), QStringLiteral("文字"), QStringLiteral("图片"), QStringLiteral("语音")};
    QStringList seen;
    for (int i = 0; i < child<QComboBox>(form, "ComboBox1")->count(); ++i)
        seen << child<QComboBox>(form, "ComboBox1")->itemText(i);
    QCOMPARE(seen, directions);
    seen.clear();
    for (int i = 0; i < child<QComboBox>(form, "ComboBox2")->count(); ++i)
        seen << child<QComboBox>(form, "ComboBox2")->itemText(i);
    QCOMPARE(seen, types);
    QCOMPARE(child<QComboBox>(form, "ComboBox1")->currentIndex(), 0);
    QCOMPARE(child<QComboBox>(form, "ComboBox2")->currentIndex(), 0);
    // None of the three lists is editable, so only their listed items can be chosen.
    for (QComboBox *c : {child<QComboBox>(form, "ComboBox1"), child<QComboBox>(form, "ComboBox2"), child<QComboBox>(form, "ComboBox3")})
        QVERIFY(!c->isEditable());

    // No tab stops (the signature box takes the focus only when clicked, for copying).
    for (QWidget *w : {static_cast<QWidget *>(child<QCheckBox>(form, "CheckBox1")), static_cast<QWidget *>(child<QPlainTextEdit>(form, "cxMemo1")),
                       static_cast<QWidget *>(child<QPushButton>(form, "cxButton2"))})
        QVERIFY(!(w->focusPolicy() & Qt::TabFocus));

    // Fonts and colours.
    QVERIFY(child<QLabel>(form, "Label1")->font().bold());
    // Label1, empty at start, is bold, red and 11 pixels high, ready for the count.
    QCOMPARE(child<QLabel>(form, "Label1")->font().pixelSize(), 11);
    QCOMPARE(child<QLabel>(form, "Label1")->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(child<QLabel>(form, "cxLabel1")->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    QCOMPARE(child<QLabel>(form, "cxLabel2")->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    QCOMPARE(child<QLabel>(form, "cxLabel3")->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QCOMPARE(child<ClickableLabel>(form, "cxLabel4")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(child<ClickableLabel>(form, "cxLabel4")->font().underline());
    QCOMPARE(child<ClickableLabel>(form, "cxLabel4")->cursor().shape(), Qt::PointingHandCursor);
    // The folder box asks for a list of font families, the second serving when the first is not
    // installed.
    QCOMPARE(child<QLineEdit>(form, "cxButtonEdit1")->font().families().value(0), QStringLiteral("Microsoft YaHei"));
    QCOMPARE(child<QLineEdit>(form, "cxButtonEdit1")->font().families().value(1), QStringLiteral("Noto Sans CJK SC"));
    QCOMPARE(child<QLineEdit>(form, "cxButtonEdit1")->font().pixelSize(), 12);
    // The window's base font is 11 pixels; styleSheetLoads checks that controls keep it under the
    // style sheet.
    QCOMPARE(form.font().pixelSize(), 11);

    // Pictures.
    QCOMPARE(child<QLabel>(form, "Image2")->pixmap().size(), QSize(65, 65));
    // Image1 starts without a picture, while Image2 at the same place and size shows a 65-pixel
    // one.
    QVERIFY(child<QLabel>(form, "Image1")->pixmap().isNull());
    QCOMPARE(child<QLabel>(form, "Image01")->pixmap().size(), QSize(18, 18));
    QCOMPARE(child<QLabel>(form, "Image02")->pixmap().size(), QSize(18, 18));
    for (QLabel *hint : {child<QLabel>(form, "Image3"), child<QLabel>(form, "Image4"), child<QLabel>(form, "Image5")})
        QCOMPARE(hint->pixmap().size(), QSize(16, 16));
    for (QPushButton *b : {child<QPushButton>(form, "BitBtn6"), child<QPushButton>(form, "cxButton1"), child<QPushButton>(form, "BitBtn5"), child<QPushButton>(form, "cxButton2")})
        QVERIFY(!b->icon().isNull());
    QVERIFY(!child<QAction>(form, "cxButtonEdit1Button")->icon().isNull());

    // Avatar frame and the memo's grey ground, as drawn.
    const QImage shot = form.grab().toImage();
    const QPoint panel4 = child<QWidget>(form, "Panel4")->mapTo(&form, QPoint(0, 0));
    // (7, 7) and (7, 40) lie on the left edge of Shape1, which sits at (7, 7) in Panel4 and is 67
    // high.
    QCOMPARE(shot.pixelColor(panel4 + QPoint(7, 7)), QColor(Qt::black));          // outline
    QCOMPARE(shot.pixelColor(panel4 + QPoint(7, 40)), QColor(Qt::black));
    // (200, 70) falls inside cxMemo1, which spans 76 to 291 across and 44 to 77 down in Panel4.
    QCOMPARE(shot.pixelColor(panel4 + QPoint(200, 70)), QColor(214, 214, 214));  // empty memo
    // A point 300 along the 1-pixel Panel6 line.
    QCOMPARE(shot.pixelColor(child<QFrame>(form, "Panel6")->mapTo(&form, QPoint(300, 0))), QColor(192, 192, 192));

    // Non-visual pieces.
    QCOMPARE(child<QMenu>(form, "PopupMenu1")->actions().size(), 2);
    QCOMPARE(child<QAction>(form, "N1")->text(), QStringLiteral("查看该条记录的上下文"));
    QCOMPARE(child<QAction>(form, "ShowRawContent")->text(), QStringLiteral("显示原始内容"));
    QVERIFY(child<QAction>(form, "ShowRawContent")->isCheckable());
    QVERIFY(!child<QAction>(form, "ShowRawContent")->isChecked());
    QCOMPARE(form.saveDialogSettings().defaultExt, QStringLiteral(".xls"));
    // The filter alternates description and pattern, separated by |, with the .xls pair first.
    QCOMPARE(form.saveDialogSettings().filter, QStringLiteral("Excel文件 (*.xls)|*.xls|Html文件 (*.htm)|*.htm|"
                                                              "网页和图片 (*.html)|*.html|Excel 2007文件 (*.xlsx)|*.xlsx"));
    // No folder has been chosen yet, so there is no start folder for the dialog.
    QVERIFY(form.browseStartDir().isEmpty());
    QVERIFY(child<QTableView>(form, "cxGridDBTableView1")->model());
    // Each table view is bound to the model the window exposes, and both are empty before any
    // read.
    QCOMPARE(child<QTableView>(form, "cxGridDBTableView1")->model(), form.messageModel());
    QCOMPARE(child<QTableView>(form, "cxGridDBTableView2")->model(), form.contactModel());
    QCOMPARE(child<QTableView>(form, "cxGridDBTableView1")->model()->rowCount(), 0);
    QCOMPARE(child<QTableView>(form, "cxGridDBTableView2")->model()->rowCount(), 0);
}

void TestMainWindow::centredOnFirstShow()
{
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect avail = form.screen()->availableGeometry();
    const QRect g = form.geometry();
    // Inside the screen, and with equal room on both sides wherever it fits
    // (give or take the window frame, unknown before the first show).
    QVERIFY(g.left() >= avail.left() && g.top() >= avail.top());
    // Centring is checked only on an axis where the window is smaller than the available area; 6
    // pixels allow for the frame.
    if (g.width() < avail.width())
        QVERIFY(qAbs((g.left() - avail.left()) - (avail.right() - g.right())) <= 6);
    if (g.height() < avail.height())
        QVERIFY(qAbs((g.top() - avail.top()) - (avail.bottom() - g.bottom())) <= 6);
    // A later showing keeps the place the user gave it.
    form.hide();
    form.move(avail.topLeft() + QPoint(3, 4));
    form.show();
    // QTRY because the window system may place the window after show returns.
    QTRY_COMPARE(form.pos(), avail.topLeft() + QPoint(3, 4));
}

void TestMainWindow::folderChooser_data()
{
    QTest::addColumn<int>("kind");        // 0 accounts, 1 no accounts, 2 cancel
    QTest::addColumn<bool>("remember");   // state of "记忆" when choosing
    QTest::addColumn<bool>("viaMenu");    // " 打开微信文件夹 " instead of the ellipsis button
    QTest::newRow("chosen") << 0 << true << false;
    QTest::newRow("chosen from the menu") << 0 << true << true;
    QTest::newRow("chosen while remember unchecked") << 0 << false << false;
    QTest::newRow("folder without accounts") << 1 << true << false;
    QTest::newRow("cancelled") << 2 << true << false;
    QTest::newRow("cancelled from the menu") << 2 << true << true;
}

void TestMainWindow::folderChooser()
{
    QFETCH(int, kind);
    QFETCH(bool, remember);
    QFETCH(bool, viaMenu);
    // Two separate export folders. The first always holds one account; the second holds an account
    // plus the fixture's decoys for kind 0 and nothing for kinds 1 and 2.
    ExportFolderFixture first;
    first.addAccount(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    ExportFolderFixture second;
    if (kind == 0) {
        second.addAccount(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
        second.addDecoys();
    }

    MainWindow form;
    form.show();
    // A folder chosen earlier, the state a second choice starts from.
    m_env->dialogs.folderAnswers.enqueue(first.root());
    // The button's action opens the folder dialog double, which returns the answer queued just
    // before.
    child<QAction>(form, "cxButtonEdit1Button")->trigger();
    QCOMPARE(child<QLineEdit>(form, "cxButtonEdit1")->text(), first.root());
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));

    // Unticking the box first shows that the path is stored whether it is ticked or not.
    if (!remember)
        QTest::mouseClick(child<QCheckBox>(form, "CheckBox2"), Qt::LeftButton);
    QCOMPARE(child<QCheckBox>(form, "CheckBox2")->isChecked(), remember);
    // An empty answer stands for a cancelled dialog.
    m_env->dialogs.folderAnswers.enqueue(kind == 2 ? QString() : second.root());
    if (viaMenu)
        child<QAction>(form, "dxBarButton18")->trigger();
    else
        child<QAction>(form, "cxButtonEdit1Button")->trigger();

    // Both choices reached the dialog, and the second opened at the folder chosen first.
    QCOMPARE(m_env->dialogs.folderCalls, 2);
    QCOMPARE(m_env->dialogs.lastTitle, QStringLiteral("请选择微信文件夹"));
    QCOMPARE(m_env->dialogs.lastStartDir, first.root());
    QCOMPARE(form.browseStartDir(), first.root());
    // No box in any row, not even for a folder without accounts.
    QVERIFY(m_env->boxes.boxes.isEmpty());
    if (kind == 2) {
        // Cancelling leaves the folder box, the account list and the stored path as the first
        // choice left them.
        QCOMPARE(child<QLineEdit>(form, "cxButtonEdit1")->text(), first.root());
        QCOMPARE(child<QComboBox>(form, "ComboBox3")->count(), 1);
        QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
        QCOMPARE(storedPath(), first.root());
    } else {
        QCOMPARE(child<QLineEdit>(form, "cxButtonEdit1")->text(), second.root());
        QCOMPARE(storedPath(), second.root());   // stored whatever "记忆" says
        if (kind == 0) {
            // One entry only, so nothing that addDecoys adds is listed as an account.
            QCOMPARE(child<QComboBox>(form, "ComboBox3")->count(), 1);
            QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentIndex(), 0);
            QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
        } else {
            // A folder without accounts empties the list, leaving no current item and index -1.
            QCOMPARE(child<QComboBox>(form, "ComboBox3")->count(), 0);
            QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentIndex(), -1);
            QVERIFY(child<QComboBox>(form, "ComboBox3")->currentText().isEmpty());
        }
    }
}

void TestMainWindow::accountsInNameOrder()
{
    ExportFolderFixture folder;
    // Created out of order, with one name starting in upper case.
    const QStringList made{"ffffffffffffffffffffffffffffffff", "0aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                           "Cccccccccccccccccccccccccccccccc", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"};
    for (const QString &name : made)
        folder.addAccount(name);
    // Sorted without regard to case: in plain code-point order "C" (0x43) would come before "b"
    // (0x62), yet the b name is expected before the C name.
    const QStringList byName{"0aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                             "Cccccccccccccccccccccccccccccccc", "ffffffffffffffffffffffffffffffff"};
    const auto items = [](QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };

    // Chosen with the folder button: listed by name, the first preselected.
    {
        MainWindow form;
        form.show();
        m_env->dialogs.folderAnswers.enqueue(folder.root());
        child<QAction>(form, "cxButtonEdit1Button")->trigger();
        QComboBox *accounts = child<QComboBox>(form, "ComboBox3");
        QCOMPARE(items(accounts), byName);
        QCOMPARE(accounts->currentIndex(), 0);
        QCOMPARE(accounts->currentText(), byName.first());
    }
    // Restored at start from the remembered folder: the same order.
    {
        // The first form stored the folder in the shared settings, so a second form built in the
        // same test restores its list from there.
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QComboBox *accounts = child<QComboBox>(form, "ComboBox3");
        QCOMPARE(items(accounts), byName);
        QCOMPARE(accounts->currentText(), byName.first());
    }
}

void TestMainWindow::folderChooserOpensOnCurrentFolder()
{
    // With an empty box the dialog gets no folder and opens at its default;
    // a cancelled first run writes nothing at all.
    QFile::remove(m_env->settingsPath());
    MainWindow form;
    child<QAction>(form, "cxButtonEdit1Button")->trigger();
    QCOMPARE(m_env->dialogs.folderCalls, 1);
    QVERIFY(m_env->dialogs.lastStartDir.isEmpty());
    // Nothing was chosen, so the settings file removed above is not written again.
    QVERIFY(!QFile::exists(m_env->settingsPath()));
    QVERIFY(child<QLineEdit>(form, "cxButtonEdit1")->text().isEmpty());
}

void TestMainWindow::rememberBox()
{
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString key = QStringLiteral("Remember");
    QTest::mouseClick(child<QCheckBox>(form, "CheckBox2"), Qt::LeftButton);
    QVERIFY(!child<QCheckBox>(form, "CheckBox2")->isChecked());
    // Reading with the opposite default, true, shows that the key is stored as false.
    QVERIFY(!SettingsFile->ReadBool(QStringLiteral("Global"), key, true));
    QFile f(m_env->settingsPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file on disk already holds the value, so the change is written at once and not only kept
    // in memory.
    QVERIFY(f.readAll().contains("Remember=0"));
    // Closed before the second click, so reopening reads the new content from the start.
    f.close();
    QTest::mouseClick(child<QCheckBox>(form, "CheckBox2"), Qt::LeftButton);
    QVERIFY(child<QCheckBox>(form, "CheckBox2")->isChecked());
    QVERIFY(SettingsFile->ReadBool(QStringLiteral("Global"), key, false));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("Remember=1"));
}

void TestMainWindow::copyLink_data()
{
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QString>("copied");
    QTest::newRow("selected account") << QStringList{QStringLiteral("0123456789abcdef0123456789abcdef")}
                                      << QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("empty list") << QStringList{} << QString();
}

void TestMainWindow::copyLink()
{
    QFETCH(QStringList, accounts);
    QFETCH(QString, copied);
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    child<QComboBox>(form, "ComboBox3")->addItems(accounts);
    // A known clipboard text first, so the empty-list row shows the clipboard being overwritten
    // with an empty text.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(child<ClickableLabel>(form, "cxLabel4"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), copied);
    // The box appears in both rows, even when nothing was copied.
    QCOMPARE(m_env->boxes.boxes.size(), 1);
    QCOMPARE(m_env->boxes.boxes[0].text, QStringLiteral("用户码已经复制！"));
    QCOMPARE(m_env->boxes.boxes[0].caption, QStringLiteral("提示"));
    QVERIFY(m_env->boxes.boxes[0].icon == BoxIcon::Information);
}

void TestMainWindow::enterRouting_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("searchEnabled");
    QTest::addColumn<QString>("clicked");
    // With the focus outside the three buttons, Enter clicks search when it is enabled and export
    // otherwise. A button that has the focus takes the Enter itself, the read button included.
    QTest::newRow("keyword box, search disabled") << "Edit1" << false << "cxButton1";
    QTest::newRow("keyword box, search enabled") << "Edit1" << true << "BitBtn6";
    QTest::newRow("account list, search disabled") << "ComboBox3" << false << "cxButton1";
    QTest::newRow("direction list, search enabled") << "ComboBox1" << true << "BitBtn6";
    QTest::newRow("folder box, search enabled") << "cxButtonEdit1" << true << "BitBtn6";
    QTest::newRow("remember box, search disabled") << "CheckBox2" << false << "cxButton1";
    QTest::newRow("message grid, search enabled") << "cxGridDBTableView1" << true << "BitBtn6";
    QTest::newRow("contact grid, search disabled") << "cxGridDBTableView2" << false << "cxButton1";
    QTest::newRow("read button takes its own Enter") << "BitBtn5" << true << "BitBtn5";
    QTest::newRow("export button takes its own Enter") << "cxButton1" << true << "cxButton1";
    QTest::newRow("search button takes its own Enter") << "BitBtn6" << true << "BitBtn6";
}

void TestMainWindow::enterRouting()
{
    QFETCH(QString, focus);
    QFETCH(bool, searchEnabled);
    QFETCH(QString, clicked);
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The search button's state is set directly, since no store is read here.
    child<QPushButton>(form, "BitBtn6")->setEnabled(searchEnabled);

    // All three buttons are spied on, so a click on a wrong one also fails the row.
    QMap<QString, QSignalSpy *> spies;
    for (QPushButton *b : {child<QPushButton>(form, "BitBtn6"), child<QPushButton>(form, "cxButton1"), child<QPushButton>(form, "BitBtn5")})
        spies.insert(b->objectName(), new QSignalSpy(b, &QPushButton::clicked));
    auto *target = form.findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    // Both Return and keypad Enter are sent, so the expected button counts two clicks and the
    // others none.
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter);
    for (auto it = spies.cbegin(); it != spies.cend(); ++it)
        QCOMPARE(it.value()->count(), it.key() == clicked ? 2 : 0);
    qDeleteAll(spies);
}

void TestMainWindow::messageGridContextMenu()
{
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *viewport = child<QTableView>(form, "cxGridDBTableView1")->viewport();
    const QPoint pos(40, 40);
    // A mouse-kind context-menu event at (40, 40) in the message grid's viewport, with the
    // matching global position, as a right-click would send.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &event);
    QTRY_VERIFY(child<QMenu>(form, "PopupMenu1")->isVisible());
    // Hidden again so the popup does not stay open after the test.
    child<QMenu>(form, "PopupMenu1")->hide();
}

void TestMainWindow::nothingOverlapsAtAnyAllowedSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("smallest allowed") << QSize();
    // Lies below the minimum, so the window must be grown to the minimum.
    QTest::newRow("below the smallest") << QSize(600, 400);
    QTest::newRow("design size") << QSize(911, 569);
    QTest::newRow("large") << QSize(1600, 1000);
}

void TestMainWindow::nothingOverlapsAtAnyAllowedSize()
{
    QFETCH(QSize, size);
    MainWindow form;
    const QSize smallest = form.minimumSize();
    // The design size is still allowed, and nothing smaller than the smallest.
    QVERIFY(smallest.width() <= 911 && smallest.height() <= 569);
    QVERIFY(smallest.width() >= 800 && smallest.height() >= 300);
    if (size.isEmpty())
        size = smallest;
    form.resize(size);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.layout()->activate();
    QCoreApplication::processEvents();
    // expandedTo takes the larger value in each dimension, so 600 x 400 becomes the minimum and
    // the other sizes stay as asked.
    QCOMPARE(form.size(), size.expandedTo(smallest));

    // The controls of both strips and of their right-hand panes: each whole
    // inside its strip, none over another.
    for (const char *stripName : {"Panel1", "Panel5"}) {
        QWidget *strip = child<QWidget>(form, stripName);
        QList<QWidget *> controls;
        // findChildren is recursive. The filter keeps direct children of the strip and children of
        // Panel7 or Panel9, leaves out the two panes themselves, and drops hidden controls.
        for (QWidget *w : strip->findChildren<QWidget *>()) {
            const bool isPane = w->objectName() == "Panel7" || w->objectName() == "Panel9";
            const bool inPane = w->parentWidget()->objectName() == "Panel7" || w->parentWidget()->objectName() == "Panel9";
            if (!isPane && (w->parentWidget() == strip || inPane) && w->isVisibleTo(&form))
                controls << w;
        }
        // At least five controls, so an empty or wrongly filtered list cannot pass.
        QVERIFY(controls.size() >= 5);
        // Each pair is compared once, j starting after i.
        for (int i = 0; i < controls.size(); ++i) {
            const QRect a = rectIn(controls[i], strip);
            QVERIFY2(strip->rect().contains(a), qPrintable(controls[i]->objectName() + " is cut"));
            for (int j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!a.intersects(rectIn(controls[j], strip)),
                         qPrintable(controls[i]->objectName() + " overlaps " + controls[j]->objectName()));
        }
    }
}

void TestMainWindow::menuBarHints()
{
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QMenuBar *bar = child<QMenuBar>(form, "dxBarManager1Bar1");
    // Three of the menu-bar items, found by object name.
    for (const char *name : {"dxBarButton18", "dxBarButton19", "dxBarButton20"}) {
        QAction *item = child<QAction>(form, name);
        const QPoint at = bar->actionGeometry(item).center();
        // A tooltip event at the item's centre, as hovering would send.
        QHelpEvent hover(QEvent::ToolTip, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        // The hint is the item's caption.
        QCOMPARE(QToolTip::text(), item->text());
        // Hidden before the next item, otherwise the visibility check would pass on the previous
        // item's tooltip.
        QToolTip::hideText();
    }
}

void TestMainWindow::tooltipsReadable()
{
    // The style sheet belongs to the whole application, so it is saved here and put back after the
    // window is destroyed.
    const QString before = qApp->styleSheet();
    QVERIFY(ApplyApplicationLook(*qApp));
    {
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Both buttons start disabled; they are enabled so their tooltips are measured in the
        // enabled state.
        child<QPushButton>(form, "BitBtn6")->setEnabled(true);
        child<QPushButton>(form, "cxButton2")->setEnabled(true);
        int checked = 0;
        // Every visible widget with a tooltip must reach a contrast of at least 4.5, as
        // TooltipContrast measures it.
        for (QWidget *w : form.findChildren<QWidget *>()) {
            if (w->toolTip().isEmpty() || !w->isVisible())
                continue;
            ++checked;
            const double contrast = TooltipContrast(w);
            QVERIFY2(contrast >= 4.5, qPrintable(QString("%1: %2").arg(w->objectName()).arg(contrast)));
        }
        // At least two widgets were measured, so a window showing no tooltip at all cannot pass.
        QVERIFY(checked >= 2);
    }
    qApp->setStyleSheet(before);
}

void TestMainWindow::styleSheetLoads()
{
    const QString before = qApp->styleSheet();
    // The palette is global too and is restored at the end, along with the style sheet.
    const QPalette palette = QApplication::palette();
    QVERIFY(ApplyApplicationLook(*qApp));
    QVERIFY(qApp->styleSheet().contains(QLatin1String("QPushButton")));
    // Applying the look also gives the application palette SlatePalette's window colour.
    QCOMPARE(QApplication::palette().color(QPalette::Window), SlatePalette().color(QPalette::Window));
    // The window still builds and lays out under the sheet.
    {
        MainWindow form;
        showAt(form, QSize(911, 569));
        // Same geometry as without the sheet: 295 + 616 = 911 across, and the 483 height between
        // 26 above and 60 below adds up to 569.
        QCOMPARE(rectIn(child<QWidget>(form, "Panel2"), &form), QRect(295, 26, 616, 483));
        // The message grid's header keeps a 25-pixel height under the sheet.
        QCOMPARE(child<QTableView>(form, "cxGridDBTableView1")->horizontalHeader()->height(), 25);
        // Every control below the menu bar keeps the window's font under the sheet.
        for (const char *name : {"Label3", "cxLabel1", "CheckBox2", "cxGridDBTableView2"})
            QCOMPARE(child<QWidget>(form, name)->font().pixelSize(), form.font().pixelSize());
    }
    qApp->setStyleSheet(before);
    QApplication::setPalette(palette);
}

void TestMainWindow::objectNames_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    // Pairs of object name and a class the object must inherit; for a ClickableLabel such as
    // cxLabel4, QLabel is enough.
    const QList<std::pair<const char *, const char *>> main = {
        {"dxBarManager1Bar1", "QMenuBar"}, {"dxBarButton18", "QAction"}, {"dxBarButton19", "QAction"},
        {"dxBarButton20", "QAction"}, {"Panel6", "QFrame"}, {"Panel8", "QWidget"}, {"Panel3", "QWidget"},
        {"Panel4", "QWidget"}, {"Shape1", "QFrame"}, {"Image2", "QLabel"}, {"Image1", "QLabel"},
        {"Label3", "QLabel"}, {"Label2", "QLabel"}, {"cxMemo1", "QPlainTextEdit"}, {"Image01", "QLabel"},
        {"Image02", "QLabel"}, {"cxGrid1", "QWidget"}, {"cxGridDBTableView2", "QTableView"},
        {"cxButton2", "QPushButton"}, {"Panelimg", "QWidget"}, {"Image6", "QLabel"}, {"Panel2", "QWidget"},
        {"Panel1", "QWidget"}, {"ComboBox1", "QComboBox"}, {"ComboBox2", "QComboBox"}, {"Edit1", "QLineEdit"},
        {"CheckBox1", "QCheckBox"}, {"BitBtn6", "QPushButton"}, {"Label1", "QLabel"}, {"Panel7", "QWidget"},
        {"cxButton1", "QPushButton"}, {"cxGrid2", "QWidget"}, {"cxGridDBTableView1", "QTableView"},
        {"PopupMenu1", "QMenu"}, {"N1", "QAction"}, {"Panel5", "QWidget"}, {"Image3", "QLabel"},
        {"cxLabel1", "QLabel"}, {"cxButtonEdit1", "QLineEdit"}, {"cxButtonEdit1Button", "QAction"},
        {"CheckBox2", "QCheckBox"}, {"Image4", "QLabel"}, {"cxLabel2", "QLabel"}, {"ComboBox3", "QComboBox"},
        {"cxLabel4", "QLabel"}, {"Panel9", "QWidget"}, {"Image5", "QLabel"}, {"cxLabel3", "QLabel"},
        {"BitBtn5", "QPushButton"}, {"Timer1", "QTimer"}};
    for (const auto &[name, className] : main)
        QTest::addRow("main %s", name) << "main" << name << className;
    // Several names, such as Image1, Panel1, Memo1 and BitBtn5, occur in more than one window, so
    // the window column says which one to search.
    const QList<std::tuple<const char *, const char *, const char *>> others = {
        {"text", "Memo1", "QPlainTextEdit"},
        {"picture", "Image1", "QLabel"}, {"picture", "Panel1", "QFrame"}, {"picture", "BitBtn5", "QPushButton"},
        {"picture", "Panel2", "QFrame"}, {"picture", "BitBtn2", "QPushButton"},
        {"help", "Image1", "QLabel"}, {"help", "CheckBox1", "QCheckBox"}, {"help", "cxButton1", "QPushButton"},
        {"help", "cxLabel1", "QLabel"},
        {"about", "Memo1", "QPlainTextEdit"}, {"about", "cxLabel1", "QLabel"},
        {"busy", "Shape1", "QWidget"}, {"busy", "cxLabel1", "QLabel"}, {"busy", "Image1", "QWidget"}};
    for (const auto &[window, name, className] : others)
        QTest::addRow("%s %s", window, name) << window << name << className;
}

// Tests and desktop automation find every control by the name the layout
// gives it, whatever the C++ member is called.
void TestMainWindow::objectNames()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, className);
    UiTestEnvironment env;
    MainWindow main;
    // Declared after the main window, so it is destroyed first, before its parent.
    std::unique_ptr<QWidget> other;
    if (window == "text")
        other = std::make_unique<TextWindow>(&main);
    else if (window == "picture")
        other = std::make_unique<PictureWindow>(&main);
    else if (window == "help")
        other = std::make_unique<HelpWindow>(&main);
    else if (window == "about")
        other = std::make_unique<AboutWindow>(&main);
    else if (window == "busy")
        other = std::make_unique<BusyWindow>(&main);
    // For other windows only the created window is searched, so a name repeated in the main window
    // cannot answer for it.
    QObject *owner = other ? static_cast<QObject *>(other.get()) : &main;
    // The search is recursive and the first match decides.
    const QList<QObject *> found = owner->findChildren<QObject *>(name);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    // inherits accepts subclasses, so a derived class passes as its base.
    QVERIFY2(found.first()->inherits(qPrintable(className)), found.first()->metaObject()->className());
    if (!other)
        QCOMPARE(main.menuBar()->objectName(), QStringLiteral("dxBarManager1Bar1"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
