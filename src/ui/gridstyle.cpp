/*
 * Builds the stock style set and works out how one grid cell is drawn by stacking styles.
 * standard() sets only some fields of each style and leaves the rest unset, so lower layers show
 * through. ResolveCellLook starts from white, black and the view's font, then applies the row
 * style, the column's style and the selection style in that order, each set field overwriting the
 * one before. MessageDirectionColor picks a text colour from a row's direction value.
 */
#include "ui/gridstyle.h"

#include "core/messagestore.h"
#include "ui/gridroles.h"
#include "ui/uifonts.h"

#include <QModelIndex>

GridStyleRepository GridStyleRepository::standard()
{
    GridStyleRepository r;
    r.cxStyle1.background = QColor(83, 109, 165);
    r.cxStyle1.textColor = QColor(Qt::white);
    r.cxStyle2.background = QColor(144, 148, 160);
    r.cxStyle2.textColor = QColor(Qt::white);
    r.cxStyle3.background = QColor(Qt::white);
    r.cxStyle4.background = QColor(245, 245, 245);
    r.cxStyle4.font = TahomaFont(11);
    r.cxStyle7.background = QColor(231, 231, 231);
    r.cxStyle8.textColor = QColor(83, 87, 98);
    r.cxStyle8.font = YaHeiFont(14, true);
    r.cxStyle9.font = YaHeiFont(14);
    return r;
}

CellLook ResolveCellLook(const GridViewConfig &config, int row, int column, bool selected, bool viewFocused,
                         const QFont &viewFont)
{
    // Lowest first: each later style overrides what it sets.
    QList<const GridStyle *> stack;
    // Row parity picks the base: row 3 gets contentOdd and row 4 gets contentEven.
    stack << (row % 2 == 0 ? &config.contentEven : &config.contentOdd);
    // A negative or out-of-range column, such as -1, gets no column style instead of indexing past
    // the list.
    if (column >= 0 && column < config.columns.size() && config.columns[column].style)
        stack << &*config.columns[column].style;
    if (selected)
        stack << (viewFocused ? &config.selection : &config.inactive);

    // These defaults last only where no style in the stack sets the field.
    CellLook look{QColor(Qt::white), QColor(Qt::black), viewFont};
    for (const GridStyle *s : stack) {
        if (s->background)
            look.background = *s->background;
        if (s->textColor)
            look.textColor = *s->textColor;
        if (s->font)
            look.font = *s->font;
    }
    return look;
}

QColor MessageDirectionColor(const QModelIndex &cell)
{
    const QVariant direction = cell.data(GridRole::Direction);
    // A missing direction value counts as not sent, so that row gets maroon.
    return direction.isValid() && direction.toLongLong() == Direction::Sent ? QColor(0, 128, 0) : QColor(128, 0, 0);
}
