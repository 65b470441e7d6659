/*
 * Builds the main window and runs its handlers. The constructor lays out widgets under fixed
 * object names, then sets up data sources, configures the two grids and connects the handlers;
 * buildLayout comes first because the later steps use the widgets it creates. The left column
 * holds the profile area, the contact grid and a hidden banner; the right holds the search strip
 * and the message grid; a bottom strip picks the export folder and the account. Handlers run
 * inside RunHandler, and FormShow restores the remembered folder and its accounts on each
 * non-spontaneous show.
 */
#include "ui/tform1.h"

#include "core/exportfolder.h"
#include "core/settingsfile.h"
#include "ui/artwork.h"
#include "ui/clickablelabel.h"
#include "ui/griddelegate.h"
#include "ui/gridview.h"
#include "ui/handlerguard.h"
#include "ui/seams.h"
#include "ui/uifonts.h"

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
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// The main window while it exists; the destructor clears it only when it points at that window.
TForm1 *Form1 = nullptr;

namespace {

// Creates a widget of type W under parent, with the given object name.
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

// Placed at x, y and sized to its first text; a later setText does not resize it.
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = make<QLabel>(parent, name);
    l->setText(text);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// A label whose text other handlers set later: it gets room for it up front,
// since a label placed by hand does not grow with its text.
QLabel *statusLabel(QWidget *parent, const char *name, const QString &text, int x, int y, int width)
{
    // For example, Label3 at x 79 with width 273 − 79 = 194 ends at 273, where the sex icons
    // start; Label2, with 291 − 79 = 212, ends at the profile's right edge.
    QLabel *l = label(parent, name, text, x, y);
    // Their texts come from the store (user names, regions): shown as they
    // are, never taken for markup.
    l->setTextFormat(Qt::PlainText);
    l->resize(width, l->height());
    return l;
}

void setTextColor(QWidget *w, const QColor &color)
{
    // WindowText and Text are both set, so labels and text-bearing controls take the colour.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
                    const QPixmap &glyph)
{
    auto *b = make<QPushButton>(parent, name);
    b->setText(text);
    b->setGeometry(geometry);
    b->setIcon(glyph);
    b->setIconSize(QSize(16, 16));
    // A focused button takes Enter as its own click.
    b->setAutoDefault(true);
    return b;
}

// Scaled contents stretch the pixmap to the geometry; a null pixmap leaves the label empty.
QLabel *picture(QWidget *parent, const char *name, const QRect &geometry, const QPixmap &pm = QPixmap())
{
    auto *l = make<QLabel>(parent, name);
    l->setGeometry(geometry);
    l->setScaledContents(true);
    if (!pm.isNull())
        l->setPixmap(pm);
    return l;
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("iosTalvoro 121107"));
    setWindowIcon(Artwork::WindowIcon());
    setFont(TahomaFont(11));
    buildLayout();
    setupDataSources();
    configureGridViews();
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
    // Top to bottom: the menu bar, a 1-pixel line, the middle row, which takes all spare height,
    // and the 60-pixel bottom strip.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Menu bar: three plain items, no drop-downs, in the system's menu font.
    dxBarManager1Bar1 = make<QMenuBar>(this, "dxBarManager1Bar1");
    // Keeps the bar inside the window on platforms that would move it into a global menu bar.
    dxBarManager1Bar1->setNativeMenuBar(false);
    dxBarManager1Bar1->setFixedHeight(25);
    {
        // Only the family and size of the system menu font are copied; other attributes stay at
        // their defaults. A font sets either a pixel size or a point size, so a pixel size of −1
        // means the point size applies.
        const QFont system = QApplication::font("QMenuBar");
        QFont menuFont;
        menuFont.setFamilies(system.families().isEmpty() ? QStringList{system.family()} : system.families());
        if (system.pixelSize() > 0)
            menuFont.setPixelSize(system.pixelSize());
        else
            menuFont.setPointSizeF(system.pointSizeF());
        dxBarManager1Bar1->setFont(menuFont);
    }
    dxBarButton18 = dxBarManager1Bar1->addAction(QStringLiteral(" 打开微信文件夹 "));
    dxBarButton18->setObjectName(QStringLiteral("dxBarButton18"));
    dxBarButton19 = dxBarManager1Bar1->addAction(QStringLiteral(" 帮助 "));
    dxBarButton19->setObjectName(QStringLiteral("dxBarButton19"));
    dxBarButton20 = dxBarManager1Bar1->addAction(QStringLiteral(" 关于 "));
    dxBarButton20->setObjectName(QStringLiteral("dxBarButton20"));
    for (QAction *a : {dxBarButton18, dxBarButton19, dxBarButton20})
        a->setToolTip(a->text());
    root->addWidget(dxBarManager1Bar1);

