/*
 * Exports a table view to a file. ExportGridView first loads every row and asks for a file name.
 * It then picks the format from the chosen dialog entry and passes a ViewRowSource to the matching
 * writer while a wait cursor shows. ViewRowSource maps export column positions to the view's
 * visible logical columns, in the order the view shows them. When the model is a QueryGridModel,
 * it reads cell text through that model directly. The caller's dialog state changes only when the
 * save dialog is accepted.
 */
#include "ui/gridexport.h"

#include "core/export/exportfilename.h"
#include "core/export/htmlwriter.h"
#include "core/export/xlswriter.h"
#include "core/export/xlsxwriter.h"
#include "core/sqlite.h"
#include "ui/gridroles.h"
#include "ui/querygridmodel.h"
#include "ui/seams.h"

#include <QCoreApplication>
#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

namespace {

// Sets the application-wide wait cursor for its lifetime and restores it on scope exit, also when
// a writer throws.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

ViewRowSource::ViewRowSource(const QTableView *view) : m_model(view->model())
{
    const QHeaderView *header = view->horizontalHeader();
    // Walks header sections in visual order, so columns the user dragged are exported where they
    // appear. For example, logical columns 0,1,2 shown as 2,0,1 with 0 hidden give m_columns
    // {2,1}.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !view->isColumnHidden(logical))
            m_columns.append(logical);
    }
    m_grid = qobject_cast<const QueryGridModel *>(m_model);
    // Kept for the life of the source, so rows are read in order while the writers run.
    if (m_grid)
        m_inOrder = std::make_unique<SqlInOrderReading>(m_grid->query());
}

ViewRowSource::~ViewRowSource() = default;

QString ViewRowSource::caption(int column) const
{
    return m_model->headerData(m_columns.at(column), Qt::Horizontal, Qt::DisplayRole).toString();
}

int ViewRowSource::rowCount() const
{
    return m_model->rowCount();
}

QString ViewRowSource::cell(int row, int column) const
{
    // The grid's own text, without an index and a QVariant per cell.
    if (m_grid)
        return m_grid->displayText(row, m_columns.at(column));
    return m_model->data(m_model->index(row, m_columns.at(column)), Qt::DisplayRole).toString();
}

int ViewRowSource::direction(int row) const
{
    // Taken from column 0 only, since the role is given in every column of a message row.
    const QVariant code = m_model->data(m_model->index(row, 0), GridRole::Direction);
    return code.isValid() ? code.toInt() : -1;
}

QString MessageGridExportFilter()
{
    return SaveDialogSettings().filter
           + QCoreApplication::translate("ExportDialog", "|网页和图片 (*.html)|*.html|Excel 2007文件 (*.xlsx)|*.xlsx");
}

void ExportGridView(QWidget *owner, QTableView *view, SaveDialogSettings &dialog,
                    const std::function<ExportLayout(const ViewRowSource &source)> &layoutFor,
                    const WebPageExport &writeWeb)
{
    QAbstractItemModel *model = view->model();
    // Every record is written, also those a lazy model has not loaded yet.
    while (model && model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    if (!model || model->rowCount() == 0) {
        ShowWarning(owner, QCoreApplication::translate("ExportDialog", "没有东西可以导出！"));
        return;
    }

    SaveFileRequest request;
    request.filter = dialog.filter;
    request.filterIndex = dialog.filterIndex;
    request.defaultExt = dialog.defaultExt;
    request.fileName = dialog.fileName;
    request.overwritePrompt = true;
    if (!FileDialogs().saveFile(owner, request))
        return;
    // Copied back only after acceptance, so the next dialog opens with the last name and entry
    // chosen.
    dialog.fileName = request.fileName;
    dialog.filterIndex = request.filterIndex;

    enum Format { Xls, Html, Web, Xlsx };
    // The entry decides, not the typed extension. Entry 3 without writeWeb falls to Xls, like any
    // entry other than 2, 3 or 4.
    const Format format = request.filterIndex == 2                ? Html
                          : request.filterIndex == 3 && writeWeb ? Web
                          : request.filterIndex == 4             ? Xlsx
                                                                 : Xls;
    // Both tables are indexed by the enum, so their order must match Xls, Html, Web, Xlsx.
    static const char *const extensions[] = {"xls", "html", "html", "xlsx"};
    static const char *const defaultExts[] = {".xls", ".htm", ".html", ".xlsx"};
    dialog.defaultExt = QLatin1String(defaultExts[format]);
    const QString target = ExportFileName(request.fileName, QLatin1String(extensions[format]));

    const ViewRowSource source(view);
    const ExportLayout layout = layoutFor ? layoutFor(source) : ExportLayout();
    QString error;
    bool written = false;
    {
        // Scoped so the cursor is restored before any error message appears.
        WaitCursor busy;
        switch (format) {
        case Html: written = WriteHtmlExport(target, source, layout, &error); break;
        case Web: written = writeWeb(target, &error); break;
        case Xlsx: written = WriteXlsxExport(target, source, layout, &error); break;
        case Xls: written = WriteXlsExport(target, source, layout, &error); break;
        }
    }
    if (!written)
        ShowApplicationError(owner, error);
}
