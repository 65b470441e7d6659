#pragma once

#include <QString>
#include <QStringList>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "core/conversationfilter.h"
#include "core/storelayout.h"
#include "ui/gridexport.h"
#include "ui/gridstyle.h"

class AccountSource;
class ClickableLabel;
class MessageContentColumn;
struct SourceError;
struct ConversationStatement;
struct KeyedRowsSpec;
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
class SplitStore;
class SearchAllWindow;
struct SearchAllSource;
class SqlConnection;
struct ContactTimesReport;
class SqlQuery;
class ViewerSession;

// The main window: the whole working surface of the viewer.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The smallest size at which no control overlaps another or is cut.
    QSize smallestFittingSize() const;

    // Start-up and shutdown.
    void startUp();
    void shutDown();

public slots:
    // Folder chooser, remember box, copy link.
    void browseForFolder();
    void chooseFolder();
    void storeRememberChoice();
    void copyAccountCode();
    // Opening a store and building the contact list.
    void readAccount();
    void refreshContacts();
    // Conversation and search.
    void searchConversation();
    void showCurrentContact();
    void showCurrentContactAfterKey();
    // The contact view's highlight moved: its contact is loaded, once the key
    // or mouse button that moves it is released.
    void followContactHighlight(const QModelIndex &current);
    // Message grid: detail windows and the context jump.
    void openMessage();
    void showMessageInContext();
    // Export of the grid.
    void exportMessages();
    // Banner.
    void openBannerLink();
    // Help and about.
    void showHelpAtStart();
    void showHelp();
    void showAbout();
    // The search over every conversation, and the way from one of its hits to
    // the message in its whole conversation.
    void openSearchAll();
    void showSearchHit(const QString &userName, qint64 localId);

