#pragma once

// Writing a grid view to a workbook or a web page, as the export button does:
// the save dialog with its two entries, the format by the entry chosen, and
// the view's visible columns in the order it shows them.

#include "core/export/rowsource.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QueryGridModel;
class QTableView;
class SqlInOrderReading;
class QWidget;

// The export's save dialog state: what the dialog shows next time.
struct SaveDialogSettings
{
    QString defaultExt = QStringLiteral(".xls");
    QString filter = QCoreApplication::translate("ExportDialog", "Excel文件 (*.xls)|*.xls|Html文件 (*.htm)|*.htm");
    int filterIndex = 1;
    QString fileName;
};

// A grid view as the export sees it: its visible columns in the order the
// view shows them, with the model's captions and display texts. Rows are
// read in order while it lives (SqlInOrderReading), so a long conversation
// streams from the store.
class ViewRowSource : public ExportRowSource
{
public:
    explicit ViewRowSource(const QTableView *view);
    ~ViewRowSource() override;

    int columnCount() const override { return int(m_columns.size()); }
    QString caption(int column) const override;
    int rowCount() const override;
    QString cell(int row, int column) const override;
    // The model's direction code of the row (GridRole::Direction), -1 without.
    int direction(int row) const override;
    // The exported position of a model column, or -1 when it is not written.
    int exportedColumn(int logical) const { return int(m_columns.indexOf(logical)); }

private:
    const QAbstractItemModel *m_model;
    const QueryGridModel *m_grid = nullptr;   // the model, when it is one
    QList<int> m_columns;
    std::unique_ptr<SqlInOrderReading> m_inOrder;
};

// The message grid's dialog adds a page with the pictures (entry 3) and an
// Excel 2007 workbook (entry 4) to the two entries every grid has.
QString MessageGridExportFilter();

// Writes a page with its media folder: fileName is the page, already named
// ".html"; false with errorText set when it fails.
using WebPageExport = std::function<bool(const QString &fileName, QString *errorText)>;

// Exports every row of the view. With no rows it warns "没有东西可以导出！";
// a cancelled dialog does nothing; a failed write shows the error. layoutFor
// tells which exported columns carry the message look. The entry chosen
// decides the format, whatever extension was typed: 2 a page, 3 a page with
// its pictures through writeWeb (when given), 4 an Excel 2007 workbook, any
// other an .xls workbook.
void ExportGridView(QWidget *owner, QTableView *view, SaveDialogSettings &dialog,
                    const std::function<ExportLayout(const ViewRowSource &source)> &layoutFor,
                    const WebPageExport &writeWeb = {});
