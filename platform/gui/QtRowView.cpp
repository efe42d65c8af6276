/*
 * Places, scrolls, selects and paints a single column of rows by arithmetic on the row number,
 * using one fixed row height and the vertical scroll bar's value as the first row shown. Hit
 * testing, row rectangles, selection and painting share those two numbers, so they agree with each
 * other without any stored layout. The scroll range depends on the row count and the viewport
 * height, and updateGeometries sets it anew after rows are inserted or the view is reset. Changes
 * of selection, caret and focus are passed to the accessibility code as well as to Qt's base
 * class.
 */
#include "platform/gui/QtRowView.h"

#include "platform/gui/QtRowViewAccessible.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace gui {

UniformRowView::UniformRowView(QWidget* parent) : QAbstractItemView(parent)
{
    // Scrolling counts rows, as the classic list box does.
    setVerticalScrollMode(ScrollPerItem);
    // A widget can exist only after the application object, so the first view built is a fitting
    // moment for this.
    InstallRowViewAccessibility();
}

int UniformRowView::RowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// At least 1, because the other methods divide by it.
int UniformRowView::RowHeight() const
{
    return std::max(1, fontMetrics().height());
}

// A partly shown row does not count: 100 pixels at 16 per row give 6. The minimum of 1 keeps the
// scrolling arithmetic meaningful in a viewport lower than one row.
int UniformRowView::VisibleRows() const
{
    return std::max(1, viewport()->height() / RowHeight());
}

int UniformRowView::TopRow() const
{
    return verticalScrollBar()->value();
}

// With row height 16 and row 10 on top, row 12 lies at y = 32. A row scrolled out still gets a
// rectangle, above the viewport (negative y) or below it, so callers test for an intersection, not
// for an empty rectangle.
QRect UniformRowView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() != 0 || index.parent() != rootIndex())
        return QRect();
    const int h = RowHeight();
    return QRect(-horizontalOffset(), (index.row() - TopRow()) * h, viewport()->width(), h);
}

void UniformRowView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int visible = VisibleRows();
    const int top = TopRow();
    int newTop = top;
    switch (hint) {
    case EnsureVisible:
        // Scrolls as little as possible. With rows 10 to 15 in view, row 20 gives a new top of 15,
        // which puts it last; row 12 changes nothing.
        if (row < top)
            newTop = row;
        else if (row >= top + visible)
            newTop = row - visible + 1;
        break;
    case PositionAtTop:
        newTop = row;
        break;
    case PositionAtBottom:
        newTop = row - visible + 1;
        break;
    case PositionAtCenter:
        // With six visible rows, two stay above the wanted one: row 20 gives a top of 18.
        newTop = row - (visible - 1) / 2;
        break;
    }
    // The scroll bar clamps the value to its range, so a top below 0 or beyond the last full page
    // needs no check here.
    verticalScrollBar()->setValue(newTop);
}

QModelIndex UniformRowView::indexAt(const QPoint& point) const
{
    // Negative y has to be refused before the division, which rounds toward zero: -5 / 16 is 0 and
    // would hit the top row.
    if (point.x() < 0 || point.x() >= viewport()->width() || point.y() < 0)
        return QModelIndex();
    const int row = TopRow() + point.y() / RowHeight();
    if (row >= RowCount())
        return QModelIndex();
    return model()->index(row, 0, rootIndex());
}

QModelIndex UniformRowView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = RowCount();
    if (count == 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    // Without a current row every key starts at the first: that is how Qt
    // asks for the first row when the view takes the focus (a "next" from
    // nowhere). The list box moves from a caret on the first row itself.
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    const int row = current.row();
    // One row less than a full page, so that a row of the old page stays in view; at least 1, so
    // that the key still moves the caret.
    const int page = std::max(1, VisibleRows() - 1);
    int next = row;
    // One column: Left and Right step through the rows as Up and Down.
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
    case MoveLeft:
        next = row - 1;
        break;
    case MoveDown:
    case MoveNext:
    case MoveRight:
        next = row + 1;
        break;
    case MovePageUp:
        next = row - page;
        break;
    case MovePageDown:
        next = row + page;
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = count - 1;
        break;
    }
    // Moves past either end stop at the end. The early return for an empty list keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    return model()->index(std::clamp(next, 0, count - 1), 0, rootIndex());
}

int UniformRowView::horizontalOffset() const
{
    return 0;
}

