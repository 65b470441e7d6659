// Writing the message grid to a workbook or a web page.
#include "core/messagecolumns.h"
#include "ui/gridexport.h"
#include "ui/handlerguard.h"
#include "ui/mainwindow.h"

#include <QAbstractItemModel>
#include <QTableView>

void MainWindow::exportMessages()
{
    RunHandler(this, [&] {
        QAbstractItemModel *model = m_messageView->model();
        ExportGridView(this, m_messageView, m_saveDialog, [model](const ViewRowSource &source) {
            // The direction and content columns carry the grid's colours into the file.
            ExportLayout layout;
            layout.directionColumn = source.exportedColumn(MessageItem::Direction);
            layout.contentColumn = source.exportedColumn(MessageItem::Content);
            if (layout.directionColumn < 0 && model->columnCount() > MessageItem::Direction) {
                // The grid colours a row by its direction also while that column
                // is hidden, and so does the file.
                layout.ownRow = [model](int row) {
                    return model->index(row, MessageItem::Direction).data().toString() == QStringLiteral("我");
                };
            }
            return layout;
        });
    });
}
