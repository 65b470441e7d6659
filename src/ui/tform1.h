#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "ui/gridstyle.h"

class ClickableLabel;
struct ConversationStatement;
class GridDelegate;
class QModelIndex;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;
class QueryGridModel;
class SqlConnection;
class SqlQuery;

// The export's save dialog state: what the dialog shows next time.
struct SaveDialogSettings
{
    QString defaultExt = QStringLiteral(".xls");
    QString filter = QStringLiteral("Excel文件 (*.xls)|*.xls|Html文件 (*.htm)|*.htm");
    int filterIndex = 1;
    QString fileName;
};

// The main window: the whole working surface of the viewer.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Start-up and shutdown.
    void FormShow();
    void FormClose();

public slots:
    // Folder chooser, remember box, copy link.
    void cxButtonEdit1PropertiesButtonClick();
    void dxBarButton18Click();
    void CheckBox2Click();
    void cxLabel4Click();
    // Opening a store and building the contact list.
    void BitBtn5Click();
    void cxButton2Click();
    // Conversation and search.
    void BitBtn6Click();
    void cxGridDBTableView2CellClick();
    void cxGridDBTableView2KeyUp();
    // Message grid: detail windows and the context jump.
    void cxGridDBTableView1CellDblClick();
    void N1Click();
    // Export of the grid.
    void cxButton1Click();
    // Banner.
    void Image6Click();
    // Help and about.
    void Timer1Timer();
    void dxBarButton19Click();
    void dxBarButton20Click();

public:
    // The selected account folder, ending in "/"; empty until the first read.
    QString AccountDir;
    // The folder preselected when the folder dialog opens.
    QString BrowseStartDir;
    SaveDialogSettings SaveDialog1;

    // Menu bar.
    QMenuBar *dxBarManager1Bar1 = nullptr;
    QAction *dxBarButton18 = nullptr;
    QAction *dxBarButton19 = nullptr;
    QAction *dxBarButton20 = nullptr;
    QFrame *Panel6 = nullptr;

    // Left column.
    QWidget *Panel8 = nullptr;
    QWidget *Panel3 = nullptr;
    QWidget *Panel4 = nullptr;
    QFrame *Shape1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *cxMemo1 = nullptr;
    QLabel *Image01 = nullptr;
    QLabel *Image02 = nullptr;
    QWidget *cxGrid1 = nullptr;
    QTableView *cxGridDBTableView2 = nullptr;
    QPushButton *cxButton2 = nullptr;
    QWidget *Panelimg = nullptr;
    ClickableLabel *Image6 = nullptr;

    // Right area.
    QWidget *Panel2 = nullptr;
    QWidget *Panel1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QLabel *Label1 = nullptr;
    QWidget *Panel7 = nullptr;
    QPushButton *cxButton1 = nullptr;
    QWidget *cxGrid2 = nullptr;
    QTableView *cxGridDBTableView1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr;

    // Bottom strip.
    QWidget *Panel5 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *cxLabel1 = nullptr;
    QLineEdit *cxButtonEdit1 = nullptr;
    QAction *cxButtonEdit1Button = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QLabel *Image4 = nullptr;
    QLabel *cxLabel2 = nullptr;
    QComboBox *ComboBox3 = nullptr;
    ClickableLabel *cxLabel4 = nullptr;
    QWidget *Panel9 = nullptr;
    QLabel *Image5 = nullptr;
    QLabel *cxLabel3 = nullptr;
    QPushButton *BitBtn5 = nullptr;

    QTimer *Timer1 = nullptr;

    // Grid views and the folder dialog.
    // The styles of both grid views.
    GridStyleRepository cxStyleRepository1 = GridStyleRepository::standard();
    // The delegates drawing the message view (1) and the contact view (2).
    GridDelegate *cxGridDBTableView1Delegate = nullptr;
    GridDelegate *cxGridDBTableView2Delegate = nullptr;
    // Drawing hook of the message view: the direction and content texts of a
    // row are green for the user's own messages and maroon for all others.
    void cxGridDBTableView1CustomDrawCell(const QModelIndex &cell, const QString &caption, QColor &textColor) const;
    // The folder dialog, opened on BrowseStartDir; false when the user cancelled.
    bool SelectFolder(const QString &title, QString &folder);

    // Update check and banner.
    // The update check's hand-over, on this thread while the worker waits:
    // reads the description file UpFile, sets up the banner, announces a newer
    // version, and always ends with UpdateStatus "UPSUC" and the file deleted.
    void ShowUpDate(QString UpFile);
    // Shows the picture file UpAD in the banner strip; throws AppError when the
    // picture cannot be loaded.
    void ShowUpAD(QString UpAD);
    // The banner strip's height for the AdHeight asked for: the same, but
    // never more than the left column can give without growing the window.
    int BannerStripHeight(int wanted);
    // What "Quit=yes" in the update description does after the notice: by
    // default it ends the event loop (the close event does not run). Tests
    // replace it.
    std::function<void()> RequestQuit;

    // Store access: the connection, its queries and the two data sources.
    SqlConnection *UniC1 = nullptr;
    SqlQuery *UniQ1 = nullptr;   // the conversation of the current contact
    SqlQuery *UniQ2 = nullptr;   // the contact list; its current row is the current contact
    SqlQuery *UniQ3 = nullptr;   // the profile of the current contact
    SqlQuery *JQ1 = nullptr;     // scratch: schema look-ups and the column addition
    SqlQuery *JQ2 = nullptr;     // the user names whose last chat times are recomputed
    QueryGridModel *DS1 = nullptr;   // UniQ1 in cxGridDBTableView1
    QueryGridModel *DS2 = nullptr;   // UniQ2 in cxGridDBTableView2
    // Builds the contact list; C is true for a refresh.
    void LoadWXlist(bool C);
    bool existstable(const QString &tablename);
    QString QDBstr(const QString &str);

    // Conversation, search and contact profile.
    // True while the message grid shows a filtered search result.
    bool FilterActive = false;
    // Loads the current contact's profile and whole conversation.
    void serh0();
    // Loads the filtered conversation of the contact whose user hash is tb.
    void serh(const QString &strs, const QString &strs1, const QString &ords, const QString &tb);
    // Fills the profile area for the current contact.
    void rpic();
    // The message grid's row of the first message with this server identifier, or -1.
    int MessageRowOfMesSvrID(qint64 mesSvrId) const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildLayout();
    void setupDataSources();
    // Columns, styles and delegates of both grid views; after setupDataSources().
    void configureGridViews();
    // Reloads on every key released in the contact view.
    void setupConversation();
    void connectHandlers();
    // The update check's start (first step of FormShow).
    void StartUpdateCheck();
    // Runs a conversation statement on UniQ1 and shows its count (0 when it fails).
    void openConversation(const ConversationStatement &st);
    // Makes the row current in the message grid and in UniQ1, centred in view.
    void focusMessageRow(int row);

    bool m_placed = false;   // centred on the screen at the first show
    // The whole conversation a search replaced. serh0 shows it again instead
    // of reading it anew when it asks for the same statement and the store has
    // not changed, so going back from a hit (the context jump) or clicking
    // the same contact costs no reload. Empty otherwise.
    SqlQuery *m_conversationAside = nullptr;
    bool m_showsWholeConversation = false;   // UniQ1 holds what serh0 loaded
};

// The one main window of the process.
extern TForm1 *Form1;