    // The silver line under the menu bar.
    Panel6 = make<QFrame>(this, "Panel6");
    Panel6->setFixedHeight(1);
    Panel6->setFrameShape(QFrame::NoFrame);
    Panel6->setStyleSheet(QStringLiteral("QFrame#Panel6 { background-color: #c0c0c0; border: none; }"));
    root->addWidget(Panel6);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    root->addLayout(middle, 1);

    // ---- Left column ----
    Panel8 = panel(this, "Panel8");
    // The left column is fixed at 295 pixels; the right area takes the rest of the width.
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

    // Profile area.
    Panel4 = panel(Panel3, "Panel4");
    Panel4->setFixedHeight(77);
    p3->addWidget(Panel4);
    Shape1 = make<QFrame>(Panel4, "Shape1");
    Shape1->setGeometry(7, 7, 67, 67);
    Shape1->setStyleSheet(QStringLiteral("QFrame#Shape1 { background-color: #c0c0c0; border: 1px solid black; }"));
    Image2 = picture(Panel4, "Image2", QRect(8, 8, 65, 65), Artwork::DefaultAvatar());
    Image1 = picture(Panel4, "Image1", QRect(8, 8, 65, 65));   // above Image2: the default shows while empty
    Label3 = statusLabel(Panel4, "Label3", QStringLiteral("帐号：等待读取..."), 79, 9, 273 - 79);
    Label2 = statusLabel(Panel4, "Label2", QStringLiteral("地区：等待读取..."), 79, 28, 291 - 79);
    cxMemo1 = make<QPlainTextEdit>(Panel4, "cxMemo1");
    cxMemo1->setGeometry(76, 44, 215, 33);
    cxMemo1->setReadOnly(true);
    cxMemo1->setFocusPolicy(Qt::NoFocus);
    cxMemo1->setFrameShape(QFrame::NoFrame);
    cxMemo1->setFont(TahomaFont(11));
    cxMemo1->setStyleSheet(
        QStringLiteral("QPlainTextEdit#cxMemo1 { background-color: #d6d6d6; color: #808080; border: none; }"));
    {
        QPalette pal = cxMemo1->palette();
        // The same colours as the style sheet, set through the palette as well: hex d6 is 214 and
        // hex 80 is 128.
        pal.setColor(QPalette::Base, QColor(214, 214, 214));
        pal.setColor(QPalette::Text, QColor(128, 128, 128));
        cxMemo1->setPalette(pal);
    }
    // Both sex icons share one 18 × 18 spot at 273, 7 and start hidden.
    Image01 = picture(Panel4, "Image01", QRect(273, 7, 18, 18), Artwork::MaleIcon());
    Image01->hide();
    Image02 = picture(Panel4, "Image02", QRect(273, 7, 18, 18), Artwork::FemaleIcon());
    Image02->hide();

    // Contact grid, 4 pixels in from every side of what the profile leaves.
    auto *gridBox1 = new QVBoxLayout;
    gridBox1->setContentsMargins(4, 4, 4, 4);
    p3->addLayout(gridBox1, 1);
    cxGrid1 = panel(Panel3, "cxGrid1");
    gridBox1->addWidget(cxGrid1);
    auto *g1 = new QVBoxLayout(cxGrid1);
    g1->setContentsMargins(0, 0, 0, 0);
    cxGridDBTableView2 = make<QTableView>(cxGrid1, "cxGridDBTableView2");
    g1->addWidget(cxGridDBTableView2);

    // The refresh button sits over the top-left corner of the contact grid's header.
    cxButton2 = button(Panel3, "cxButton2", QString(), QRect(8, 86, 17, 17), Artwork::RefreshGlyph());
    cxButton2->setIconSize(QSize(15, 15));
    cxButton2->setFlat(true);
    cxButton2->setToolTip(QStringLiteral("刷新列表"));
    cxButton2->setFocusPolicy(Qt::NoFocus);
    cxButton2->setEnabled(false);
    cxButton2->raise();

