#include "core/storelayout.h"
#include "ui/mainwindow.h"
#include "ui/namedwidget.h"

#include "core/appversion.h"

#include "core/documentsfolder.h"
#include "core/interfacelanguage.h"
#include "core/messagecolumns.h"
#include "core/settingsfile.h"
#include "core/source/accountsource.h"
#include "ui/artwork.h"
#include "ui/clickablelabel.h"
#include "ui/griddelegate.h"
#include "ui/gridview.h"
#include "ui/handlerguard.h"
#include "ui/seams.h"
#include "ui/uifonts.h"

#include <QAction>
#include <QActionGroup>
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
#include <QToolTip>
#include <QHelpEvent>
#include <QTextDocument>
#include <QVBoxLayout>

MainWindow *g_mainWindow = nullptr;

namespace {

QWidget *panel(QWidget *parent, const char *name)
{
    return MakeNamed<QWidget>(parent, name);
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = MakeNamed<QLabel>(parent, name);
    l->setText(text);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// A label whose text other handlers set later: it gets room for it up front,
// since a label placed by hand does not grow with its text.
QLabel *statusLabel(QWidget *parent, const char *name, const QString &text, int x, int y, int width)
{
    QLabel *l = label(parent, name, text, x, y);
    // Their texts come from the store (user names, regions): shown as they
    // are, never taken for markup.
    l->setTextFormat(Qt::PlainText);
    l->resize(width, l->height());
    return l;
}

void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
                    const QPixmap &glyph)
{
    auto *b = MakeNamed<QPushButton>(parent, name);
    b->setText(text);
    b->setGeometry(geometry);
    b->setIcon(glyph);
    b->setIconSize(QSize(16, 16));
    // A focused button takes Enter as its own click.
    b->setAutoDefault(true);
    return b;
}

QLabel *picture(QWidget *parent, const char *name, const QRect &geometry, const QPixmap &pm = QPixmap())
{
    auto *l = MakeNamed<QLabel>(parent, name);
    l->setGeometry(geometry);
    l->setScaledContents(true);
    if (!pm.isNull())
        l->setPixmap(pm);
    return l;
}

// Shows a menu-bar item's hint while the pointer rests on it: the menu bar
// itself shows no hints for its items.
class MenuBarHints : public QObject
{
public:
    explicit MenuBarHints(QMenuBar *bar) : QObject(bar), m_bar(bar) { bar->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_bar || event->type() != QEvent::ToolTip)
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        QAction *item = m_bar->actionAt(help->pos());
        if (item && !item->toolTip().isEmpty())
            QToolTip::showText(help->globalPos(), item->toolTip(), m_bar, m_bar->actionGeometry(item));
        else
            QToolTip::hideText();
        return true;
    }

private:
    QMenuBar *m_bar;
};

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("iosTalvoro " TALVORO_WINDOW_VERSION));
    setWindowIcon(Artwork::WindowIcon());
    setFont(TahomaFont(11));
    // The message grid's export offers a page with the pictures and an
    // Excel 2007 workbook too.
    m_saveDialog.filter = MessageGridExportFilter();
    buildLayout();
    setupDataSources();
    configureGridViews();
    connectHandlers();
    setMinimumSize(smallestFittingSize());
    resize(911, 569);
}

