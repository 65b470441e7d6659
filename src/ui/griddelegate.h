#pragma once

#include "ui/gridstyle.h"

#include <QRect>
#include <QStyledItemDelegate>

// Draws the data cells of a grid view: the combined styles, the custom-draw
// hook, text cut with an ellipsis, and equal adjacent cells of merged columns
// as one block. A merged block is painted slice by slice, each row's cell
// drawing its own part of the block, so the cost stays with the visible cells
// however long a run is. The view's own grid is off; the delegate draws the
// lines, leaving out the ones inside a block. The selected row is cut out of
// its block and drawn as a cell of its own.
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    GridDelegate(const GridViewConfig &config, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The look of a cell after styles and the custom-draw hook. A slice of a
    // merged block takes its text look from the first row of the run, so that
    // the block's text reads the same in every slice.
    CellLook lookFor(const QModelIndex &index, bool selected, bool viewFocused, const QFont &viewFont) const;
    // The rectangle the cell's text is laid out in: the whole run for a merged
    // cell, the cell itself otherwise. `cellRect` is the cell's own rectangle.
    QRect textRectFor(const QModelIndex &index, const QRect &cellRect) const;
    // Whether the bottom grid line of the cell is drawn: not inside a merged block.
    bool closesRun(const QModelIndex &index) const;

    const GridViewConfig &config() const { return m_config; }
    static QColor gridLineColor() { return QColor(208, 215, 224); }

private:
    // Offset in the run and run length as drawn, or {0, 1} for a cell that is
    // not merged: the selected row stands out of its block.
    std::pair<int, int> runOf(const QModelIndex &index) const;
    // The run as the model gives it.
    std::pair<int, int> storedRunOf(const QModelIndex &index) const;
    // The selected row of the view this delegate draws, or -1.
    int selectedRow(const QModelIndex &index) const;
    CellLook lookInRun(const QModelIndex &index, std::pair<int, int> run, bool selected, bool viewFocused,
                       const QFont &viewFont) const;
    static QRect runRect(std::pair<int, int> run, const QRect &cellRect);

    GridViewConfig m_config;
};