    // Banner strip, hidden until a banner arrives.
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

    // Search strip: its controls are placed by hand; only Panel7 follows the right edge.
    Panel1 = panel(Panel2, "Panel1");
    Panel1->setFixedHeight(41);
    right->addWidget(Panel1);
    auto *strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    // The stretch comes before Panel7, so Panel7 (81 wide) keeps to the right edge while the other
    // controls stay where setGeometry puts them. ComboBox1 ends at 58, ComboBox2 starts at 64,
    // Edit1 spans 124 to 249, and BitBtn6 spans 311 to 367.
    strip->addStretch(1);
    ComboBox1 = make<QComboBox>(Panel1, "ComboBox1");
    ComboBox1->setGeometry(4, 11, 54, 23);
    ComboBox1->addItems({QStringLiteral("全部"), QStringLiteral("对方"), QStringLiteral("我")});
    ComboBox1->setCurrentIndex(0);
    ComboBox2 = make<QComboBox>(Panel1, "ComboBox2");
    ComboBox2->setGeometry(64, 11, 54, 23);
    ComboBox2->addItems({QStringLiteral("全部"), QStringLiteral("文字"), QStringLiteral("图片"), QStringLiteral("语音")});
    ComboBox2->setCurrentIndex(0);
    Edit1 = make<QLineEdit>(Panel1, "Edit1");
    Edit1->setGeometry(124, 11, 125, 23);
    Edit1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    CheckBox1 = make<QCheckBox>(Panel1, "CheckBox1");
    CheckBox1->setText(QStringLiteral("倒序"));
    CheckBox1->setGeometry(256, 12, 49, 21);
    CheckBox1->setFocusPolicy(Qt::NoFocus);
    BitBtn6 = button(Panel1, "BitBtn6", QStringLiteral("搜索"), QRect(311, 10, 56, 24), Artwork::SearchGlyph());
    BitBtn6->setToolTip(QStringLiteral("搜索后在列表中点击右键试试！"));
    // Search and export are both default buttons; keyPressEvent decides which one Enter presses.
    BitBtn6->setDefault(true);
    BitBtn6->setEnabled(false);
    Label1 = statusLabel(Panel1, "Label1", QString(), 378, 13, 160);
    Label1->setFont(TahomaFont(11, true));
    setTextColor(Label1, Qt::red);

    Panel7 = panel(Panel1, "Panel7");
    Panel7->setFixedWidth(81);
    strip->addWidget(Panel7);
    cxButton1 = button(Panel7, "cxButton1", QStringLiteral("导出"), QRect(4, 10, 72, 24), Artwork::ExportGlyph());
    cxButton1->setDefault(true);

    // Message grid: 4 pixels in at the left, top and right, none at the bottom.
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
    // Needed for customContextMenuRequested, which connectHandlers uses to open PopupMenu1.
    cxGridDBTableView1->setContextMenuPolicy(Qt::CustomContextMenu);

