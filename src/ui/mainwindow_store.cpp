// Opening the account's store and building the contact list.
#include "ui/mainwindow.h"

#include "core/viewersession.h"
#include "core/contactlist.h"
#include "core/documentsfolder.h"
#include "core/messagecolumns.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "core/source/accountsource.h"
#include "core/storelayout.h"
#include "core/storeworker.h"
#include "ui/gridlabels.h"
#include "ui/gridroles.h"
#include "ui/handlerguard.h"
#include "ui/messagecontentcolumn.h"
#include "ui/querygridmodel.h"
#include "ui/seams.h"
#include "ui/busywindow.h"
#include "ui/longworkscope.h"
#include "ui/searchallwindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>

#include <optional>

namespace {

// Whether the viewer may write the store: the engine opened the file for
// writing, and its folder takes the journal a write creates beside it.
bool storeIsWritable(const SqlConnection &db, const QString &path)
{
    return !db.isReadOnly() && QFileInfo(QFileInfo(path).absolutePath()).isWritable();
}

// Keeps the view's current row and the query's current row the same: a click or
// a key moves the query, and a query that opens or moves moves the view.
void bindCurrentRow(QTableView *view, QueryGridModel *model)
{
    SqlQuery *query = model->query();
    const auto showRow = [view, model](int row) {
        if (row < 0 || row >= model->rowCount() || view->currentIndex().row() == row)
            return;
        view->selectionModel()->setCurrentIndex(model->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, query,
                     [query](const QModelIndex &current) {
                         if (current.isValid())
                             query->setCurrentRow(current.row());
                     });
    QObject::connect(query, &SqlQuery::currentRowChanged, view, showRow);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, [query, showRow] { showRow(query->currentRow()); });
}

// Tells, in one box, which files of a split store could not be read (or
// only in part); what they hold is missing from the lists, the rest is shown.
void reportUnreadableFiles(QWidget *parent, SplitStore &split, QList<StoreProblem> problems)
{
    problems += split.takeProblems();
    if (problems.isEmpty())
        return;
    QString text = QCoreApplication::translate("MainWindow", "以下文件无法读取，其中的记录没有显示：");
    for (const StoreProblem &p : problems)
        text += u'\r' + p.file + QStringLiteral("：") + p.reason;
    ShowErrorBox(parent, text);
}

} // namespace

void MainWindow::setupDataSources()
{
    // The store, the contact list and the conversation are the session's;
    // the window binds its grids to them.
    m_session = new ViewerSession(this);
    m_store = &m_session->store();
    m_conversationQuery = &m_session->conversation();
    m_contactQuery = &m_session->contactList();
    m_profileQuery = new SqlQuery(m_store, this);
    // Only the first row of the profile query is ever read.
    m_profileQuery->setFetchLimit(1);
    m_schemaQuery = new SqlQuery(m_store, this);

    QList<GridColumn> messageColumns;
    for (const MessageColumn &column : MessageColumns())
        messageColumns.append({column.field, QCoreApplication::translate("MessageColumns", column.caption.toUtf8().constData()),
                               column.merged});
    m_messageModel = new QueryGridModel(m_conversationQuery, messageColumns, this);
    m_messageModel->setFieldRole(GridRole::Direction, QStringLiteral("Des"));
    m_messageModel->setFieldRole(GridRole::Type, QStringLiteral("Type"));
    m_contactModel = new QueryGridModel(m_contactQuery,
                                        {{QStringLiteral("NickName0"), tr("好友名"), false},
                                         {QStringLiteral("ltime0"), tr("最后聊天"), false}},
                                        this);

    ShowMessageLabels(*m_messageModel);
    ShowContactTimes(*m_contactModel);
    m_messageView->setModel(m_messageModel);
    m_contactView->setModel(m_contactModel);
    bindCurrentRow(m_messageView, m_messageModel);
    bindCurrentRow(m_contactView, m_contactModel);
    setupConversation();

    m_contentColumn = new MessageContentColumn(m_messageModel, m_conversationQuery, m_store, [this] {
        return m_session->currentContact().userName;
    }, this);
    m_messageMenu->addAction(m_contentColumn->rawAction());
    connect(m_contentColumn->rawAction(), &QAction::triggered, this,
            [this](bool raw) { RunHandler(this, [&] { m_contentColumn->setShowRaw(raw); }); });
}

bool MainWindow::showsRawContent() const
{
    return m_contentColumn->showsRaw();
}

bool MainWindow::tableExists(const QString &tableName)
{
    return ::tableExists(*m_schemaQuery, tableName);
}

