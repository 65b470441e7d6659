// The search over every conversation: its window, and the way from a hit to
// the message in its whole conversation.
#include "ui/mainwindow.h"

#include "core/viewersession.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "core/storelayout.h"
#include "ui/handlerguard.h"
#include "ui/querygridmodel.h"
#include "ui/searchallwindow.h"
#include "ui/seams.h"

#include <QTableView>

// Gives the search window what it needs and handles the hit it returns. searchAllSource packs a
// function that opens the store on a connection the caller supplies, plus each contact row's name
// and user name. openSearchAll makes the window once and hands it that function, so the source is
// built when the window asks for it. The window's hitChosen signal goes to showSearchHit, which
// brings this window forward, has the session jump to the message, then scrolls and focuses it.
SearchAllSource MainWindow::searchAllSource() const
{
    SearchAllSource source;
    // With no store or contact list open, the source stays empty: no open function and no
    // conversations.
    if (!m_store->isOpen() || !m_contactQuery->isOpen())
        return source;
    if (m_splitStore) {
        // The same files assembled again: every message file is searched.
        const StoreFiles files = m_splitStore->files();
        // The file list is captured by value, so the lambda can run later on whatever connection
        // it is given.
        source.openStore = [files](SqlConnection &db, QSet<QString> *tables, QString *error) {
            SplitStore split;
            if (!split.open(db, files, error))
                return false;
            *tables = split.tableNames();
            return true;
        };
    } else {
        // The store as this window opened it, but read-only: the search never
        // writes, and the window may write the cached times meanwhile.
        const QString path = m_store->database();
        source.openStore = [path](SqlConnection &db, QSet<QString> *tables, QString *error) {
            if (!db.open(path, SqlConnection::ReadOnly)) {
                *error = db.errorText();
                return false;
            }
            *tables = StoreTableNames(db);
            return true;
        };
    }
    const int name = m_contactQuery->fieldIndex(QStringLiteral("NickName0"));
    const int user = m_contactQuery->fieldIndex(QStringLiteral("UsrName"));
    source.conversations.reserve(m_contactQuery->recordCount());
    for (int row = 0; row < m_contactQuery->recordCount(); ++row)
        source.conversations.append({m_contactQuery->text(row, name), m_contactQuery->text(row, user)});
    return source;
}

void MainWindow::openSearchAll()
{
    if (!m_searchAllAction->isEnabled())
        return;
    if (!m_searchAllWindow) {
        // Created once and kept. Calling searchAllSource through the callback means each request
        // reflects the store read at that moment.
        m_searchAllWindow = new SearchAllWindow(this, [this] { return searchAllSource(); });
        connect(m_searchAllWindow, &SearchAllWindow::hitChosen, this, &MainWindow::showSearchHit);
    }
    m_searchAllWindow->show();
    m_searchAllWindow->raise();
    m_searchAllWindow->activateWindow();
}

void MainWindow::showSearchHit(const QString &userName, qint64 localId)
{
    RunHandler(this, [&] {
        if (!m_contactQuery->isOpen())
            return;
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        int row = -1;
        // The message row is only focused when the jump gave a row of 0 or more.
        if (!m_session->jumpToMessage(userName, localId, &row)) {
            ShowWarning(this, tr("该聊天已不在当前的好友列表中"));
            return;
        }
        m_contactView->scrollTo(m_contactModel->index(m_session->currentContact().row, 0),
                                QAbstractItemView::PositionAtCenter);
        showProfile();
        showMessageCount();
        if (row >= 0)
            focusMessageRow(row);
        m_messageView->setFocus();
    });
}