    // ---- Bottom strip: placed by hand; only Panel9 follows the right edge ----
    Panel5 = panel(this, "Panel5");
    Panel5->setFixedHeight(60);
    root->addWidget(Panel5);
    auto *bottom = new QHBoxLayout(Panel5);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    // As in the search strip, only Panel9 (144 wide) follows the right edge.
    bottom->addStretch(1);
    const QColor gray(128, 128, 128);
    Image3 = picture(Panel5, "Image3", QRect(11, 5, 16, 16), Artwork::HintIcon());
    cxLabel1 = label(Panel5, "cxLabel1", QStringLiteral("点击这里可以选取需要查询的记录文件"), 28, 5);
    setTextColor(cxLabel1, gray);
    cxButtonEdit1 = make<QLineEdit>(Panel5, "cxButtonEdit1");
    cxButtonEdit1->setGeometry(10, 27, 405, 23);
    cxButtonEdit1->setReadOnly(true);
    cxButtonEdit1->setFont(YaHeiFont(12));
    cxButtonEdit1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The trailing action acts as the browse button; connectHandlers links it to
    // cxButtonEdit1PropertiesButtonClick.
    cxButtonEdit1Button = cxButtonEdit1->addAction(QIcon(Artwork::EllipsisGlyph()), QLineEdit::TrailingPosition);
    cxButtonEdit1Button->setObjectName(QStringLiteral("cxButtonEdit1Button"));
    cxButtonEdit1Button->setText(QStringLiteral("..."));
    CheckBox2 = make<QCheckBox>(Panel5, "CheckBox2");
    CheckBox2->setText(QStringLiteral("记忆"));
    CheckBox2->setGeometry(419, 29, 45, 19);
    // Ticked by default; FormShow replaces this with the stored setting.
    CheckBox2->setChecked(true);
    Image4 = picture(Panel5, "Image4", QRect(476, 5, 16, 16), Artwork::HintIcon());
    cxLabel2 = label(Panel5, "cxLabel2", QStringLiteral("这里是用户码，多用户可以选择登录"), 494, 5);
    setTextColor(cxLabel2, gray);
    ComboBox3 = make<QComboBox>(Panel5, "ComboBox3");
    ComboBox3->setGeometry(476, 27, 267, 23);
    cxLabel4 = make<ClickableLabel>(Panel5, "cxLabel4");
    cxLabel4->setText(QStringLiteral("复制"));
    {
        QFont link = TahomaFont(11);
        link.setUnderline(true);
        cxLabel4->setFont(link);
    }
    setTextColor(cxLabel4, Qt::blue);
    cxLabel4->move(715, 5);
    cxLabel4->adjustSize();
    cxLabel4->setCursor(Qt::PointingHandCursor);

    Panel9 = panel(Panel5, "Panel9");
    Panel9->setFixedWidth(144);
    bottom->addWidget(Panel9);
    Image5 = picture(Panel9, "Image5", QRect(8, 5, 16, 16), Artwork::HintIcon());
    cxLabel3 = label(Panel9, "cxLabel3", QStringLiteral("一切从这里开始"), 30, 5);
    setTextColor(cxLabel3, QColor(0, 128, 0));
    BitBtn5 = button(Panel9, "BitBtn5", QStringLiteral("读取该用户记录"), QRect(7, 27, 125, 23), Artwork::ReadGlyph());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // One shot, 500 ms after FormShow starts it; its timeout runs Timer1Timer.
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
}

void TForm1::configureGridViews()
{
    // Both grids take their styles from cxStyleRepository1; the delegates that ConfigureGridView
    // returns are kept.
    const GridStyleRepository &s = cxStyleRepository1;
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;

    GridViewConfig messages;
    messages.noDataText = QStringLiteral("当前无聊天数据");
    messages.contentEven = s.cxStyle4;
    messages.contentOdd = s.cxStyle4;
    messages.selection = s.cxStyle7;
    messages.inactive = s.cxStyle7;
    //                 caption                 cell                          header      width merged wrapped hidden style
    messages.columns = {
        GridViewColumn{QStringLiteral("类型"), centred, centred, 65, true, false, false, s.cxStyle9},       // type0
        GridViewColumn{QString(), centred, centred, 56, true, false, false, s.cxStyle8},                    // des0
        GridViewColumn{QStringLiteral("内容"), Qt::AlignLeft | Qt::AlignTop, leftMiddle, 343, false, true, false,
                   s.cxStyle9},                                                                         // mes0
        GridViewColumn{QStringLiteral("发送时间"), centred, centred, 135, false, false, false, std::nullopt}, // time0
        GridViewColumn{QString(), centred, centred, 20, true, false, true, std::nullopt},                   // MesSvrID
    };
    // The message grid's colour hook goes through the member below, which also receives the column
    // caption.
    messages.customDraw = [this](const QModelIndex &cell, const QString &caption, QColor &color) {
        cxGridDBTableView1CustomDrawCell(cell, caption, color);
    };
    cxGridDBTableView1Delegate = ConfigureGridView(cxGridDBTableView1, messages);

    GridViewConfig contacts;
    contacts.noDataText = QStringLiteral("当前无好友数据");
    // Contact rows alternate between cxStyle3 and cxStyle4; message rows use cxStyle4 for both.
    contacts.contentEven = s.cxStyle3;
    contacts.contentOdd = s.cxStyle4;
    contacts.selection = s.cxStyle1;
    contacts.inactive = s.cxStyle2;
    contacts.columns = {
        GridViewColumn{QStringLiteral("好友名"), leftMiddle, centred, 154, false, false, false, s.cxStyle8},   // NickName0
        GridViewColumn{QStringLiteral("最后聊天"), centred, centred, 133, false, false, false, std::nullopt},   // ltime0
    };
    cxGridDBTableView2Delegate = ConfigureGridView(cxGridDBTableView2, contacts);
}