QString MainWindow::queryText(const QString &sql)
{
    return ::queryText(*m_schemaQuery, sql);
}

void MainWindow::readAccount()
{
    RunHandler(this, [this] {
        if (m_accountBox->count() == 0) {
            ShowWarning(this, tr("请选择正确的微信文件夹"));
            return;
        }
        // Windows due meanwhile open over the finished read; a close
        // meanwhile lets go of the store once the read has ended.
        const LongWorkScope scope(this);
        m_accountDir = MakeAccountDir(m_folderEdit->text(), m_accountBox->currentText());
        m_store->close();
        m_splitStore.reset();
        m_unavailableFiles.clear();
        // Reading another account lets go of the copies taken for the last one.
        if (m_source)
            m_source->releaseFiles();
        m_storeReadOnly = false;
        if (readsBackup()) {
            readBackupAccount();
            return;
        }
        const QString store = StorePath(m_accountDir);
        if (!FileExists(store)) {
            ShowWarning(this, tr("数据文件不存在！请重新导出！"));
            return;
        }
        const StoreFiles files = LocateStoreFiles(StoreFolder(m_accountDir));
        bool opened = false;
        // One busy window from the split store's assembly to the end of its
        // times pass.
        std::optional<BusyWindowGuard> assembling;
        if (files.isSplit()) {
            // Nothing of a current app's folder is written: the store opens
            // read-only and the times live in memory.
            assembling.emplace(this, g_busyWindow, tr("正在计算好友列表，请稍候..."));
            QString error;
            if (!openSplitStore(files, &error)) {
                assembling.reset();
                ShowErrorBox(this, tr("以下为错误信息，您可以发给作者") + u'\r' + error);
                return;
            }
            if (m_shutDownPending)
                return;
            opened = true;
        } else {
            // A store that may not be written is still shown: nothing needs to be
            // written to show it, only the cached times are then kept in memory.
            opened = m_store->open(store);
            if (opened && !storeIsWritable(*m_store, store)) {
                m_storeReadOnly = true;
                opened = m_store->open(store, SqlConnection::ReadOnly);
            }
        }
        if (!opened) {
            ShowErrorBox(this, tr("以下为错误信息，您可以发给作者") + u'\r' + m_store->errorText());
            return;
        }
        // What an open search window found belongs to the store read before.
        if (m_searchAllWindow)
            m_searchAllWindow->clearResults();
        loadContactList(false);
        m_searchButton->setEnabled(true);
        m_refreshButton->setEnabled(true);
        m_searchAllAction->setEnabled(true);
    });
}

bool MainWindow::openSplitStore(const StoreFiles &files, QString *error)
{
    // Merging the contacts and reading every file's tables takes a while on a
    // large account: it runs on a worker, on a connection of its own that
    // m_store takes over once the work has ended (its TEMP tables and views
    // belong to that connection).
    auto split = std::make_unique<SplitStore>();
    SqlConnection assembled;
    bool opened = false;
    runOnWorker([&] { opened = split->open(assembled, files, error); });
    if (!opened)
        return false;
    m_store->takeOver(assembled);
    m_splitStore = std::move(split);
    return true;
}

void MainWindow::refreshContacts()
{
    // After a failed read the button keeps its state while no store is open:
    // there is nothing to refresh, as in the empty contact list.
    if (!m_store->isOpen())
        return;
    RunHandler(this, [this] { loadContactList(true); });
}

