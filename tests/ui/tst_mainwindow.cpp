#include "core/settingsfile.h"
#include "support/exportfixture.h"
#include "support/uidoubles.h"
#include "ui/clickablelabel.h"
#include "ui/look.h"
#include "ui/tform1.h"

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
#include <QtTest>

namespace {

// Geometry of a widget relative to an ancestor.
QRect rectIn(const QWidget *w, const QWidget *ancestor)
{
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

void showAt(TForm1 &form, const QSize &size)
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
    void init() { m_env = std::make_unique<UiTestEnvironment>(); suppressHelp(); }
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
    void rememberBox();
    void copyLink_data();
    void copyLink();
    void enterRouting_data();
    void enterRouting();
    void messageGridContextMenu();
    void styleSheetLoads();

private:
    void suppressHelp() { SettingsFile->WriteBool(QStringLiteral("Global"), QStringLiteral("ShowHelp"), true); }
    std::unique_ptr<UiTestEnvironment> m_env;
};

void TestMainWindow::regions_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << QSize(911, 569);
    QTest::newRow("larger") << QSize(1240, 760);
    QTest::newRow("smaller") << QSize(860, 430);
}

void TestMainWindow::regions()
{
    QFETCH(QSize, size);
    TForm1 form;
    showAt(form, size);
    const int w = size.width(), h = size.height();
    const int top = 25 + 1;
    const int middle = h - top - 60;

    QCOMPARE(rectIn(form.dxBarManager1Bar1, &form), QRect(0, 0, w, 25));
    QCOMPARE(rectIn(form.Panel6, &form), QRect(0, 25, w, 1));
    QCOMPARE(rectIn(form.Panel5, &form), QRect(0, h - 60, w, 60));
    QCOMPARE(rectIn(form.Panel8, &form), QRect(0, top, 295, middle));
    QCOMPARE(rectIn(form.Panel2, &form), QRect(295, top, w - 295, middle));
    // Left column: profile on top, the contact grid 4 in from every side below it.
    QCOMPARE(rectIn(form.Panel4, form.Panel3), QRect(0, 0, 295, 77));
    QCOMPARE(rectIn(form.cxGrid1, form.Panel3), QRect(4, 81, 287, middle - 81 - 4));
    // Right area: the search strip, Panel7 at its right end, the message grid below.
    QCOMPARE(rectIn(form.Panel1, form.Panel2), QRect(0, 0, w - 295, 41));
    QCOMPARE(rectIn(form.Panel7, form.Panel1), QRect(w - 295 - 81, 0, 81, 41));
    QCOMPARE(rectIn(form.cxGrid2, form.Panel2), QRect(4, 45, w - 295 - 8, middle - 45));
    // Bottom strip: Panel9 at its right end.
    QCOMPARE(rectIn(form.Panel9, form.Panel5), QRect(w - 144, 0, 144, 60));
    // Controls placed by hand keep their place whatever the size.
    QCOMPARE(rectIn(form.cxButtonEdit1, form.Panel5), QRect(10, 27, 405, 23));
    QCOMPARE(rectIn(form.BitBtn5, form.Panel9), QRect(7, 27, 125, 23));
    QCOMPARE(rectIn(form.cxButton1, form.Panel7), QRect(4, 10, 72, 24));
    if (size == QSize(911, 569))
        QCOMPARE(form.Panel2->size(), QSize(616, 483));
}

void TestMainWindow::bannerStripTakesFromContactGrid()
{
    TForm1 form;
    showAt(form, QSize(911, 569));
    form.Panelimg->show();
    form.Panel8->layout()->activate();
    form.Panel3->layout()->activate();
    QCOMPARE(rectIn(form.cxGrid1, form.Panel3), QRect(4, 81, 287, 357));
    QCOMPARE(rectIn(form.Panelimg, form.Panel8), QRect(0, 483 - 41, 295, 41));
    QCOMPARE(rectIn(form.Image6, form.Panelimg), QRect(4, 0, 287, 41));
}