public:
    // What tests and the benchmark runner read of the window's state.
    QueryGridModel *messageModel() const { return m_messageModel; }
    // Whether the message grid shows the content as stored ("显示原始内容").
    bool showsRawContent() const;
    QueryGridModel *contactModel() const { return m_contactModel; }
    SqlQuery *conversationQuery() const { return m_conversationQuery; }
    SqlQuery *contactQuery() const { return m_contactQuery; }
    SqlQuery *profileQuery() const { return m_profileQuery; }
    SqlConnection *store() const { return m_store; }
    bool showsSearchResult() const;
    ViewerSession *session() const { return m_session; }
    const QString &accountDir() const { return m_accountDir; }
    const QString &browseStartDir() const { return m_browseStartDir; }
    SaveDialogSettings &saveDialogSettings() { return m_saveDialog; }
    const GridStyleRepository &gridStyles() const { return m_gridStyles; }
    GridDelegate *messageDelegate() const { return m_messageDelegate; }
    GridDelegate *contactDelegate() const { return m_contactDelegate; }
    // What "Quit=yes" in the update description does after the notice: by
    // default it ends the event loop (the close event does not run). Tests
    // replace it.
    void setQuitHandler(std::function<void()> quit) { m_requestQuit = std::move(quit); }

    // The folder dialog, opened on m_browseStartDir; false when the user cancelled.
    bool selectFolder(const QString &title, QString &folder);

    // Update check and banner.
    // The update check's hand-over, on this thread while the worker waits:
    // reads the description file descriptionFile, sets up the banner, announces a newer
    // version, and always ends with UpdateStatus "UPSUC" and the file deleted.
    void applyUpdateInfo(QString descriptionFile);
    // Shows the picture file pictureFile in the banner strip; throws AppError when the
    // picture cannot be loaded.
    void showBanner(QString pictureFile);
    // The banner strip's height for the AdHeight asked for: the same, but
    // never more than the left column can give without growing the window.
    int bannerStripHeight(int wanted);

    // The message grid's row of the first message with this server identifier, or -1.
    int messageRowOfServerId(qint64 mesSvrId) const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildLayout();
    void setupDataSources();
    // Columns, styles and delegates of both grid views; after setupDataSources().
    void configureGridViews();
    // The profile and conversation follow the contact view's highlight.
    void setupConversation();
    void connectHandlers();
    // The update check's start (first step of startUp).
    void startUpdateCheck();
    // Makes the row current in the message grid and in m_conversationQuery, centred in view.
    void focusMessageRow(int row);

    // The selected account folder, ending in "/"; empty until the first read.
    QString m_accountDir;
    // Where the accounts come from: the export folder or backup the folder
    // chooser opened (its decrypted copies live and go with it), and the
    // account read from it.
    std::unique_ptr<AccountSource> m_source;
    QString m_readAccount;
    // Opens the folder, an export folder or a backup (asking for an encrypted
    // backup's password), and lists its accounts. False, with everything as it
    // was, when it cannot be read or the user cancels.
    bool openFolder(const QString &folder);
    // Derives an encrypted backup's keys behind the busy window; wipes the password.
    bool unlockSource(AccountSource &source, QByteArray &password, SourceError *error);
    // The folder shown is the backup the chooser opened.
    bool readsBackup() const;
    // Opens the account's store from the backup, read-only.
    void readBackupAccount();
    // The account's file at a relative path ("Usr/<hash>.pic_usr") as a local
    // file to read, or an empty text when there is none.
    QString accountFile(const QString &relativePath);
    // Where working copies of pictures go; empty when none may be made.
    QString workingCopyFolder();
    // The folder preselected when the folder dialog opens.
    QString m_browseStartDir;
    SaveDialogSettings m_saveDialog;

    // Menu bar.
    QAction *m_openFolderAction = nullptr;
    QAction *m_helpAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_searchAllAction = nullptr;
    QFrame *m_menuLine = nullptr;

    // Left column.
    QWidget *m_leftColumn = nullptr;
    QWidget *m_contactPane = nullptr;
    QWidget *m_profilePane = nullptr;
    QFrame *m_avatarFrame = nullptr;
    QLabel *m_defaultAvatar = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_accountIdLabel = nullptr;
    QLabel *m_regionLabel = nullptr;
    QPlainTextEdit *m_signatureBox = nullptr;
    QLabel *m_maleIcon = nullptr;
    QLabel *m_femaleIcon = nullptr;
    QWidget *m_contactGrid = nullptr;
    QTableView *m_contactView = nullptr;
    // Watches the input in m_contactView; deleted with the window's own
    // destructor, before the widgets' teardown sends it events it would hand
    // to a window that is no longer one.
    QObject *m_contactInputFilter = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QWidget *m_bannerStrip = nullptr;
    ClickableLabel *m_banner = nullptr;

    // Right area.
    QWidget *m_rightArea = nullptr;
    QWidget *m_searchStrip = nullptr;
    QComboBox *m_directionBox = nullptr;
    QComboBox *m_typeBox = nullptr;
    QLineEdit *m_keywordEdit = nullptr;
    QCheckBox *m_reverseBox = nullptr;
    QPushButton *m_searchButton = nullptr;
    QLabel *m_countLabel = nullptr;
    QWidget *m_exportPane = nullptr;
    QPushButton *m_exportButton = nullptr;
    QWidget *m_messageGrid = nullptr;
    QTableView *m_messageView = nullptr;
    QMenu *m_messageMenu = nullptr;
    QAction *m_contextAction = nullptr;
    // The message grid's content column, readable or as stored; its item is
    // the menu's second.
    MessageContentColumn *m_contentColumn = nullptr;

    // Bottom strip.
    QWidget *m_bottomStrip = nullptr;
    QLabel *m_folderHintIcon = nullptr;
    QLabel *m_folderHint = nullptr;
    QLineEdit *m_folderEdit = nullptr;
    QAction *m_folderButton = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QLabel *m_accountHintIcon = nullptr;
    QLabel *m_accountHint = nullptr;
    QComboBox *m_accountBox = nullptr;
    ClickableLabel *m_copyCodeLabel = nullptr;
    QWidget *m_readPane = nullptr;
    QLabel *m_readHintIcon = nullptr;
    QLabel *m_readHint = nullptr;
    QPushButton *m_readButton = nullptr;

    QTimer *m_helpTimer = nullptr;

    // Grid views and the folder dialog.
    // The styles of both grid views.
    GridStyleRepository m_gridStyles = GridStyleRepository::standard();
    // The delegates drawing the message view (1) and the contact view (2).
    GridDelegate *m_messageDelegate = nullptr;
    GridDelegate *m_contactDelegate = nullptr;

    // Ends the event loop by default; see setQuitHandler().
    std::function<void()> m_requestQuit;

    // The viewer's headless core: the store, the contact list, the current
    // contact and its conversation. The members below point into it.
    ViewerSession *m_session = nullptr;
    // Store access: the connection, its queries and the two data sources.
    SqlConnection *m_store = nullptr;
    SqlQuery *m_conversationQuery = nullptr;   // the conversation of the current contact
    SqlQuery *m_contactQuery = nullptr;   // the contact list; its current row is the current contact
    SqlQuery *m_profileQuery = nullptr;   // the profile of the current contact
    SqlQuery *m_schemaQuery = nullptr;     // scratch: schema look-ups and the column addition
    QueryGridModel *m_messageModel = nullptr;   // m_conversationQuery in m_messageView
    QueryGridModel *m_contactModel = nullptr;   // m_contactQuery in m_contactView
    // The files behind m_store when the account uses the split layout
    // (message_<n>.sqlite, WCDB_Contact.sqlite); null for MM.sqlite alone.
    std::unique_ptr<SplitStore> m_splitStore;
    // Assembles the split store's files on a worker and hands the connection
    // to m_store; false, with the engine's text in error, when it cannot.
    bool openSplitStore(const StoreFiles &files, QString *error);
    // Files of the split store the backup could not hand out, told about
    // with those that could not be read when the contact list first shows.
    QList<StoreProblem> m_unavailableFiles;
    // Builds the contact list, recomputing the times on a refresh.
    void loadContactList(bool refresh);
    // The store may not be written: it is open read-only and its times are
    // computed in memory, never cached in it.
    bool m_storeReadOnly = false;
    // Read-only stores whose hint was shown in this run, by path.
    QStringList m_readOnlyHintShown;
    // The box text naming the conversations a pass could not read.
    QString skippedConversationsText(const ContactTimesReport &report) const;
    bool tableExists(const QString &tableName);
    QString queryText(const QString &sql);

    // Conversation, search and contact profile.
    // Loads the current contact's profile and whole conversation.
    void loadConversation();
    // Shows the message count of the conversation shown.
    void showMessageCount();
    // Lets the whole conversation of the contact with this user hash start
    // quickly, its key pass on a worker.
    void startQuickly(KeyedRowsSpec &keyed, const QString &userHash) const;
    // Fills the profile area for the current contact.
    void showProfile();

    // Input in the contact view: a key or mouse button held down there moves
    // the highlight through rows that are loaded only when it is released.
    enum ContactInput { NoContactInput = 0, KeyInput = 1, MouseInput = 2 };
    void beginContactInput(ContactInput kind);
    // `reload`: the input asks for the current contact again even if the
    // highlight did not move (a key released, a click on the current row).
    void endContactInput(ContactInput kind, bool reload);
    int m_contactInputHeld = NoContactInput;
    bool m_contactLoadPending = false;
    // Off while the contact list itself is rebuilt, which loads its first contact.
    bool m_followsHighlight = true;

    // The search over every conversation: at most one window, made on demand.
    QPointer<SearchAllWindow> m_searchAllWindow;
    // The store and conversations a search over every conversation reads.
    SearchAllSource searchAllSource() const;

    // Long work on a worker thread: while it runs the window's queue is
    // served (the busy window animates, nothing takes user input) and
    // windows that would open by themselves wait until it has ended.
    // Waits for the worker's run; a quit that ends the wait early stops it.
    void waitForWorker(StoreWorker &worker);
    // Runs work on a worker and waits for it the same way; raises what the
    // work raised. What work touches is the worker's alone meanwhile.
    void runOnWorker(const std::function<void()> &work);
    // Runs what opens a window now, or once the long work has ended.
    void whenNoLongWork(std::function<void()> open);
    void beginLongWork();
    void endLongWork();
    void openDeferredWindows();
    // The files a worker's connection opens to read what m_store reads.
    WorkerStore workerStore() const;
    int m_longWork = 0;
    // The window was closed during long work: the store and the backup's
    // copies it uses go once it has ended.
    bool m_shutDownPending = false;
    QList<std::function<void()>> m_deferredWindows;
    friend class LongWorkScope;

    bool m_placed = false;   // centred on the screen at the first show
};

// The one main window of the process.
extern MainWindow *g_mainWindow;
