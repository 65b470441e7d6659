#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QModelIndex;

// One entry of a style repository: each style sets only some values, and the
// ones it leaves unset come from the next style down.
struct GridStyle
{
    std::optional<QColor> background;
    std::optional<QColor> textColor;
    std::optional<QFont> font;
};

// The styles of the main window's grid views.
struct GridStyleRepository
{
    GridStyle cxStyle1;   // selected contact, grid focused: slate blue, white text
    GridStyle cxStyle2;   // selected contact, grid not focused: grey blue, white text
    GridStyle cxStyle3;   // white rows
    GridStyle cxStyle4;   // light grey rows in the window's face
    GridStyle cxStyle7;   // selected message
    GridStyle cxStyle8;   // bold names and directions
    GridStyle cxStyle9;   // message type and content

    static GridStyleRepository standard();
};

// A column of a grid view as the view presents it; the model only supplies the values.
struct GridViewColumn
{
    QString caption;
    Qt::Alignment cellAlignment = Qt::AlignCenter;
    Qt::Alignment headerAlignment = Qt::AlignCenter;
    int width = 100;               // a proportion: the view fits the columns to its width
    bool merged = false;           // equal adjacent cells are drawn as one
    bool wrapped = false;          // memo cell: text wraps onto further lines
    bool hidden = false;
    std::optional<GridStyle> style;
};

// Hook run for every data cell before it is drawn; it may change the text colour.
using GridCustomDraw = std::function<void(const QModelIndex &cell, QColor &textColor)>;

// The text colour of a message by who sent it, from the row's direction code
// (GridRole::Direction): green for the account holder's own, maroon otherwise.
QColor MessageDirectionColor(const QModelIndex &cell);

struct GridViewConfig
{
    QList<GridViewColumn> columns;     // model columns beyond these are not shown
    GridStyle contentEven;         // rows 0, 2, 4, ...
    GridStyle contentOdd;
    GridStyle selection;           // the selected row while the grid has the focus
    GridStyle inactive;            // the selected row while it has not
    QString noDataText;
    int rowHeight = 28;
    int headerHeight = 25;
    GridCustomDraw customDraw;
};

// What one data cell is drawn with, after the styles are combined: the
// selection style wins over the column's style, which wins over the row style.
struct CellLook
{
    QColor background;
    QColor textColor;
    QFont font;
};

CellLook ResolveCellLook(const GridViewConfig &config, int row, int column, bool selected, bool viewFocused,
                         const QFont &viewFont);