void TestMainWindow::controlPositions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("rect");   // an empty size: only the position is fixed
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
    TForm1 form;
    showAt(form, QSize(911, 569));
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
    TForm1 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("iosTalvoro 121107"));
    QCOMPARE(form.size(), QSize(911, 569));
    QVERIFY(form.maximumSize().width() > 911 && form.minimumSize().width() < 911);   // sizeable
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.Timer1->interval(), 500);
    // Window icon at every size from 16 to 64.
    for (int s : {16, 32, 48, 64})
        QVERIFY(!form.windowIcon().pixmap(s, s).isNull());
    QVERIFY(form.windowIcon().availableSizes().contains(QSize(64, 64)));
    QVERIFY(form.windowIcon().availableSizes().contains(QSize(16, 16)));

    // Menu bar items, each with its caption as hint.
    const QList<QAction *> items = form.dxBarManager1Bar1->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0]->text(), QStringLiteral(" 打开微信文件夹 "));
    QCOMPARE(items[1]->text(), QStringLiteral(" 帮助 "));
    QCOMPARE(items[2]->text(), QStringLiteral(" 关于 "));
    for (QAction *a : items) {
        QCOMPARE(a->toolTip(), a->text());
        QVERIFY(!a->menu());
    }

    // Enabled states and the hidden pieces.
    QVERIFY(!form.BitBtn6->isEnabled());
    QVERIFY(!form.cxButton2->isEnabled());
    QVERIFY(form.cxButton1->isEnabled());
    QVERIFY(form.BitBtn5->isEnabled());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.Panelimg->isVisible());
    QVERIFY(!form.Image01->isVisible());
    QVERIFY(!form.Image02->isVisible());
    QVERIFY(form.Image2->isVisible());

    // Texts.
    QVERIFY(form.cxButtonEdit1->text().isEmpty());
    QVERIFY(form.cxButtonEdit1->isReadOnly());
    QVERIFY(form.Edit1->text().isEmpty());
    QVERIFY(form.Label1->text().isEmpty());
    QVERIFY(form.cxMemo1->toPlainText().isEmpty());
    QVERIFY(form.cxMemo1->isReadOnly());
    QCOMPARE(form.ComboBox3->count(), 0);
    QCOMPARE(form.Label3->text(), QStringLiteral("帐号：等待读取..."));
    QCOMPARE(form.Label2->text(), QStringLiteral("地区：等待读取..."));
    QCOMPARE(form.cxLabel1->text(), QStringLiteral("点击这里可以选取需要查询的记录文件"));
    QCOMPARE(form.cxLabel2->text(), QStringLiteral("这里是用户码，多用户可以选择登录"));
    QCOMPARE(form.cxLabel3->text(), QStringLiteral("一切从这里开始"));
    QCOMPARE(form.cxLabel4->text(), QStringLiteral("复制"));
    QCOMPARE(form.BitBtn6->text(), QStringLiteral("搜索"));
    QCOMPARE(form.cxButton1->text(), QStringLiteral("导出"));
    QCOMPARE(form.BitBtn5->text(), QStringLiteral("读取该用户记录"));
    QVERIFY(form.cxButton2->text().isEmpty());
    QCOMPARE(form.CheckBox1->text(), QStringLiteral("倒序"));
    QCOMPARE(form.CheckBox2->text(), QStringLiteral("记忆"));
    QVERIFY(!form.CheckBox1->isChecked());
    QVERIFY(form.CheckBox2->isChecked());
    QCOMPARE(form.BitBtn6->toolTip(), QStringLiteral("搜索后在列表中点击右键试试！"));
    QCOMPARE(form.cxButton2->toolTip(), QStringLiteral("刷新列表"));
    const QStringList directions{QStringLiteral("全部"), QStringLiteral("对方"), QStringLiteral("我")};
    const QStringList types{QStringLiteral("全部"), QStringLiteral("文字"), QStringLiteral("图片"), QStringLiteral("语音")};
    QStringList seen;
    for (int i = 0; i < form.ComboBox1->count(); ++i)
        seen << form.ComboBox1->itemText(i);
    QCOMPARE(seen, directions);
    seen.clear();
    for (int i = 0; i < form.ComboBox2->count(); ++i)
        seen << form.ComboBox2->itemText(i);
    QCOMPARE(seen, types);
    QCOMPARE(form.ComboBox1->currentIndex(), 0);
    QCOMPARE(form.ComboBox2->currentIndex(), 0);
    for (QComboBox *c : {form.ComboBox1, form.ComboBox2, form.ComboBox3})
        QVERIFY(!c->isEditable());

    // Tab stops.
    for (QWidget *w : {static_cast<QWidget *>(form.CheckBox1), static_cast<QWidget *>(form.cxMemo1),
                       static_cast<QWidget *>(form.cxButton2)})
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);

    // Fonts and colours.
    QVERIFY(form.Label1->font().bold());
    QCOMPARE(form.Label1->font().pixelSize(), 11);
    QCOMPARE(form.Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(form.cxLabel1->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    QCOMPARE(form.cxLabel2->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    QCOMPARE(form.cxLabel3->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QCOMPARE(form.cxLabel4->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(form.cxLabel4->font().underline());
    QCOMPARE(form.cxLabel4->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form.cxButtonEdit1->font().families().value(0), QStringLiteral("Microsoft YaHei"));
    QCOMPARE(form.cxButtonEdit1->font().families().value(1), QStringLiteral("Noto Sans CJK SC"));
    QCOMPARE(form.cxButtonEdit1->font().pixelSize(), 12);
    QCOMPARE(form.font().pixelSize(), 11);

    // Pictures.
    QCOMPARE(form.Image2->pixmap().size(), QSize(65, 65));
    QVERIFY(form.Image1->pixmap().isNull());
    QCOMPARE(form.Image01->pixmap().size(), QSize(18, 18));
    QCOMPARE(form.Image02->pixmap().size(), QSize(18, 18));
    for (QLabel *hint : {form.Image3, form.Image4, form.Image5})
        QCOMPARE(hint->pixmap().size(), QSize(16, 16));
    for (QPushButton *b : {form.BitBtn6, form.cxButton1, form.BitBtn5, form.cxButton2})
        QVERIFY(!b->icon().isNull());
    QVERIFY(!form.cxButtonEdit1Button->icon().isNull());

    // Avatar frame and the memo's grey ground, as drawn.
    const QImage shot = form.grab().toImage();
    const QPoint panel4 = form.Panel4->mapTo(&form, QPoint(0, 0));
    QCOMPARE(shot.pixelColor(panel4 + QPoint(7, 7)), QColor(Qt::black));          // outline
    QCOMPARE(shot.pixelColor(panel4 + QPoint(7, 40)), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(panel4 + QPoint(200, 70)), QColor(214, 214, 214));  // empty memo
    QCOMPARE(shot.pixelColor(form.Panel6->mapTo(&form, QPoint(300, 0))), QColor(192, 192, 192));

    // Non-visual pieces.
    QCOMPARE(form.PopupMenu1->actions().size(), 1);
    QCOMPARE(form.N1->text(), QStringLiteral("查看该条记录的上下文"));
    QCOMPARE(form.SaveDialog1.defaultExt, QStringLiteral(".xls"));
    QCOMPARE(form.SaveDialog1.filter, QStringLiteral("Excel文件 (*.xls)|*.xls|Html文件 (*.htm)|*.htm"));
    QVERIFY(form.BrowseStartDir.isEmpty());
    QVERIFY(form.cxGridDBTableView1->model());
    QCOMPARE(form.cxGridDBTableView1->model()->objectName(), QStringLiteral("DS1"));
    QCOMPARE(form.cxGridDBTableView2->model()->objectName(), QStringLiteral("DS2"));
    QCOMPARE(form.cxGridDBTableView1->model()->rowCount(), 0);
    QCOMPARE(form.cxGridDBTableView2->model()->rowCount(), 0);
}

void TestMainWindow::centredOnFirstShow()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect avail = form.screen()->availableGeometry();
    const QRect g = form.geometry();
    // Inside the screen, and with equal room on both sides wherever it fits
    // (give or take the window frame, unknown before the first show).
    QVERIFY(g.left() >= avail.left() && g.top() >= avail.top());
    if (g.width() < avail.width())
        QVERIFY(qAbs((g.left() - avail.left()) - (avail.right() - g.right())) <= 6);
    if (g.height() < avail.height())
        QVERIFY(qAbs((g.top() - avail.top()) - (avail.bottom() - g.bottom())) <= 6);
    // A later showing keeps the place the user gave it.
    form.hide();
    form.move(avail.topLeft() + QPoint(3, 4));
    form.show();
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
    ExportFolderFixture first;
    first.addAccount(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    ExportFolderFixture second;
    if (kind == 0) {
        second.addAccount(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
        second.addDecoys();
    }

    TForm1 form;
    form.show();
    // A folder chosen earlier, the state a second choice starts from.
    m_env->dialogs.folderAnswers.enqueue(first.root());
    form.cxButtonEdit1Button->trigger();
    QCOMPARE(form.cxButtonEdit1->text(), first.root());
    QCOMPARE(form.ComboBox3->currentText(), QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));

    if (!remember)
        QTest::mouseClick(form.CheckBox2, Qt::LeftButton);
    QCOMPARE(form.CheckBox2->isChecked(), remember);
    m_env->dialogs.folderAnswers.enqueue(kind == 2 ? QString() : second.root());
    if (viaMenu)
        form.dxBarButton18->trigger();
    else
        form.cxButtonEdit1Button->trigger();

    QCOMPARE(m_env->dialogs.folderCalls, 2);
    QCOMPARE(m_env->dialogs.lastTitle, QStringLiteral("请选择微信文件夹"));
    QCOMPARE(m_env->dialogs.lastStartDir, first.root());
    QCOMPARE(form.BrowseStartDir, first.root());
    QVERIFY(m_env->boxes.boxes.isEmpty());
    if (kind == 2) {
        QCOMPARE(form.cxButtonEdit1->text(), first.root());
        QCOMPARE(form.ComboBox3->count(), 1);
        QCOMPARE(form.ComboBox3->currentText(), QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
        QCOMPARE(storedPath(), first.root());
    } else {
        QCOMPARE(form.cxButtonEdit1->text(), second.root());
        QCOMPARE(storedPath(), second.root());   // stored whatever "记忆" says
        if (kind == 0) {
            QCOMPARE(form.ComboBox3->count(), 1);
            QCOMPARE(form.ComboBox3->currentIndex(), 0);
            QCOMPARE(form.ComboBox3->currentText(), QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
        } else {
            QCOMPARE(form.ComboBox3->count(), 0);
            QCOMPARE(form.ComboBox3->currentIndex(), -1);
            QVERIFY(form.ComboBox3->currentText().isEmpty());
        }
    }
}

void TestMainWindow::folderChooserOpensOnCurrentFolder()
{
    // With an empty box the dialog gets no folder and opens at its default;
    // a cancelled first run writes nothing at all.
    QFile::remove(m_env->settingsPath());
    TForm1 form;
    form.cxButtonEdit1Button->trigger();
    QCOMPARE(m_env->dialogs.folderCalls, 1);
    QVERIFY(m_env->dialogs.lastStartDir.isEmpty());
    QVERIFY(!QFile::exists(m_env->settingsPath()));
    QVERIFY(form.cxButtonEdit1->text().isEmpty());
}

void TestMainWindow::rememberBox()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString key = QStringLiteral("Remember");
    QTest::mouseClick(form.CheckBox2, Qt::LeftButton);
    QVERIFY(!form.CheckBox2->isChecked());
    QVERIFY(!SettingsFile->ReadBool(QStringLiteral("Global"), key, true));
    QFile f(m_env->settingsPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("Remember=0"));
    f.close();
    QTest::mouseClick(form.CheckBox2, Qt::LeftButton);
    QVERIFY(form.CheckBox2->isChecked());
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
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ComboBox3->addItems(accounts);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(form.cxLabel4, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), copied);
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
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.BitBtn6->setEnabled(searchEnabled);

    QMap<QString, QSignalSpy *> spies;
    for (QPushButton *b : {form.BitBtn6, form.cxButton1, form.BitBtn5})
        spies.insert(b->objectName(), new QSignalSpy(b, &QPushButton::clicked));
    auto *target = form.findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter);
    for (auto it = spies.cbegin(); it != spies.cend(); ++it)
        QCOMPARE(it.value()->count(), it.key() == clicked ? 2 : 0);
    qDeleteAll(spies);
}

void TestMainWindow::messageGridContextMenu()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *viewport = form.cxGridDBTableView1->viewport();
    const QPoint pos(40, 40);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &event);
    QTRY_VERIFY(form.PopupMenu1->isVisible());
    form.PopupMenu1->hide();
}

void TestMainWindow::styleSheetLoads()
{
    const QString before = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    QVERIFY(ApplyApplicationLook(*qApp));
    QVERIFY(qApp->styleSheet().contains(QLatin1String("QPushButton")));
    QCOMPARE(QApplication::palette().color(QPalette::Window), SlatePalette().color(QPalette::Window));
    // The window still builds and lays out under the sheet.
    {
        TForm1 form;
        showAt(form, QSize(911, 569));
        QCOMPARE(rectIn(form.Panel2, &form), QRect(295, 26, 616, 483));
        QCOMPARE(form.cxGridDBTableView1->horizontalHeader()->height(), 25);
    }
    qApp->setStyleSheet(before);
    QApplication::setPalette(palette);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
