/*
 * Turns a QTableView into a fixed-layout grid. ConfigureGridView fixes the view's behaviour,
 * installs a GridHeader, a GridDelegate and an event filter, and returns the delegate. GridHeader
 * keeps its own copy of the config. Whenever its model is set or reset, or its section count
 * changes, it re-hides columns, pins their resize modes and fits their widths to the viewport by
 * proportion; each resize fits them again. The filter draws the no-data text over an empty
 * viewport and repaints on focus changes, and the header repaints the whole viewport on each
 * selection change.
 */
#include "ui/gridview.h"

#include "ui/griddelegate.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTableView>

namespace {

// Paints the "no data" text over an empty grid and repaints on focus changes,
// when the selected row switches between its two styles.
class GridViewFilter : public QObject
{
public:
    // Parented to the view, so it is deleted with it. The viewport is held in a QPointer so that a
    // destroyed viewport reads as null.
    GridViewFilter(QTableView *view, QString noData)
        : QObject(view), m_view(view), m_viewport(view->viewport()), m_noData(std::move(noData))
    {
    }

    // Events keep arriving while the view is being destroyed: compare against
    // the pointers kept here rather than asking the dying view for its parts.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Once the viewport is gone, every event passes through untouched.
        if (!m_viewport)
            return false;
        if (watched == m_viewport && event->type() == QEvent::Paint) {
            const QAbstractItemModel *model = m_view->model();
            // Only a missing model or one with no rows is replaced by the text. Returning true
            // stops the normal paint, so no empty cells are drawn beneath it.
            if (!model || model->rowCount() == 0) {
                QPainter p(m_view->viewport());
                p.setFont(m_view->font());
                p.setPen(QColor(128, 128, 128));
                QRect r = m_view->viewport()->rect();
                // The text is centred in a band at most three rows tall at the top: with 28-pixel
                // rows in a 400-pixel viewport, the band is 84 pixels.
                r.setHeight(qMin(r.height(), 3 * m_view->verticalHeader()->defaultSectionSize()));
                p.drawText(r, Qt::AlignCenter, m_noData);
                return true;
            }
        } else if (watched == m_view && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            // The selected row's style depends on focus, so gaining or losing focus must repaint
            // the viewport or the old style stays on screen.
            m_viewport->update();
        }
        return false;
    }

private:
    QTableView *m_view;
    QPointer<QWidget> m_viewport;
    QString m_noData;
};

} // namespace

GridHeader::GridHeader(const GridViewConfig &config, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_config(config)
{
    // The header cannot be moved, clicked, sorted or highlighted, and its height is pinned to the
    // config.
    setSectionsMovable(false);
    setSectionsClickable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setTextElideMode(Qt::ElideRight);
    // Lets a fitted width go down to one pixel, so a small proportion is not raised to the style's
    // minimum and the widths still add up to the viewport width.
    setMinimumSectionSize(1);
    setFixedHeight(m_config.headerHeight);
    // Sections come and go with the model's columns, and each change re-applies the hidden flags
    // and widths.
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { applyColumns(); });
}

void GridHeader::setModel(QAbstractItemModel *model)
{
    QHeaderView::setModel(model);
    // Drops the connection to the previous model so that a reset there no longer touches this
    // header.
    disconnect(m_reset);
    if (model) {
        // After the header has rebuilt its sections (its own connection runs first).
        m_reset = connect(model, &QAbstractItemModel::modelReset, this, &GridHeader::applyColumns);
    }
    // Also applied at once, for the columns the new model already has.
    applyColumns();
}

void GridHeader::setSelectionModel(QItemSelectionModel *selectionModel)
{
    QHeaderView::setSelectionModel(selectionModel);
    disconnect(m_selection);
    // The repaint target is the parent view's viewport; without a parent item view, nothing is
    // connected.
    auto *view = qobject_cast<QAbstractItemView *>(parentWidget());
    if (selectionModel && view)
        m_selection = connect(selectionModel, &QItemSelectionModel::selectionChanged, view->viewport(),
                              qOverload<>(&QWidget::update));
}

QSize GridHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The height always comes from the config, whatever the base class works out from font and
    // style.
    s.setHeight(m_config.headerHeight);
    return s;
}

