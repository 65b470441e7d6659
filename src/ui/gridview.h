#pragma once

#include "ui/gridstyle.h"

#include <QHeaderView>

class GridDelegate;
class QTableView;

// The column header of a grid view. It owns the view's column layout: captions
// and header alignments come from the view's columns rather than from the
// model, columns are fitted to the width by their proportions (there is never a
// horizontal scroll bar), and hidden columns stay hidden when the model is
// replaced or reset.
class GridHeader : public QHeaderView
{
    Q_OBJECT
public:
    GridHeader(const GridViewConfig &config, QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // The view's selection cuts its row out of a merged block, which changes
    // the block's other rows too: the whole view is repainted when it moves.
    void setSelectionModel(QItemSelectionModel *selectionModel) override;
    QSize sizeHint() const override;
    // Re-applies hidden columns, resize modes and the fitted widths.
    void applyColumns();
    // Widths of the given total width shared out by the visible columns' proportions.
    static QList<int> fittedWidths(const QList<GridViewColumn> &columns, int columnCount, int total);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitWidths();

    GridViewConfig m_config;
    QMetaObject::Connection m_reset;
    QMetaObject::Connection m_selection;
    bool m_fitting = false;
};

// Turns a plain table view into one of the window's grid views: read-only,
// whole-row single selection, fixed row and header heights, no sorting, moving
// or focus rectangle, the "no data" text while the model has no rows, and the
// delegate and header above. Any model set on the view later is served alike.
GridDelegate *ConfigureGridView(QTableView *view, const GridViewConfig &config);
