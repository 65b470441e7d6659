// Writing the message grid to a workbook or a web page.
#include "core/viewersession.h"
#include "core/accountfiles.h"
#include "core/export/queryrowsource.h"
#include "core/export/webwriter.h"
#include "core/documentsfolder.h"
#include "core/messagecolumns.h"
#include "core/source/accountsource.h"
#include "core/sqlite.h"
#include "ui/gridexport.h"
#include "ui/handlerguard.h"
#include "ui/mainwindow.h"
#include "ui/messagecontentcolumn.h"

#include <QAbstractItemModel>
#include <QTableView>

void MainWindow::exportMessages()
{
    RunHandler(this, [&] {
        const auto layoutFor = [](const ViewRowSource &source) {
            // The direction and content columns carry the grid's colours into
            // the file; the time column becomes date cells in workbooks.
            ExportLayout layout;
            layout.directionColumn = source.exportedColumn(MessageItem::Direction);
            layout.contentColumn = source.exportedColumn(MessageItem::Content);
            layout.timeColumn = source.exportedColumn(MessageItem::Time);
            // The grid colours a row by its direction also while that column
            // is hidden, and so does the file.
            layout.rowsHaveDirection = true;
            return layout;
        };
        // The page with the pictures: the messages the grid shows, in its
        // order, with their media from the account folder.
        const auto writeWeb = [this](const QString &fileName, QString *error) {
            const QString user = m_session->currentContact().userName;
            const QString name = m_session->currentContact().name;
            const MessageQueryWebSource messages(*m_conversationQuery, m_contentColumn->reader(), name,
                                                 m_contentColumn->showsRaw());
            const SqlInOrderReading inOrder(m_conversationQuery);
            // A backup's files are read through its source, a folder's directly.
            const AccountFileResolver files = readsBackup() ? m_source->fileResolver(m_readAccount)
                                                            : FolderFileResolver(m_accountDir);
            return WriteWebExport(fileName, messages, {name, user, Md5Lower(user), QString()}, files, error);
        };
        ExportGridView(this, m_messageView, m_saveDialog, layoutFor, writeWeb);
    });
}
