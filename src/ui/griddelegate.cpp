#include "ui/griddelegate.h"

#include "core/textcut.h"
#include "ui/gridroles.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QItemSelectionModel>
#include <algorithm>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr int kPadX = 3;
constexpr int kPadY = 2;

// The start of a text that is all a cell of this many lines of this width can
// show: no character is narrower than a pixel, so nothing after it could fit.
// Laying out a message of megabytes on every paint would stall the window for
// seconds; the part cut off ends in the ellipsis anyway. `cut` says whether
// anything was left out.
QString visiblePart(const QString &text, int width, int lines, bool *cut)
{
    const qsizetype room = qsizetype(qMax(1, width) + 1) * qMax(1, lines);
    *cut = text.size() > room;
    if (!*cut)
        return text;
    return LeftWholeCharacters(text, room);
}

// Lines of a memo cell: wrapped to the width, as many as fit whole (at least
// one); when text remains, the last line shown ends in an ellipsis.
void drawWrapped(QPainter *p, const QRect &r, const QString &raw, const QFont &font, Qt::Alignment align)
{
    const QFontMetricsF fm(font);
    const qreal lineHeight = fm.height();
    const int maxLines = qMax(1, int((r.height()) / lineHeight));
    bool cut = false;
    QString text = visiblePart(raw, r.width(), maxLines, &cut);
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    qreal y = 0;
    bool more = cut;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (lines.size() == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(r.width());
        line.setPosition(QPointF(0, y));
        y += lineHeight;
        lines << line;
    }
    layout.endLayout();
    qreal top = r.top();
    if (align & Qt::AlignVCenter)
        top = r.top() + (r.height() - y) / 2;
    else if (align & Qt::AlignBottom)
        top = r.bottom() + 1 - y;
    for (int i = 0; i < lines.size(); ++i) {
        const QTextLine &line = lines[i];
        if (i == lines.size() - 1 && more) {
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            if (cut)
                rest += QChar(0x2026);   // what was left out still shows as left out
            const QString elided = fm.elidedText(rest, Qt::ElideRight, r.width());
            p->drawText(QRectF(r.left(), top + line.y(), r.width(), lineHeight),
                        int(align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, elided);
        } else {
            qreal x = r.left();
            if (align & Qt::AlignHCenter)
                x += (r.width() - line.naturalTextWidth()) / 2;
            else if (align & Qt::AlignRight)
                x += r.width() - line.naturalTextWidth();
            line.draw(p, QPointF(x - line.x(), top));
        }
    }
}

// A line with one part marked (a keyword's hit): that part bold on a light
// yellow ground, the rest as the cell draws it. Left-aligned, vertically centred.
void drawMarked(QPainter *p, const QRect &area, const QString &line, const CellLook &look, QPoint mark)
{
    const int start = qBound(0, mark.x(), int(line.size()));
    const int length = qBound(0, mark.y(), int(line.size()) - start);
    QTextLayout layout(line, look.font);
    QTextCharFormat marked;
    marked.setFontWeight(QFont::Bold);
    marked.setBackground(QColor(255, 236, 139));
    marked.setForeground(look.textColor);
    layout.setFormats({QTextLayout::FormatRange{start, length, marked}});
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (!textLine.isValid()) {
        layout.endLayout();
        return;
    }
    textLine.setLineWidth(area.width());
    layout.endLayout();
    const qreal top = area.top() + (area.height() - textLine.height()) / 2;
    p->setPen(look.textColor);
    layout.draw(p, QPointF(area.left(), top));
}

} // namespace

GridDelegate::GridDelegate(const GridViewConfig &config, QObject *parent)
    : QStyledItemDelegate(parent), m_config(config)
{
}

int GridDelegate::selectedRow(const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    if (!view || view->model() != index.model() || !view->selectionModel())
        return -1;
    const QModelIndex current = view->selectionModel()->currentIndex();
    return current.isValid() && view->selectionModel()->isSelected(current) ? current.row() : -1;
}

std::pair<int, int> GridDelegate::runOf(const QModelIndex &index) const
{
    const auto [offset, length] = storedRunOf(index);
    if (length <= 1)
        return {offset, length};
    // The selected row leaves its block: it shows its own text in the
    // selection's colours, and the rows of the block above and below it are
    // drawn as blocks of their own, each with the block's label.
    const int selected = selectedRow(index);
    const int row = index.row();
    const int first = row - offset, last = first + length - 1;
    if (selected < first || selected > last)
        return {offset, length};
    if (row == selected)
        return {0, 1};
    if (row < selected)
        return {offset, selected - first};
    return {row - selected - 1, last - selected};
}