QSize MainWindow::smallestFittingSize() const
{
    // The strips' controls keep their places from the left; the panes that
    // follow the right edge need their own width beside the rightmost of them.
    const auto rightEdge = [](const QWidget *strip, const QWidget *rightPane) {
        int edge = 0;
        for (const QWidget *w : strip->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != rightPane && !w->isHidden())
                edge = qMax(edge, w->geometry().right() + 1);
        return edge;
    };
    const int bottomStrip = rightEdge(m_bottomStrip, m_readPane) + m_readPane->width();
    const int searchStrip = m_leftColumn->width() + rightEdge(m_searchStrip, m_exportPane) + m_exportPane->width();
    // The left column keeps the profile, the contact grid's header with three
    // rows (4 in from each side) and the banner strip when it shows.
    const QHeaderView *header = m_contactView->horizontalHeader();
    const int contactGrid = header->height() + 3 * m_contactView->verticalHeader()->defaultSectionSize()
                            + 2 * m_contactView->frameWidth() + 8;
    const int middle = m_profilePane->height() + contactGrid + m_bannerStrip->height();
    const int height = menuBar()->height() + m_menuLine->height() + middle + m_bottomStrip->height();
    return QSize(qMax(bottomStrip, searchStrip), height);
}

MainWindow::~MainWindow()
{
    delete m_contactInputFilter;
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

namespace {

// "界面语言 / Language" last in the menu bar, after the items every user knows
// by place: in both languages, so
// it is found whichever the interface speaks. A choice is written to the
// settings file and applies at the next start, as the notice says.
void AddLanguageMenu(QWidget *owner, QMenuBar *bar)
{
    auto *menu = new QMenu(QStringLiteral("界面语言 / Language"), bar);
    menu->setObjectName(QStringLiteral("languageMenu"));
    menu->menuAction()->setObjectName(QStringLiteral("languageMenuItem"));
    menu->menuAction()->setToolTip(menu->title());
    bar->addMenu(menu);
    auto *group = new QActionGroup(menu);
    const InterfaceLanguage current = InterfaceLanguageOfThisRun(SettingsFile);
    const struct { InterfaceLanguage language; const char *name; QString caption; } choices[] = {
        {InterfaceLanguage::Chinese, "languageChinese", QStringLiteral("中文")},
        {InterfaceLanguage::English, "languageEnglish", QStringLiteral("English")},
    };
    for (const auto &choice : choices) {
        QAction *action = menu->addAction(choice.caption);
        action->setObjectName(QLatin1String(choice.name));
        action->setCheckable(true);
        action->setChecked(choice.language == current);
        group->addAction(action);
        const InterfaceLanguage language = choice.language;
        QObject::connect(action, &QAction::triggered, owner, [owner, language] {
            RunHandler(owner, [owner, language] {
                WriteInterfaceLanguageSetting(*SettingsFile, language);
                ShowNotice(owner, QStringLiteral("界面语言将在下次启动时改变。\n"
                                                 "The interface language changes at the next start."));
            });
        });
    }
}

} // namespace

void MainWindow::buildLayout()
{
    // Menu bar: three plain items, no drop-downs, in the system's menu font.
    auto *bar = MakeNamed<QMenuBar>(this, "dxBarManager1Bar1");
    setMenuBar(bar);
    bar->setNativeMenuBar(false);
    bar->setFixedHeight(25);
    {
        const QFont system = QApplication::font("QMenuBar");
        QFont menuFont;
        menuFont.setFamilies(system.families().isEmpty() ? QStringList{system.family()} : system.families());
        if (system.pixelSize() > 0)
            menuFont.setPixelSize(system.pixelSize());
        else
            menuFont.setPointSizeF(system.pointSizeF());
        bar->setFont(menuFont);
    }
    m_openFolderAction = bar->addAction(tr(" 打开微信文件夹 "));
    m_openFolderAction->setObjectName(QStringLiteral("dxBarButton18"));
    m_helpAction = bar->addAction(tr(" 帮助 "));
    m_helpAction->setObjectName(QStringLiteral("dxBarButton19"));
    m_aboutAction = bar->addAction(tr(" 关于 "));
    m_aboutAction->setObjectName(QStringLiteral("dxBarButton20"));
    m_searchAllAction = bar->addAction(tr(" 搜索全部 "));
    m_searchAllAction->setObjectName(QStringLiteral("searchAllMenuItem"));
    m_searchAllAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    m_searchAllAction->setEnabled(false);
    for (QAction *a : {m_openFolderAction, m_helpAction, m_aboutAction, m_searchAllAction})
        a->setToolTip(a->text());
    AddLanguageMenu(this, bar);
    new MenuBarHints(bar);

    auto *central = panel(this, "centralWidget");
    // The style sheet re-resolves the font of a main window's central widget
    // from the application's: the window's own font is given to it directly.
    central->setFont(font());
    setCentralWidget(central);
    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The silver line under the menu bar.
    m_menuLine = MakeNamed<QFrame>(this, "Panel6");
    m_menuLine->setFixedHeight(1);
    m_menuLine->setFrameShape(QFrame::NoFrame);
    m_menuLine->setStyleSheet(QStringLiteral("QFrame#Panel6 { background-color: #c0c0c0; border: none; }"));
    root->addWidget(m_menuLine);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    root->addLayout(middle, 1);

    // ---- Left column ----
    m_leftColumn = panel(this, "Panel8");
    m_leftColumn->setFixedWidth(295);
    middle->addWidget(m_leftColumn);
    auto *leftCol = new QVBoxLayout(m_leftColumn);
    leftCol->setContentsMargins(0, 0, 0, 0);
    leftCol->setSpacing(0);

    m_contactPane = panel(m_leftColumn, "Panel3");
    leftCol->addWidget(m_contactPane, 1);
    auto *p3 = new QVBoxLayout(m_contactPane);
    p3->setContentsMargins(0, 0, 0, 0);
    p3->setSpacing(0);

    // Profile area.
    m_profilePane = panel(m_contactPane, "Panel4");
    m_profilePane->setFixedHeight(77);
    p3->addWidget(m_profilePane);
    m_avatarFrame = MakeNamed<QFrame>(m_profilePane, "Shape1");
    m_avatarFrame->setGeometry(7, 7, 67, 67);
    m_avatarFrame->setStyleSheet(QStringLiteral("QFrame#Shape1 { background-color: #c0c0c0; border: 1px solid black; }"));
    m_defaultAvatar = picture(m_profilePane, "Image2", QRect(8, 8, 65, 65), Artwork::DefaultAvatar());
    m_avatar = picture(m_profilePane, "Image1", QRect(8, 8, 65, 65));   // above m_defaultAvatar: the default shows while empty
    m_accountIdLabel = statusLabel(m_profilePane, "Label3", tr("帐号：等待读取..."), 79, 9, 273 - 79);
    m_regionLabel = statusLabel(m_profilePane, "Label2", tr("地区：等待读取..."), 79, 28, 291 - 79);
    m_signatureBox = MakeNamed<QPlainTextEdit>(m_profilePane, "cxMemo1");
    m_signatureBox->setGeometry(76, 44, 215, 33);
    m_signatureBox->setReadOnly(true);
    // Selected with the mouse and copied with the keyboard or its menu; still no tab stop.
    m_signatureBox->setFocusPolicy(Qt::ClickFocus);
    m_signatureBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // As much of the signature as the box holds, with no scroll-bar chrome in
    // its 33 pixels; the whole text is in its tooltip.
    m_signatureBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_signatureBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_signatureBox->document()->setDocumentMargin(1);
    m_signatureBox->setFrameShape(QFrame::NoFrame);
    m_signatureBox->setFont(TahomaFont(11));
    m_signatureBox->setStyleSheet(
        QStringLiteral("QPlainTextEdit#cxMemo1 { background-color: #d6d6d6; color: #808080; border: none; }"));
    {
        QPalette pal = m_signatureBox->palette();
        pal.setColor(QPalette::Base, QColor(214, 214, 214));
        pal.setColor(QPalette::Text, QColor(128, 128, 128));
        m_signatureBox->setPalette(pal);
    }
    m_maleIcon = picture(m_profilePane, "Image01", QRect(273, 7, 18, 18), Artwork::MaleIcon());
    m_maleIcon->hide();
    m_femaleIcon = picture(m_profilePane, "Image02", QRect(273, 7, 18, 18), Artwork::FemaleIcon());
    m_femaleIcon->hide();

    // Contact grid, 4 pixels in from every side of what the profile leaves.
    auto *gridBox1 = new QVBoxLayout;
    gridBox1->setContentsMargins(4, 4, 4, 4);
    p3->addLayout(gridBox1, 1);
    m_contactGrid = panel(m_contactPane, "cxGrid1");
    gridBox1->addWidget(m_contactGrid);
    auto *g1 = new QVBoxLayout(m_contactGrid);
    g1->setContentsMargins(0, 0, 0, 0);
    m_contactView = MakeNamed<QTableView>(m_contactGrid, "cxGridDBTableView2");
    g1->addWidget(m_contactView);

    // The refresh button sits over the top-left corner of the contact grid's header.
    m_refreshButton = button(m_contactPane, "cxButton2", QString(), QRect(8, 86, 17, 17), Artwork::RefreshGlyph());
    m_refreshButton->setIconSize(QSize(15, 15));
    m_refreshButton->setFlat(true);
    m_refreshButton->setToolTip(tr("刷新列表"));
    m_refreshButton->setFocusPolicy(Qt::NoFocus);
    m_refreshButton->setEnabled(false);
    m_refreshButton->raise();

    // Banner strip, hidden until a banner arrives.
    m_bannerStrip = panel(m_leftColumn, "Panelimg");
    m_bannerStrip->setFixedHeight(41);
    leftCol->addWidget(m_bannerStrip);
    auto *banner = new QHBoxLayout(m_bannerStrip);
    banner->setContentsMargins(4, 0, 4, 0);
    m_banner = MakeNamed<ClickableLabel>(m_bannerStrip, "Image6");
    m_banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    banner->addWidget(m_banner);
    m_bannerStrip->hide();

    // ---- Right area ----
    m_rightArea = panel(this, "Panel2");
    middle->addWidget(m_rightArea, 1);
    auto *right = new QVBoxLayout(m_rightArea);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    // Search strip: its controls are placed by hand; only m_exportPane follows the right edge.
    m_searchStrip = panel(m_rightArea, "Panel1");
    m_searchStrip->setFixedHeight(41);
    right->addWidget(m_searchStrip);
    auto *strip = new QHBoxLayout(m_searchStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    strip->addStretch(1);
    m_directionBox = MakeNamed<QComboBox>(m_searchStrip, "ComboBox1");
    m_directionBox->setGeometry(4, 11, 54, 23);
    m_directionBox->addItems({tr("全部"), tr("对方"), tr("我")});
    m_directionBox->setCurrentIndex(0);
    m_typeBox = MakeNamed<QComboBox>(m_searchStrip, "ComboBox2");
    m_typeBox->setGeometry(64, 11, 54, 23);
    m_typeBox->addItems({tr("全部"), tr("文字"), tr("图片"), tr("语音")});
    m_typeBox->setCurrentIndex(0);
    m_keywordEdit = MakeNamed<QLineEdit>(m_searchStrip, "Edit1");
    m_keywordEdit->setGeometry(124, 11, 125, 23);
    m_keywordEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_reverseBox = MakeNamed<QCheckBox>(m_searchStrip, "CheckBox1");
    m_reverseBox->setText(tr("倒序"));
    m_reverseBox->setGeometry(256, 12, 49, 21);
    m_reverseBox->setFocusPolicy(Qt::NoFocus);
    m_searchButton = button(m_searchStrip, "BitBtn6", tr("搜索"), QRect(311, 10, 56, 24), Artwork::SearchGlyph());
    m_searchButton->setToolTip(tr("搜索后在列表中点击右键试试！"));
    m_searchButton->setDefault(true);
    m_searchButton->setEnabled(false);
    // Room for a count of millions, ending where the export pane begins at
    // the smallest window.
    m_countLabel = statusLabel(m_searchStrip, "Label1", QString(), 378, 13, 150);
    m_countLabel->setFont(TahomaFont(11, true));
    setTextColor(m_countLabel, Qt::red);

    m_exportPane = panel(m_searchStrip, "Panel7");
    m_exportPane->setFixedWidth(81);
    strip->addWidget(m_exportPane);
    m_exportButton = button(m_exportPane, "cxButton1", tr("导出"), QRect(4, 10, 72, 24), Artwork::ExportGlyph());
    m_exportButton->setDefault(true);

    // Message grid: 4 pixels in at the left, top and right, none at the bottom.
    auto *gridBox2 = new QVBoxLayout;
    gridBox2->setContentsMargins(4, 4, 4, 0);
    right->addLayout(gridBox2, 1);
    m_messageGrid = panel(m_rightArea, "cxGrid2");
    gridBox2->addWidget(m_messageGrid);
    auto *g2 = new QVBoxLayout(m_messageGrid);
    g2->setContentsMargins(0, 0, 0, 0);
    m_messageView = MakeNamed<QTableView>(m_messageGrid, "cxGridDBTableView1");
    g2->addWidget(m_messageView);

    m_messageMenu = MakeNamed<QMenu>(this, "PopupMenu1");
    m_contextAction = m_messageMenu->addAction(tr("查看该条记录的上下文"));
    m_contextAction->setObjectName(QStringLiteral("N1"));
    m_messageView->setContextMenuPolicy(Qt::CustomContextMenu);

    // ---- Bottom strip: placed by hand; only m_readPane follows the right edge ----
    m_bottomStrip = panel(this, "Panel5");
    m_bottomStrip->setFixedHeight(60);
    root->addWidget(m_bottomStrip);
    auto *bottom = new QHBoxLayout(m_bottomStrip);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addStretch(1);
    const QColor gray(128, 128, 128);
    m_folderHintIcon = picture(m_bottomStrip, "Image3", QRect(11, 5, 16, 16), Artwork::HintIcon());
    m_folderHint = label(m_bottomStrip, "cxLabel1", tr("点击这里可以选取需要查询的记录文件"), 28, 5);
    setTextColor(m_folderHint, gray);
    m_folderEdit = MakeNamed<QLineEdit>(m_bottomStrip, "cxButtonEdit1");
    m_folderEdit->setGeometry(10, 27, 405, 23);
    m_folderEdit->setReadOnly(true);
    m_folderEdit->setFont(YaHeiFont(12));
    m_folderEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_folderButton = m_folderEdit->addAction(QIcon(Artwork::EllipsisGlyph()), QLineEdit::TrailingPosition);
    m_folderButton->setObjectName(QStringLiteral("cxButtonEdit1Button"));
    m_folderButton->setText(QStringLiteral("..."));
    m_rememberBox = MakeNamed<QCheckBox>(m_bottomStrip, "CheckBox2");
    m_rememberBox->setText(tr("记忆"));
    m_rememberBox->setGeometry(419, 29, 45, 19);
    m_rememberBox->setChecked(true);
    m_accountHintIcon = picture(m_bottomStrip, "Image4", QRect(476, 5, 16, 16), Artwork::HintIcon());
    m_accountHint = label(m_bottomStrip, "cxLabel2", tr("这里是用户码，多用户可以选择登录"), 494, 5);
    setTextColor(m_accountHint, gray);
    m_accountBox = MakeNamed<QComboBox>(m_bottomStrip, "ComboBox3");
    m_accountBox->setGeometry(476, 27, 267, 23);
    m_copyCodeLabel = MakeNamed<ClickableLabel>(m_bottomStrip, "cxLabel4");
    m_copyCodeLabel->setText(tr("复制"));
    {
        QFont link = TahomaFont(11);
        link.setUnderline(true);
        m_copyCodeLabel->setFont(link);
    }
    setTextColor(m_copyCodeLabel, Qt::blue);
    m_copyCodeLabel->move(715, 5);
    m_copyCodeLabel->adjustSize();
    m_copyCodeLabel->setCursor(Qt::PointingHandCursor);

    m_readPane = panel(m_bottomStrip, "Panel9");
    m_readPane->setFixedWidth(144);
    bottom->addWidget(m_readPane);
    m_readHintIcon = picture(m_readPane, "Image5", QRect(8, 5, 16, 16), Artwork::HintIcon());
    m_readHint = label(m_readPane, "cxLabel3", tr("一切从这里开始"), 30, 5);
    setTextColor(m_readHint, QColor(0, 128, 0));
    m_readButton = button(m_readPane, "BitBtn5", tr("读取该用户记录"), QRect(7, 27, 125, 23), Artwork::ReadGlyph());

    m_helpTimer = new QTimer(this);
    m_helpTimer->setObjectName(QStringLiteral("Timer1"));
    m_helpTimer->setInterval(500);
    m_helpTimer->setSingleShot(true);
}

void MainWindow::configureGridViews()
{
    const GridStyleRepository &s = m_gridStyles;
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;

    GridViewConfig messages;
    messages.noDataText = tr("当前无聊天数据");
    messages.contentEven = s.cxStyle4;
    messages.contentOdd = s.cxStyle4;
    messages.selection = s.cxStyle7;
    messages.inactive = s.cxStyle7;
    //                 caption                 cell                          header      width merged wrapped hidden style
    messages.columns = {
        GridViewColumn{tr("类型"), centred, centred, 65, true, false, false, s.cxStyle9},       // type0
        GridViewColumn{QString(), centred, centred, 56, true, false, false, s.cxStyle8},                    // des0
        GridViewColumn{tr("内容"), Qt::AlignLeft | Qt::AlignTop, leftMiddle, 343, false, true, false,
                   s.cxStyle9},                                                                         // mes0
        GridViewColumn{tr("发送时间"), centred, centred, 135, false, false, false, std::nullopt}, // time0
        GridViewColumn{QString(), centred, centred, 20, true, false, true, std::nullopt},                   // MesSvrID
    };
    // Only the content column and the direction column are coloured.
    messages.customDraw = [](const QModelIndex &cell, QColor &color) {
        if (cell.column() == MessageItem::Content || cell.column() == MessageItem::Direction)
            color = MessageDirectionColor(cell);
    };
    m_messageDelegate = ConfigureGridView(m_messageView, messages);

    GridViewConfig contacts;
    contacts.noDataText = tr("当前无好友数据");
    contacts.contentEven = s.cxStyle3;
    contacts.contentOdd = s.cxStyle4;
    contacts.selection = s.cxStyle1;
    contacts.inactive = s.cxStyle2;
    contacts.columns = {
        GridViewColumn{tr("好友名"), leftMiddle, centred, 154, false, false, false, s.cxStyle8},   // NickName0
        GridViewColumn{tr("最后聊天"), centred, centred, 133, false, false, false, std::nullopt},   // ltime0
    };
    m_contactDelegate = ConfigureGridView(m_contactView, contacts);
}

void MainWindow::connectHandlers()
{
    connect(m_folderButton, &QAction::triggered, this, &MainWindow::browseForFolder);
    connect(m_openFolderAction, &QAction::triggered, this, &MainWindow::chooseFolder);
    connect(m_helpAction, &QAction::triggered, this, &MainWindow::showHelp);
    connect(m_aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(m_searchAllAction, &QAction::triggered, this, &MainWindow::openSearchAll);
    connect(m_rememberBox, &QCheckBox::clicked, this, &MainWindow::storeRememberChoice);
    connect(m_copyCodeLabel, &ClickableLabel::clicked, this, &MainWindow::copyAccountCode);
    connect(m_readButton, &QPushButton::clicked, this, &MainWindow::readAccount);
    connect(m_refreshButton, &QPushButton::clicked, this, &MainWindow::refreshContacts);
    connect(m_searchButton, &QPushButton::clicked, this, &MainWindow::searchConversation);
    connect(m_exportButton, &QPushButton::clicked, this, &MainWindow::exportMessages);
    connect(m_messageView, &QTableView::doubleClicked, this, &MainWindow::openMessage);
    connect(m_messageView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_messageMenu->popup(m_messageView->viewport()->mapToGlobal(pos)); });
    connect(m_contextAction, &QAction::triggered, this, &MainWindow::showMessageInContext);
    connect(m_banner, &ClickableLabel::clicked, this, &MainWindow::openBannerLink);
    connect(m_helpTimer, &QTimer::timeout, this, &MainWindow::showHelpAtStart);
}

void MainWindow::showEvent(QShowEvent *event)
{
    if (!m_placed && isWindow()) {
        // Centred on the screen the first time it appears; later showings keep
        // wherever the user has put it.
        m_placed = true;
        if (QScreen *scr = screen()) {
            const QRect avail = scr->availableGeometry();
            const QPoint topLeft(avail.left() + qMax(0, (avail.width() - width()) / 2),
                                 avail.top() + qMax(0, (avail.height() - height()) / 2));
            move(topLeft);
        }
    }
    QWidget::showEvent(event);
    if (!event->spontaneous())
        RunHandler(this, [this] { startUp(); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Long work under way still uses the store or the backup's copies.
    if (m_longWork > 0)
        m_shutDownPending = true;
    else
        shutDown();
    QWidget::closeEvent(event);
}

void MainWindow::startUp()
{
    // 1. Update check.
    startUpdateCheck();
    // 2. Help, half a second after the window appears unless suppressed.
    if (!SettingsFile->read(Settings::HelpSuppressedAtStart))
        m_helpTimer->start();
    // 3. Remember.
    const bool remember = SettingsFile->read(Settings::RememberFolder);
    m_rememberBox->setChecked(remember);
    // 4. Restore the remembered export folder and its accounts.
    if (remember) {
        const QString path = SettingsFile->read(Settings::RememberedFolder);
        if (DirectoryExists(path) && !openFolder(path)) {
            // A backup that cannot be opened (or whose password is not given)
            // is shown without accounts.
            m_folderEdit->setText(path);
            m_accountBox->clear();
        }
    }
    // 5. The SQLite engine is linked into the program, so there is no engine
    //    library to place beside the executable.
}

bool MainWindow::selectFolder(const QString &title, QString &folder)
{
    folder.clear();
    // The dialog opens on m_browseStartDir; an empty or missing folder leaves its default.
    const QString chosen = FileDialogs().existingDirectory(this, title, m_browseStartDir);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

void MainWindow::browseForFolder()
{
    RunHandler(this, [this] {
        m_browseStartDir = m_folderEdit->text();
        QString chosen;
        if (!selectFolder(tr("请选择微信文件夹"), chosen))
            return;
        if (!openFolder(chosen))
            return;
        // Stored whatever "记忆" says: only the restore at start depends on it.
        SettingsFile->write(Settings::RememberedFolder, m_folderEdit->text());
    });
}

void MainWindow::chooseFolder()
{
    browseForFolder();
}

void MainWindow::storeRememberChoice()
{
    RunHandler(this, [this] {
        SettingsFile->write(Settings::RememberFolder, m_rememberBox->isChecked());
    });
}

void MainWindow::copyAccountCode()
{
    RunHandler(this, [this] {
        QApplication::clipboard()->setText(m_accountBox->currentText());
        ShowNotice(this, tr("用户码已经复制！"));
    });
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Enter in a control that does not use it presses the default button: the
    // search while it is enabled, the export otherwise.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_searchButton->isEnabled())
            m_searchButton->click();
        else if (m_exportButton->isEnabled())
            m_exportButton->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
