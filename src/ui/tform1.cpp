#include "ui/tform1.h"

#include "core/exportfolder.h"
#include "core/settingsfile.h"
#include "ui/clickablelabel.h"
#include "ui/handlerguard.h"
#include "ui/seams.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

TForm1 *Form1 = nullptr;

namespace {

template<typename W>
W *make(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QWidget *panel(QWidget *parent, const char *name)
{
    return make<QWidget>(parent, name);
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = make<QLabel>(parent, name);
    l->setText(text);
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("iosTalvoro 121107"));
    buildLayout();
    setupDataSources();
    connectHandlers();
    resize(911, 569);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Menu bar: three plain items, no drop-downs.
    dxBarManager1Bar1 = make<QMenuBar>(this, "dxBarManager1Bar1");
    dxBarManager1Bar1->setNativeMenuBar(false);
    dxBarManager1Bar1->setFixedHeight(25);
    dxBarButton18 = dxBarManager1Bar1->addAction(QStringLiteral(" 打开微信文件夹 "));
    dxBarButton18->setObjectName(QStringLiteral("dxBarButton18"));
    dxBarButton19 = dxBarManager1Bar1->addAction(QStringLiteral(" 帮助 "));
    dxBarButton19->setObjectName(QStringLiteral("dxBarButton19"));
    dxBarButton20 = dxBarManager1Bar1->addAction(QStringLiteral(" 关于 "));
    dxBarButton20->setObjectName(QStringLiteral("dxBarButton20"));
    for (QAction *a : {dxBarButton18, dxBarButton19, dxBarButton20})
        a->setToolTip(a->text());
    root->addWidget(dxBarManager1Bar1);

    Panel6 = make<QFrame>(this, "Panel6");
    Panel6->setFixedHeight(1);
    root->addWidget(Panel6);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    root->addLayout(middle, 1);

    // ---- Left column ----
    Panel8 = panel(this, "Panel8");
    Panel8->setFixedWidth(295);
    middle->addWidget(Panel8);
    auto *leftCol = new QVBoxLayout(Panel8);
    leftCol->setContentsMargins(0, 0, 0, 0);
    leftCol->setSpacing(0);

    Panel3 = panel(Panel8, "Panel3");
    leftCol->addWidget(Panel3, 1);
    auto *p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    p3->setSpacing(0);

    Panel4 = panel(Panel3, "Panel4");
    Panel4->setFixedHeight(77);
    p3->addWidget(Panel4);
    Shape1 = make<QFrame>(Panel4, "Shape1");
    Shape1->setGeometry(7, 7, 67, 67);
    Image2 = make<QLabel>(Panel4, "Image2");
    Image2->setGeometry(8, 8, 65, 65);
    Image2->setScaledContents(true);
    Image1 = make<QLabel>(Panel4, "Image1");
    Image1->setGeometry(8, 8, 65, 65);
    Image1->setScaledContents(true);
    Label3 = label(Panel4, "Label3", QStringLiteral("帐号：等待读取..."), 79, 9);
    Label2 = label(Panel4, "Label2", QStringLiteral("地区：等待读取..."), 79, 28);
    cxMemo1 = make<QPlainTextEdit>(Panel4, "cxMemo1");
    cxMemo1->setGeometry(76, 44, 215, 33);
    cxMemo1->setReadOnly(true);
    cxMemo1->setFocusPolicy(Qt::NoFocus);
    cxMemo1->setFrameShape(QFrame::NoFrame);
    Image01 = make<QLabel>(Panel4, "Image01");
    Image01->setGeometry(273, 7, 18, 18);
    Image01->hide();
    Image02 = make<QLabel>(Panel4, "Image02");
    Image02->setGeometry(273, 7, 18, 18);
    Image02->hide();

    auto *gridBox1 = new QVBoxLayout;
    gridBox1->setContentsMargins(4, 4, 4, 4);
    p3->addLayout(gridBox1, 1);
    cxGrid1 = panel(Panel3, "cxGrid1");
    gridBox1->addWidget(cxGrid1);
    auto *g1 = new QVBoxLayout(cxGrid1);
    g1->setContentsMargins(0, 0, 0, 0);
    cxGridDBTableView2 = make<QTableView>(cxGrid1, "cxGridDBTableView2");
    g1->addWidget(cxGridDBTableView2);

    cxButton2 = make<QPushButton>(Panel3, "cxButton2");
    cxButton2->setGeometry(8, 86, 17, 17);
    cxButton2->setToolTip(QStringLiteral("刷新列表"));
    cxButton2->setFocusPolicy(Qt::NoFocus);
    cxButton2->setEnabled(false);
    cxButton2->raise();

    Panelimg = panel(Panel8, "Panelimg");
    Panelimg->setFixedHeight(41);
    leftCol->addWidget(Panelimg);
    auto *banner = new QHBoxLayout(Panelimg);
    banner->setContentsMargins(4, 0, 4, 0);
    Image6 = make<ClickableLabel>(Panelimg, "Image6");
    Image6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    banner->addWidget(Image6);
    Panelimg->hide();

    // ---- Right area ----
    Panel2 = panel(this, "Panel2");
    middle->addWidget(Panel2, 1);
    auto *right = new QVBoxLayout(Panel2);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    Panel1 = panel(Panel2, "Panel1");
    Panel1->setFixedHeight(41);
    right->addWidget(Panel1);
    auto *strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    auto *searchArea = new QWidget(Panel1);
    strip->addWidget(searchArea, 1);
    ComboBox1 = make<QComboBox>(searchArea, "ComboBox1");
    ComboBox1->setGeometry(4, 11, 54, 23);
    ComboBox1->addItems({QStringLiteral("全部"), QStringLiteral("对方"), QStringLiteral("我")});
    ComboBox1->setCurrentIndex(0);
    ComboBox2 = make<QComboBox>(searchArea, "ComboBox2");
    ComboBox2->setGeometry(64, 11, 54, 23);
    ComboBox2->addItems({QStringLiteral("全部"), QStringLiteral("文字"), QStringLiteral("图片"), QStringLiteral("语音")});
    ComboBox2->setCurrentIndex(0);
    Edit1 = make<QLineEdit>(searchArea, "Edit1");
    Edit1->setGeometry(124, 11, 125, 23);
    Edit1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    CheckBox1 = make<QCheckBox>(searchArea, "CheckBox1");
    CheckBox1->setText(QStringLiteral("倒序"));
    CheckBox1->setGeometry(256, 12, 49, 17);
    CheckBox1->setFocusPolicy(Qt::NoFocus);
    BitBtn6 = make<QPushButton>(searchArea, "BitBtn6");
    BitBtn6->setText(QStringLiteral("搜索"));
    BitBtn6->setGeometry(311, 10, 56, 24);
    BitBtn6->setToolTip(QStringLiteral("搜索后在列表中点击右键试试！"));
    BitBtn6->setEnabled(false);
    Label1 = label(searchArea, "Label1", QString(), 378, 13);

    Panel7 = panel(Panel1, "Panel7");
    Panel7->setFixedWidth(81);
    strip->addWidget(Panel7);
    cxButton1 = make<QPushButton>(Panel7, "cxButton1");
    cxButton1->setText(QStringLiteral("导出"));
    cxButton1->setGeometry(4, 10, 72, 24);

    auto *gridBox2 = new QVBoxLayout;
    gridBox2->setContentsMargins(4, 4, 4, 0);
    right->addLayout(gridBox2, 1);
    cxGrid2 = panel(Panel2, "cxGrid2");
    gridBox2->addWidget(cxGrid2);
    auto *g2 = new QVBoxLayout(cxGrid2);
    g2->setContentsMargins(0, 0, 0, 0);
    cxGridDBTableView1 = make<QTableView>(cxGrid2, "cxGridDBTableView1");
    g2->addWidget(cxGridDBTableView1);

    PopupMenu1 = make<QMenu>(this, "PopupMenu1");
    N1 = PopupMenu1->addAction(QStringLiteral("查看该条记录的上下文"));
    N1->setObjectName(QStringLiteral("N1"));
    cxGridDBTableView1->setContextMenuPolicy(Qt::CustomContextMenu);

    // ---- Bottom strip ----
    Panel5 = panel(this, "Panel5");
    Panel5->setFixedHeight(60);
    root->addWidget(Panel5);
    auto *bottom = new QHBoxLayout(Panel5);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    auto *bottomArea = new QWidget(Panel5);
    bottom->addWidget(bottomArea, 1);
    Image3 = make<QLabel>(bottomArea, "Image3");
    Image3->setGeometry(11, 5, 16, 16);
    cxLabel1 = label(bottomArea, "cxLabel1", QStringLiteral("点击这里可以选取需要查询的记录文件"), 28, 5);
    cxButtonEdit1 = make<QLineEdit>(bottomArea, "cxButtonEdit1");
    cxButtonEdit1->setGeometry(10, 27, 405, 23);
    cxButtonEdit1->setReadOnly(true);
    cxButtonEdit1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cxButtonEdit1Button = cxButtonEdit1->addAction(QIcon(), QLineEdit::TrailingPosition);
    cxButtonEdit1Button->setObjectName(QStringLiteral("cxButtonEdit1Button"));
    cxButtonEdit1Button->setText(QStringLiteral("..."));
    CheckBox2 = make<QCheckBox>(bottomArea, "CheckBox2");
    CheckBox2->setText(QStringLiteral("记忆"));
    CheckBox2->setGeometry(419, 29, 45, 17);
    CheckBox2->setChecked(true);
    Image4 = make<QLabel>(bottomArea, "Image4");
    Image4->setGeometry(476, 5, 16, 16);
    cxLabel2 = label(bottomArea, "cxLabel2", QStringLiteral("这里是用户码，多用户可以选择登录"), 494, 5);
    ComboBox3 = make<QComboBox>(bottomArea, "ComboBox3");
    ComboBox3->setGeometry(476, 27, 267, 23);
    cxLabel4 = make<ClickableLabel>(bottomArea, "cxLabel4");
    cxLabel4->setText(QStringLiteral("复制"));
    cxLabel4->move(715, 5);
    cxLabel4->adjustSize();
    cxLabel4->setCursor(Qt::PointingHandCursor);

    Panel9 = panel(Panel5, "Panel9");
    Panel9->setFixedWidth(144);
    bottom->addWidget(Panel9);
    Image5 = make<QLabel>(Panel9, "Image5");
    Image5->setGeometry(8, 5, 16, 16);
    cxLabel3 = label(Panel9, "cxLabel3", QStringLiteral("一切从这里开始"), 30, 5);
    BitBtn5 = make<QPushButton>(Panel9, "BitBtn5");
    BitBtn5->setText(QStringLiteral("读取该用户记录"));
    BitBtn5->setGeometry(7, 27, 125, 23);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
}

void TForm1::connectHandlers()
{
    connect(cxButtonEdit1Button, &QAction::triggered, this, &TForm1::cxButtonEdit1PropertiesButtonClick);
    connect(dxBarButton18, &QAction::triggered, this, &TForm1::dxBarButton18Click);
    connect(dxBarButton19, &QAction::triggered, this, &TForm1::dxBarButton19Click);
    connect(dxBarButton20, &QAction::triggered, this, &TForm1::dxBarButton20Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TForm1::CheckBox2Click);
    connect(cxLabel4, &ClickableLabel::clicked, this, &TForm1::cxLabel4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    connect(cxButton2, &QPushButton::clicked, this, &TForm1::cxButton2Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
    connect(cxButton1, &QPushButton::clicked, this, &TForm1::cxButton1Click);
    connect(cxGridDBTableView2, &QTableView::clicked, this, &TForm1::cxGridDBTableView2CellClick);
    connect(cxGridDBTableView1, &QTableView::doubleClicked, this, &TForm1::cxGridDBTableView1CellDblClick);
    connect(cxGridDBTableView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(cxGridDBTableView1->viewport()->mapToGlobal(pos)); });
    connect(N1, &QAction::triggered, this, &TForm1::N1Click);
    connect(Image6, &ClickableLabel::clicked, this, &TForm1::Image6Click);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        RunHandler(this, [this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TForm1::FormShow()
{
    // 1. Update check.
    StartUpdateCheck();
    // 2. Help, half a second after the window appears unless suppressed.
    if (!SettingsFile->ReadBool(QStringLiteral("Global"), QStringLiteral("ShowHelp"), false))
        Timer1->start();
    // 3. Remember.
    const bool remember = SettingsFile->ReadBool(QStringLiteral("Global"), QStringLiteral("Remember"), true);
    CheckBox2->setChecked(remember);
    // 4. Restore the remembered export folder and its accounts.
    if (remember) {
        const QString path = SettingsFile->ReadString(QStringLiteral("Dirver"), QStringLiteral("Path"), QString());
        if (DirectoryExists(path)) {
            cxButtonEdit1->setText(path);
            const QStringList accounts = ListAccountFolders(cxButtonEdit1->text());
            ComboBox3->clear();
            ComboBox3->addItems(accounts);
            ComboBox3->setCurrentIndex(accounts.isEmpty() ? -1 : 0);
        }
    }
    // 5. The SQLite engine is linked into the program, so there is no engine
    //    library to place beside the executable.
}

void TForm1::cxButtonEdit1PropertiesButtonClick()
{
    RunHandler(this, [this] {
        BrowseStartDir = cxButtonEdit1->text();
        const QString chosen = FileDialogs().existingDirectory(this, QStringLiteral("请选择微信文件夹"), BrowseStartDir);
        if (chosen.isEmpty())
            return;
        cxButtonEdit1->setText(chosen);
        const QStringList accounts = ListAccountFolders(cxButtonEdit1->text());
        ComboBox3->clear();
        ComboBox3->addItems(accounts);
        ComboBox3->setCurrentIndex(accounts.isEmpty() ? -1 : 0);
        SettingsFile->WriteString(QStringLiteral("Dirver"), QStringLiteral("Path"), cxButtonEdit1->text());
    });
}

void TForm1::dxBarButton18Click()
{
    cxButtonEdit1PropertiesButtonClick();
}

void TForm1::CheckBox2Click()
{
    RunHandler(this, [this] {
        SettingsFile->WriteBool(QStringLiteral("Global"), QStringLiteral("Remember"), CheckBox2->isChecked());
    });
}

void TForm1::cxLabel4Click()
{
    QApplication::clipboard()->setText(ComboBox3->currentText());
    ShowNotice(this, QStringLiteral("用户码已经复制！"));
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // Enter in a control that does not use it presses the default button: the
    // search while it is enabled, the export otherwise.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (BitBtn6->isEnabled())
            BitBtn6->click();
        else if (cxButton1->isEnabled())
            cxButton1->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