void MainWindow::loadContactList(bool refresh)
{
    // A window due meanwhile opens over the finished list, not in the middle.
    const LongWorkScope scope(this);
    ContactListCallbacks callbacks;
    callbacks.runBusy = [this](const std::function<void()> &work) {
        BusyWindowGuard busy(this, g_busyWindow, tr("正在计算好友列表，请稍候..."));
        work();
    };
    // The conversations are read on a worker with a connection of its own,
    // the window served meanwhile; the few writes then go on m_store.
    callbacks.readNewestTimes = [this](const QList<ConversationTable> &tables) {
        std::vector<NewestTimeRead> read;
        StoreWorker worker;
        worker.start(workerStore(), [&read, &tables](SqlConnection &db, StoreWorker &self) {
            const int total = int(tables.size());
            read = ReadNewestTimes(db, tables, [&self, total](int done) {
                if (done % 256 == 0 || done == total)
                    self.reportProgress(done, total);
                return !self.stopRequested();
            });
        });
        waitForWorker(worker);
        if (worker.error())
            throw *worker.error();
        return read;
    };
    // Nothing is written to a backup's store or to one the user may not
    // write: the times live in memory. A split store keeps them in memory too.
    const ViewerSession::ContactTimes times = m_storeReadOnly || readsBackup() ? ViewerSession::ContactTimes::InMemory
                                                                               : ViewerSession::ContactTimes::Cached;
    ContactTimesReport report;
    {
        // The new list's first row becomes current as it opens; it is loaded
        // here, once, and any error goes to the read's own handling.
        const QScopedValueRollback<bool> quiet(m_followsHighlight, false);
        if (m_splitStore)
            m_session->loadSplitContactList(*m_splitStore, callbacks);
        else
            m_session->loadContactList(times, refresh, callbacks, &report);
    }
    loadConversation();
    if (m_splitStore)
        reportUnreadableFiles(this, *m_splitStore, std::exchange(m_unavailableFiles, {}));

    const QString store = m_store->database();
    if (m_storeReadOnly && !m_readOnlyHintShown.contains(store)) {
        m_readOnlyHintShown << store;
        ShowNotice(this, tr("该数据文件是只读的：好友列表的最后聊天时间只在本次读取时计算，没有保存到文件中。"));
    }
    if (!report.skipped.isEmpty())
        ShowErrorBox(this, skippedConversationsText(report));
}

QString MainWindow::skippedConversationsText(const ContactTimesReport &report) const
{
    const SkippedConversation &first = report.skipped.first();
    const QString shown = m_session->contactName(first.userName);
    const QString name = shown.isEmpty() ? first.userName : QStringLiteral("%1（%2）").arg(shown, first.userName);
    return tr("有 %1 个好友的聊天记录无法读取，已跳过：这些好友显示为“文件没有记录！”，排在列表最后。\r"
              "第一个是 %2：\r%3")
        .arg(report.skipped.size())
        .arg(name, first.error);
}

void MainWindow::readBackupAccount()
{
    const QString account = m_accountBox->currentText();
    const QString storeName = QStringLiteral("DB/MM.sqlite");
    if (!m_source->contains(account, storeName)) {
        ShowWarning(this, tr("数据文件不存在！请重新导出！"));
        return;
    }
    SourceError error;
    QString store;
    {
        // Taken out of the backup (and decrypted) on a worker.
        BusyWindowGuard busy(this, g_busyWindow, tr("正在从备份中读取数据，请稍候..."));
        runOnWorker([&] { store = m_source->localFile(account, storeName, &error); });
    }
    if (m_shutDownPending)
        return;
    if (store.isEmpty()) {
        ShowErrorBox(this, tr("备份中的数据文件缺失或已损坏") + u'\r' + error.detail);
        return;
    }
    // A current app's account keeps its conversations and contacts in more
    // files; those the backup cannot hand out are told about with the rest.
    QList<StoreProblem> unavailable;
    StoreFiles files;
    {
        BusyWindowGuard busy(this, g_busyWindow, tr("正在从备份中读取数据，请稍候..."));
        runOnWorker([&] { files = LocateStoreFiles(*m_source, account, store, &unavailable); });
    }
    if (m_shutDownPending)
        return;
    std::optional<BusyWindowGuard> assembling;
    if (files.isSplit() || !unavailable.isEmpty()) {
        assembling.emplace(this, g_busyWindow, tr("正在计算好友列表，请稍候..."));
        QString assemblyError;
        if (!openSplitStore(files, &assemblyError)) {
            assembling.reset();
            ShowErrorBox(this, tr("以下为错误信息，您可以发给作者") + u'\r' + assemblyError);
            return;
        }
        if (m_shutDownPending)
            return;
        m_unavailableFiles = unavailable;
    } else if (!m_store->open(store, SqlConnection::ReadOnly)) {
        ShowErrorBox(this, tr("以下为错误信息，您可以发给作者") + u'\r' + m_store->errorText());
        return;
    }
    m_readAccount = account;
    if (m_searchAllWindow)
        m_searchAllWindow->clearResults();
    loadContactList(false);
    m_searchButton->setEnabled(true);
    m_refreshButton->setEnabled(true);
    m_searchAllAction->setEnabled(true);
}

void MainWindow::shutDown()
{
    // The search window would keep the program running, and its search with it.
    if (m_searchAllWindow)
        m_searchAllWindow->close();
    m_store->close();
    // Decrypted copies go when the window closes, not only when the program ends.
    if (m_source)
        m_source->releaseFiles();
}