void TForm1::cxGridDBTableView1CustomDrawCell(const QModelIndex &cell, const QString &caption, QColor &textColor) const
{
    // The direction comes from column 1 of the same row. The hidden last column also has a blank
    // caption, so it is coloured too.
    const QString direction = cell.sibling(cell.row(), 1).data(Qt::DisplayRole).toString();
    // Only the content column and the direction column (blank caption) are coloured.
    if (caption != QStringLiteral("内容") && !caption.isEmpty())
        return;
    // For example, a row whose direction is 我 gets green (0, 128, 0); any other row gets dark red
    // (128, 0, 0).
    textColor = direction == QStringLiteral("我") ? QColor(0, 128, 0) : QColor(128, 0, 0);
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
    // Contacts respond to a single click, messages to a double click.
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
    // isWindow skips the placement when the form is embedded in another widget.
    if (!m_placed && isWindow()) {
        // Centred on the screen the first time it appears; later showings keep
        // wherever the user has put it.
        m_placed = true;
        if (QScreen *scr = screen()) {
            const QRect avail = scr->availableGeometry();
            // For example, an available area of 1920 × 1040 at 0, 0 and a 911 × 569 window give
            // (504, 235). qMax stops a window larger than the screen from going above or left of
            // the area.
            const QPoint topLeft(avail.left() + qMax(0, (avail.width() - width()) / 2),
                                 avail.top() + qMax(0, (avail.height() - height()) / 2));
            move(topLeft);
        }
    }
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example on restoring from minimised, and
    // do not run FormShow again.
    if (!event->spontaneous())
        RunHandler(this, [this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // FormClose runs before the base class handles the event.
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
        // Only an existing folder is restored. With no accounts the index is −1, so ComboBox3's
        // current text is empty.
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

bool TForm1::SelectFolder(const QString &title, QString &folder)
{
    // Cleared first, so a cancelled dialog leaves folder empty and returns false.
    folder.clear();
    // The dialog opens on BrowseStartDir; an empty or missing folder leaves its default.
    const QString chosen = FileDialogs().existingDirectory(this, title, BrowseStartDir);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

void TForm1::cxButtonEdit1PropertiesButtonClick()
{
    RunHandler(this, [this] {
        // The dialog starts at the folder currently shown.
        BrowseStartDir = cxButtonEdit1->text();
        QString chosen;
        if (!SelectFolder(QStringLiteral("请选择微信文件夹"), chosen))
            return;
        cxButtonEdit1->setText(chosen);
        const QStringList accounts = ListAccountFolders(cxButtonEdit1->text());
        ComboBox3->clear();
        ComboBox3->addItems(accounts);
        ComboBox3->setCurrentIndex(accounts.isEmpty() ? -1 : 0);
        // Stored whatever "记忆" says: only the restore at start depends on it.
        SettingsFile->WriteString(QStringLiteral("Dirver"), QStringLiteral("Path"), cxButtonEdit1->text());
    });
}

void TForm1::dxBarButton18Click()
{
    // The menu item does the same thing as the ellipsis button.
    cxButtonEdit1PropertiesButtonClick();
}

void TForm1::CheckBox2Click()
{
    RunHandler(this, [this] {
        // clicked comes only from the user, not from setChecked, so the restore in FormShow does
        // not write the setting back.
        SettingsFile->WriteBool(QStringLiteral("Global"), QStringLiteral("Remember"), CheckBox2->isChecked());
    });
}

void TForm1::cxLabel4Click()
{
    RunHandler(this, [this] {
        // Copies the selected account code, which is empty when no account is listed.
        QApplication::clipboard()->setText(ComboBox3->currentText());
        ShowNotice(this, QStringLiteral("用户码已经复制！"));
    });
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
        // Enter is accepted even when both buttons are disabled, so it never reaches the parent.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