int UniformRowView::verticalOffset() const
{
    return TopRow() * RowHeight();
}

bool UniformRowView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void UniformRowView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const int count = RowCount();
    const QRect r = rect.normalized();
    const int h = RowHeight();
    // The rectangle is in viewport pixels: with row 10 on top and height 16, y from 20 to 50
    // covers rows 11 to 13.
    const int first = std::max(0, TopRow() + r.top() / h);
    const int last = std::min(count - 1, TopRow() + r.bottom() / h);
    if (count == 0 || first > last || r.right() < 0 || r.left() >= viewport()->width()) {
        // The command is still applied with nothing to select, so one that includes Clear empties
        // the selection when the rectangle meets no row.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const QItemSelection selection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion UniformRowView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int h = RowHeight();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > 0)
            continue;
        const int top = std::max(range.top(), TopRow());
        // Cutting the range to the rows near the viewport keeps the rectangle small even if
        // millions of rows are selected. The extra row beyond VisibleRows leaves room for a partly
        // shown one at the bottom.
        const int bottom = std::min(range.bottom(), TopRow() + VisibleRows() + 1);
        if (top <= bottom)
            region += QRect(0, (top - TopRow()) * h, viewport()->width(), (bottom - top + 1) * h);
    }
    return region;
}

void UniformRowView::updateGeometries()
{
    const int count = RowCount();
    const int visible = VisibleRows();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(visible);
    // The largest value is the top row of the last full page: 100 rows with 6 visible give 94,
    // showing rows 94 to 99. A list that fits whole gets the range 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, count - visible));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

// The distances are in scroll bar steps, here rows and not pixels, so the viewport is repainted
// instead of having its pixels shifted.
void UniformRowView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void UniformRowView::paintEvent(QPaintEvent* event)
{
    if (!model() || !itemDelegate())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() || viewport()->hasFocus();
    // The caret is on the first row's place until a row is current, even in
    // an empty list.
    const int caret = current.isValid() ? current.row() : 0;
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const int h = RowHeight();
    const QRect area = event->rect();
    const int count = RowCount();
    // Only rows touching the damaged area are painted: with row 10 on top and height 16, y from 32
    // to 63 gives rows 12 and 13. An empty list makes last -1 and skips the loop.
    const int first = TopRow() + std::max(0, area.top()) / h;
    const int last = std::min(count - 1, TopRow() + area.bottom() / h);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // One option serves all rows, so each starts again from the view's own state; otherwise a
        // selected or disabled row would pass its flags on to the next.
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool itemEnabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
            if (!itemEnabled)
                option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
    // Drawn after the rows, since their delegates would paint over it.
    if (focus) {
        const QRect place(-horizontalOffset(), (caret - TopRow()) * h, viewport()->width(), h);
        if (place.intersects(area)) {
            const bool selected = current.isValid() && selectionModel() && selectionModel()->isSelected(current);
            DrawFocusRect(painter, place, option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        }
    }
}

// The focus rectangle moves with the caret, and is on row 0's place before
// any row is current, which Qt's updates of the rows alone would not clear.
void UniformRowView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    NotifyCurrentRow(this, current);
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
}

void UniformRowView::focusInEvent(QFocusEvent* event)
{
    // Has to live across the base call, which may itself make a row current and so reach
    // NotifyCurrentRow through currentChanged.
    const RowFocusEntry entry(this);
    QAbstractItemView::focusInEvent(event);
    viewport()->update();
}

void UniformRowView::focusOutEvent(QFocusEvent* event)
{
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

// The classic focus rectangle, dotted pixel by pixel, on the caret row
// whether or not it is selected; the style's own focus frame (drawn only
// after keys, and not dotted) is not asked for.
void UniformRowView::DrawFocusRect(QPainter& painter, const QRect& rect, const QColor& color)
{
    QPen pen(color);
    pen.setCosmetic(true);
    pen.setWidth(0);
    pen.setDashPattern({1.0, 1.0});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height; without the
    // reduction it would spill into the next row.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

void UniformRowView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // More rows mean a longer scroll range; without this the new last rows could not be scrolled
    // to.
    updateGeometries();
}

void UniformRowView::reset()
{
    QAbstractItemView::reset();
    updateGeometries();
}

void UniformRowView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    NotifyRowSelection(this, selected, deselected);
    QAbstractItemView::selectionChanged(selected, deselected);
}

}  // namespace gui
