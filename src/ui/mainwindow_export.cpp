// Writing the message grid to a workbook or a web page.
#include "core/export/exportfilename.h"
#include "core/export/htmlwriter.h"
#include "core/export/xlswriter.h"
#include "core/messagecolumns.h"
#include "ui/handlerguard.h"
#include "ui/seams.h"
#include "ui/mainwindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

namespace {

// The message view as the export sees it: its visible columns in the order the
// view shows them, with the model's captions and display texts.
class ViewRowSource : public ExportRowSource
{
public:
    explicit ViewRowSource(const QTableView *view) : m_model(view->model())
    {
        const QHeaderView *header = view->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (logical >= 0 && !view->isColumnHidden(logical))
                m_columns.append(logical);
        }
    }

    int columnCount() const override { return int(m_columns.size()); }
    QString caption(int column) const override
    {
        return m_model->headerData(m_columns.at(column), Qt::Horizontal, Qt::DisplayRole).toString();
    }
    int rowCount() const override { return m_model->rowCount(); }
    QString cell(int row, int column) const override
    {
        return m_model->data(m_model->index(row, m_columns.at(column)), Qt::DisplayRole).toString();
    }
    // The exported position of a model column, or -1 when it is not written.
    int exportedColumn(int logical) const { return int(m_columns.indexOf(logical)); }

private:
    const QAbstractItemModel *m_model;
    QList<int> m_columns;
};

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void MainWindow::exportMessages()
{
    RunHandler(this, [&] {
        QAbstractItemModel *model = m_messageView->model();
        // Every record is written, also those a lazy model has not loaded yet.
        while (model && model->canFetchMore(QModelIndex()))
            model->fetchMore(QModelIndex());
        if (!model || model->rowCount() == 0) {
            ShowWarning(this, QStringLiteral("没有东西可以导出！"));
            return;
        }

        SaveFileRequest request;
        request.filter = m_saveDialog.filter;
        request.filterIndex = m_saveDialog.filterIndex;
        request.defaultExt = m_saveDialog.defaultExt;
        request.fileName = m_saveDialog.fileName;
        request.overwritePrompt = true;
        if (!FileDialogs().saveFile(this, request))
            return;
        m_saveDialog.fileName = request.fileName;
        m_saveDialog.filterIndex = request.filterIndex;

        // The filter entry decides the format, whatever extension was typed.
        const bool html = request.filterIndex == 2;
        m_saveDialog.defaultExt = html ? QStringLiteral(".htm") : QStringLiteral(".xls");
        const QString target = ExportFileName(request.fileName, html ? QStringLiteral("html") : QStringLiteral("xls"));

        const ViewRowSource source(m_messageView);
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
        QString error;
        bool written;
        {
            WaitCursor busy;
            written = html ? WriteHtmlExport(target, source, layout, &error)
                           : WriteXlsExport(target, source, layout, &error);
        }
        if (!written)
            ShowApplicationError(this, error);
    });
}