std::pair<int, int> GridDelegate::storedRunOf(const QModelIndex &index) const
{
    const int column = index.column();
    if (column < 0 || column >= m_config.columns.size() || !m_config.columns[column].merged)
        return {0, 1};
    const QVariant offset = index.data(GridRole::MergeRunOffset);
    const QVariant length = index.data(GridRole::MergeRunLength);
    if (!offset.isValid() || !length.isValid())
        return {0, 1};
    const int len = length.toInt();
    const int off = offset.toInt();
    if (len < 1 || off < 0 || off >= len)
        return {0, 1};
    return {off, len};
}

CellLook GridDelegate::lookFor(const QModelIndex &index, bool selected, bool viewFocused, const QFont &viewFont) const
{
    return lookInRun(index, runOf(index), selected, viewFocused, viewFont);
}

CellLook GridDelegate::lookInRun(const QModelIndex &index, std::pair<int, int> run, bool selected, bool viewFocused,
                                 const QFont &viewFont) const
{
    const auto [offset, length] = run;
    CellLook look = ResolveCellLook(m_config, index.row(), index.column(), selected, viewFocused, viewFont);
    if (length > 1) {
        // The text of a block is drawn in every slice; its colour and font must
        // not change where the selected row cuts through the block.
        const CellLook first = ResolveCellLook(m_config, index.row() - offset, index.column(), false, false, viewFont);
        look.textColor = first.textColor;
        look.font = first.font;
    }
    if (m_config.customDraw) {
        const QModelIndex owner = length > 1 ? index.sibling(index.row() - offset, index.column()) : index;
        m_config.customDraw(owner, look.textColor);
    }
    return look;
}

QRect GridDelegate::runRect(std::pair<int, int> run, const QRect &cellRect)
{
    const auto [offset, length] = run;
    if (length <= 1)
        return cellRect;
    // Rows have one fixed height, so the run's extent follows from the cell's.
    const int h = cellRect.height();
    return QRect(cellRect.left(), cellRect.top() - offset * h, cellRect.width(), length * h);
}

QRect GridDelegate::textRectFor(const QModelIndex &index, const QRect &cellRect) const
{
    return runRect(runOf(index), cellRect);
}

bool GridDelegate::closesRun(const QModelIndex &index) const
{
    const auto [offset, length] = runOf(index);
    return offset == length - 1;
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *view = option.widget;
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = view && view->hasFocus();
    const std::pair<int, int> run = runOf(index);
    const auto [offset, length] = run;
    const CellLook look = lookInRun(index, run, selected, focused, option.font);
    const QRect cell = option.rect;

    painter->save();
    painter->setClipRect(cell, Qt::IntersectClip);
    painter->fillRect(cell, look.background);

    const int column = index.column();
    const GridViewColumn *columnDef = column < m_config.columns.size() ? &m_config.columns[column] : nullptr;
    const Qt::Alignment align = columnDef ? columnDef->cellAlignment : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QModelIndex owner = length > 1 ? index.sibling(index.row() - offset, column) : index;
    const QString text = owner.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        QRect block = runRect(run, cell);
        // A block that runs past the top or bottom of the view shows its text
        // in the middle of what can be seen, not off screen.
        if (const auto *scroller = qobject_cast<const QAbstractScrollArea *>(view); scroller && length > 1) {
            const QRect seen = scroller->viewport()->rect();
            block.setTop(std::max(block.top(), seen.top()));
            block.setBottom(std::min(block.bottom(), std::max(seen.bottom(), cell.bottom())));
        }
        const QRect area = block.adjusted(kPadX, kPadY, -kPadX, -kPadY);
        painter->setFont(look.font);
        painter->setPen(look.textColor);
        if (columnDef && columnDef->wrapped) {
            drawWrapped(painter, area, text, look.font, align);
        } else {
            bool cut = false;
            QString line = visiblePart(text, area.width(), 1, &cut);
            line.replace(QLatin1String("\r\n"), QLatin1String(" "));
            line.replace(u'\n', u' ');
            line.replace(u'\r', u' ');
            if (cut)
                line += QChar(0x2026);
            const QString elided = QFontMetrics(look.font).elidedText(line, Qt::ElideRight, area.width());
            const QVariant mark = index.data(GridRole::KeywordMark);
            if (mark.isValid())
                drawMarked(painter, area, elided, look, mark.toPoint());
            else
                painter->drawText(area, int(align) | Qt::TextSingleLine, elided);
        }
    }

    painter->setPen(gridLineColor());
    painter->drawLine(cell.topRight(), cell.bottomRight());
    if (offset == length - 1)
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Rows never size to their contents.
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(m_config.rowHeight);
    return s;
}
