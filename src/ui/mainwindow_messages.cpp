// The message grid's detail windows and the jump from a search hit to its context.
#include "ui/mainwindow.h"

#include "core/viewersession.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "ui/handlerguard.h"
#include "ui/seams.h"
#include "ui/messagecontentcolumn.h"
#include "ui/querygridmodel.h"
#include "ui/textwindow.h"
#include "ui/picturewindow.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>

namespace {

// Message types whose grid content is the stored text itself.
bool showsContentColumn(qint64 type)
{
    return type == MessageType::Text || type == MessageType::Mail || type == MessageType::System;
}

} // namespace

void MainWindow::openMessage()
{
    RunHandler(this, [this] {
        const QModelIndex current = m_messageView->currentIndex();
        if (!current.isValid() || !m_conversationQuery->isOpen())
            return;
        // The double-clicked row is the record the windows show.
        if (m_conversationQuery->currentRow() != current.row())
            m_conversationQuery->setCurrentRow(current.row());

        bool ok = false;
        const qint64 type = m_conversationQuery->toInt64(m_conversationQuery->currentRow(), m_conversationQuery->fieldIndex(QStringLiteral("type")), &ok);
        const qint64 code = ok ? type : 0;

        if (showsContentColumn(code)) {
            // The content as the conversation query gives it, not the grid's
            // readable line: a group member's message keeps its sender's id.
            OpenTextWindow(this, m_conversationQuery->textByName(QStringLiteral("mes0")));
        } else if (code == MessageType::Picture) {
            if (g_pictureWindow) {
                OpenPictureWindow(this, QString());
                return;
            }
            const QString localId = m_conversationQuery->textByName(QStringLiteral("MesLocalID"));
            const QString picture = accountFile(
                PictureRelativePath(m_session->currentContact().userHash, localId));
            const QString copyFolder = workingCopyFolder();
            QString copy;
            if (!picture.isEmpty() && !copyFolder.isEmpty()) {
                copy = PictureCopyPath(localId, copyFolder);
                QFile::remove(copy);
                QFile::copy(picture, copy);
            }
            OpenPictureWindow(this, copy);
        } else {
            // An app message: its readable form, and below it the stored text.
            const QString readable = m_contentColumn->textWindowText(m_conversationQuery->currentRow());
            OpenTextWindow(this, readable.isNull() ? m_conversationQuery->textByName(QStringLiteral("message"))
                                                   : readable);
        }
    });
}

void MainWindow::showMessageInContext()
{
    RunHandler(this, [this] {
        int row = -1;
        if (!m_session->jumpToContext(&row)) {
            ShowWarning(this, tr("当前没有记录或者已经在上下文中"));
            return;
        }
        showProfile();
        showMessageCount();
        if (row >= 0)
            focusMessageRow(row);
    });
}

void MainWindow::focusMessageRow(int row)
{
    const QModelIndex index = m_messageModel->index(row, 0);
    m_messageView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_conversationQuery->setCurrentRow(row);
    m_messageView->scrollTo(index, QAbstractItemView::PositionAtCenter);
}