void GridHeader::applyColumns()
{
    const int n = count();
    for (int i = 0; i < n; ++i) {
        // Model columns past the configured list are hidden: a five-column model with three
        // configured columns shows only columns 0 to 2.
        const bool hidden = i >= m_config.columns.size() || m_config.columns[i].hidden;
        if (isSectionHidden(i) != hidden)
            setSectionHidden(i, hidden);
        // Fixed mode keeps the user from dragging widths, so only fitWidths sets them.
        if (sectionResizeMode(i) != QHeaderView::Fixed)
            setSectionResizeMode(i, QHeaderView::Fixed);
    }
    fitWidths();
}

// Each visible column except the last gets total times its width divided by the sum of visible
// widths, rounded down, and the last visible column takes the rest. With widths 100, 200 and 100
// in 401 pixels, the sum is 400 and the columns get 100, 200 and 101. A width below 1 counts as 1.
QList<int> GridHeader::fittedWidths(const QList<GridViewColumn> &columns, int columnCount, int total)
{
    QList<int> widths(columnCount, 0);
    // The sum and the products are 64-bit, so large proportions times a wide viewport cannot
    // overflow int.
    qint64 sum = 0;
    int last = -1;
    for (int i = 0; i < columnCount && i < columns.size(); ++i) {
        if (!columns[i].hidden) {
            sum += qMax(1, columns[i].width);
            last = i;
        }
    }
    // With no visible configured column, or a total of zero or less, every width stays 0, and
    // fitWidths then leaves all sections alone.
    if (last < 0 || total <= 0)
        return widths;
    int used = 0;
    // Hidden and unconfigured columns keep width 0.
    for (int i = 0; i < last; ++i) {
        if (i < columns.size() && !columns[i].hidden) {
            widths[i] = int(qint64(total) * qMax(1, columns[i].width) / sum);
            used += widths[i];
        }
    }
    widths[last] = total - used;   // the rounding remainder, so the row is filled exactly
    return widths;
}

void GridHeader::fitWidths()
{
    // Guards against re-entry while sections are being resized.
    if (m_fitting)
        return;
    m_fitting = true;
    const int n = count();
    const QList<int> widths = fittedWidths(m_config.columns, n, viewport()->width());
    for (int i = 0; i < n; ++i) {
        // Zero widths and sizes that are already right are skipped.
        if (!isSectionHidden(i) && widths[i] > 0 && sectionSize(i) != widths[i])
            resizeSection(i, widths[i]);
    }
    m_fitting = false;
}

void GridHeader::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (logicalIndex >= 0 && logicalIndex < m_config.columns.size()) {
        // Caption and alignment come from the config instead of the model's header data. Sections
        // past the list keep what the base class filled in.
        option->text = m_config.columns[logicalIndex].caption;
        option->textAlignment = m_config.columns[logicalIndex].headerAlignment;
    }
}

void GridHeader::resizeEvent(QResizeEvent *event)
{
    QHeaderView::resizeEvent(event);
    // Each change in width fits the columns again, so the row never overflows horizontally.
    fitWidths();
}

GridDelegate *ConfigureGridView(QTableView *view, const GridViewConfig &config)
{
    // The grid is read-only and selects whole single rows; tab moves focus away instead of between
    // cells.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSortingEnabled(false);
    view->setShowGrid(false);   // the delegate draws the lines, leaving merged blocks whole
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->setCornerButtonEnabled(false);
    view->setTabKeyNavigation(false);
    // There is no horizontal scroll bar, because the header always fits the columns to the width.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setAlternatingRowColors(false);
    view->setDragEnabled(false);

    // The header is parented to the view and keeps its own copy of the config.
    auto *header = new GridHeader(config, view);
    header->setObjectName(view->objectName() + QStringLiteral("Header"));
    // From here on, the view hands its models and selection models to this header, whose overrides
    // re-apply the columns.
    view->setHorizontalHeader(header);

    QHeaderView *rows = view->verticalHeader();
    rows->hide();
    // A minimum of 1 lets the config's row height stand even when it is below the style's default
    // minimum.
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(config.rowHeight);

    // The delegate is parented to the view and returned so that the caller can reach it.
    auto *delegate = new GridDelegate(config, view);
    view->setItemDelegate(delegate);

    // A merged block's text is centred on the block's visible part, which moves
    // as the view scrolls: repaint the whole viewport rather than letting the
    // scroll shift stale text along.
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view->viewport(),
                     qOverload<>(&QWidget::update));

    // One filter watches both the view, for focus changes, and its viewport, for paints.
    auto *filter = new GridViewFilter(view, config.noDataText);
    view->installEventFilter(filter);
    view->viewport()->installEventFilter(filter);
    return delegate;
}
