/*
 * Presents a row view to assistive tools as a list with one child per row, and sends the events
 * that tell them of selection and caret changes. Qt reaches the list interface through an
 * installed factory; the list creates row interfaces on request, registers them with Qt and keeps
 * their ids until the rows change. A row interface holds just a guarded view pointer and a number,
 * and reads name, place and state from the view when asked. File-wide state tracks a focus entry
 * in progress, so that the view's focus-in, a caret move and a queued call together announce the
 * row once.
 */
#include "platform/gui/QtRowViewAccessible.h"

#include "platform/gui/QtAtSpiSelection.h"
#include "platform/gui/QtListBox.h"
#include "platform/gui/QtRowView.h"
#include "platform/gui/QtText.h"

#include <QAccessibleEvent>

#include <string>
#include <string_view>

namespace gui {

namespace {

// Lines can be hundreds of megabytes: a row's name is what the row shows
// of its line (ListBoxModel::ShownPart), read as bytes and converted here.
QString RowText(const UniformRowView* view, int row)
{
    // A view over any other kind of model gives its rows an empty name.
    const auto* lines = dynamic_cast<const ListBoxModel*>(view->model());
    return lines ? FromCp932(std::string(ListBoxModel::ShownPart(lines->Line(row)))) : QString();
}

int RowCountOf(const QAbstractItemView* view)
{
    return view && view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
}

QModelIndex RowIndex(const UniformRowView* view, int row)
{
    return view->model()->index(row, 0, view->rootIndex());
}

// The class name Qt passes is not used: UniformRowView declares no Q_OBJECT, so that name cannot
// tell it from other item views, and the cast decides. Null lets Qt go on to its other factories.
QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* view = dynamic_cast<UniformRowView*>(object))
        return new RowViewAccessible(view);
    return nullptr;
}

}  // namespace

void InstallRowViewAccessibility()
{
    // The factory installed last is asked first, so it has to come after
    // the one the application object installs for Qt's own widgets.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        OfferRowSelectionOnBus();
        return true;
    }();
    (void)installed;
}

namespace {

bool g_standInActive = false;
AccessibleEventSink g_standInSink = nullptr;
// The view the focus came into, while its row is still to be announced,
// and whether its focusInEvent is still running.
QPointer<QAbstractItemView> g_entered;
bool g_entering = false;

// The event lives on the caller's stack, so a sink must read what it needs before it returns.
void Send(QAccessibleEvent& event)
{
    if (g_standInSink)
        g_standInSink(&event);
    else
        QAccessible::updateAccessibility(&event);
}

}  // namespace

bool AssistiveToolActive()
{
    return g_standInActive || QAccessible::isActive();
}

// The two settings work apart: a sink takes the events even when the listening tool is a real one,
// and a null sink hands them back to Qt.
void StandInAssistiveTool(bool active, AccessibleEventSink sink)
{
    g_standInActive = active;
    g_standInSink = sink;
}

void NotifyRowSelection(QAbstractItemView* view, const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!AssistiveToolActive())
        return;
    // A single-selection list gains and loses one row at a time.
    if (!selected.isEmpty() && selected.first().isValid()) {
        QAccessibleEvent event(view, QAccessible::SelectionAdd);
        // The child number of a row is its row number, the same numbering child() uses.
        event.setChild(selected.first().top());
        Send(event);
    }
    if (!deselected.isEmpty() && deselected.first().isValid()) {
        const int row = deselected.first().top();
        // The deselected row may have left the model already. If a list shrinks to 4 rows, an
        // event for row 7 would name a child that child() cannot supply.
        if (row < RowCountOf(view)) {
            QAccessibleEvent event(view, QAccessible::SelectionRemove);
            event.setChild(row);
            Send(event);
        }
    }
}

void NotifyCurrentRow(QAbstractItemView* view, const QModelIndex& current)
{
    if (!AssistiveToolActive())
        return;
    if (current.isValid() && view->hasFocus()) {
        // Sent from inside the focus-in, the row would be hidden by Qt's
        // event of the list that follows; the entry announces it after.
        if (g_entered == view) {
            if (g_entering)
                return;
            // The caret moved after the focus-in ended but before the queued call ran. This event
            // announces the row, and clearing the entry makes the queued call do nothing, so the
            // row is not announced twice.
            g_entered = nullptr;
        }
        QAccessibleEvent event(view, QAccessible::Focus);
        event.setChild(current.row());
        Send(event);
    }
}

RowFocusEntry::RowFocusEntry(QAbstractItemView* view)
{
    if (!AssistiveToolActive())
        return;
    g_entered = view;
    g_entering = true;
    // The view is also the context object of the call: if it is destroyed first, Qt drops the call
    // and the captured pointer is never used.
    QMetaObject::invokeMethod(view, [view] {
        // Another view has been entered since, or the row has been announced already. Two entries
        // into the same view before this turn also end in one announcement, as the first call
        // clears the mark.
        if (g_entered != view)
            return;
        g_entered = nullptr;
        if (!view->hasFocus() || !view->selectionModel())
            return;
        const QModelIndexList selected = view->selectionModel()->selectedRows();
        // The selected row goes before the caret's: with row 5 selected and the caret on row 0,
        // row 5 is announced.
        const QModelIndex row = selected.isEmpty() ? view->currentIndex() : selected.first();
        if (!row.isValid())
            return;
        QAccessibleEvent event(view, QAccessible::Focus);
        event.setChild(row.row());
        Send(event);
    }, Qt::QueuedConnection);
}

RowFocusEntry::~RowFocusEntry()
{
    // Only the running flag ends here; g_entered stays set for the queued call.
    g_entering = false;
}

RowViewAccessible::RowViewAccessible(UniformRowView* view) : QAccessibleWidget(view, QAccessible::List)
{
}

// The rows are registered with Qt under their own ids and would outlive the list if they were not
// deleted here.
RowViewAccessible::~RowViewAccessible()
{
    ForgetRows();
}

// Null once the widget is destroyed, which is why the methods check it. The cast holds because the
// constructor accepts no other kind of view.
UniformRowView* RowViewAccessible::View() const
{
    return static_cast<UniformRowView*>(widget());
}

// Deletes the interfaces themselves, not just their ids, so a row pointer got from child() must
// not be kept across this call.
void RowViewAccessible::ForgetRows()
{
    for (const auto& [row, id] : m_rows)
        QAccessible::deleteAccessibleInterface(id);
    m_rows.clear();
}

int RowViewAccessible::childCount() const
{
    return RowCountOf(View());
}

QAccessibleInterface* RowViewAccessible::child(int index) const
{
    UniformRowView* view = View();
    if (!view || index < 0 || index >= RowCountOf(view))
        return nullptr;
    // Asking twice for a row gives the same interface until ForgetRows runs.
    if (const auto found = m_rows.find(index); found != m_rows.end())
        return QAccessible::accessibleInterface(found->second);
    auto* row = new RowAccessible(view, index);
    // Registering hands the interface over to Qt; the map keeps only the id by which to find and
    // delete it.
    m_rows.emplace(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int RowViewAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    // Another list's row, or one whose number is now past the end, is no child of this list.
    if (!row || row->View() != View() || !row->isValid())
        return -1;
    return row->Row();
}

QAccessibleInterface* RowViewAccessible::childAt(int x, int y) const
{
    const UniformRowView* view = View();
    if (!view)
        return nullptr;
    // The tool gives screen coordinates, while indexAt expects those of the viewport. Space below
    // the last row yields no child.
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* RowViewAccessible::focusChild() const
{
    const UniformRowView* view = View();
    if (view && view->hasFocus() && view->currentIndex().isValid())
        return child(view->currentIndex().row());
    return QAccessibleWidget::focusChild();
}

void* RowViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters with several base classes: the caller turns the untyped pointer back into a
    // table interface, so it has to point at that base and not at the start of the object.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* RowViewAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row) : nullptr;
}

int RowViewAccessible::selectedRowCount() const
{
    const UniformRowView* view = View();
    if (!view || !view->selectionModel())
        return 0;
    // Counted by ranges, never row by row.
    int count = 0;
    // A range covering rows 3 to 9 adds 7 in one step.
    for (const QItemSelectionRange& range : view->selectionModel()->selection())
        count += range.height();
    return count;
}

int RowViewAccessible::selectedCellCount() const
{
    return selectedRowCount();
}

QList<int> RowViewAccessible::selectedRows() const
{
    QList<int> rows;
    const UniformRowView* view = View();
    if (!view || !view->selectionModel())
        return rows;
    for (const QItemSelectionRange& range : view->selectionModel()->selection()) {
        // Here each row is listed, so the cost grows with the selection; where the number is
        // enough, selectedRowCount is far cheaper. Rows come in the order of the ranges, which
        // need not be ascending.
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    return rows;
}

QList<QAccessibleInterface*> RowViewAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows()) {
        // Each selected row gets an interface, which stays in m_rows afterwards.
        if (QAccessibleInterface* cell = child(row))
            cells.push_back(cell);
    }
    return cells;
}

bool RowViewAccessible::isRowSelected(int row) const
{
    const UniformRowView* view = View();
    if (!view || !view->selectionModel() || row < 0 || row >= RowCountOf(view))
        return false;
    return view->selectionModel()->isRowSelected(row, view->rootIndex());
}

bool RowViewAccessible::selectRow(int row)
{
    UniformRowView* view = View();
    if (!view || !view->selectionModel() || row < 0 || row >= RowCountOf(view))
        return false;
    const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
    // Moves the caret along with the selection and replaces whatever was selected before. The
    // view's change handlers then send the matching events, so none is sent here.
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index);
    return true;
}

bool RowViewAccessible::unselectRow(int row)
{
    UniformRowView* view = View();
    if (!view || !view->selectionModel() || row < 0 || row >= RowCountOf(view))
        return false;
    // A single-selection list box keeps its selection.
    if (view->selectionMode() == QAbstractItemView::SingleSelection)
        return false;
    // The caret stays where it is; only the selection changes.
    view->selectionModel()->select(view->model()->index(row, 0, view->rootIndex()), QItemSelectionModel::Deselect);
    return true;
}

void RowViewAccessible::modelChange(QAccessibleTableModelChangeEvent*)
{
    // Any change of the rows may renumber them: the rows an assistive tool
    // holds go, and it asks again.
    ForgetRows();
}

// The guarded pointer turns null when the view is destroyed, and the count is read anew, so a row
// of a shortened list becomes invalid without being told.
bool RowAccessible::isValid() const
{
    return m_view && m_row >= 0 && m_row < RowCountOf(m_view);
}

QWindow* RowAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* RowAccessible::parent() const
{
    // Qt returns the list's interface for the view, creating it through the factory if there is
    // none yet.
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QString RowAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return QString();
    return RowText(m_view, m_row);
}

QRect RowAccessible::rect() const
{
    if (!isValid())
        return QRect();
    const QRect r = m_view->visualRect(RowIndex(m_view, m_row));
    // Only the corner needs converting. With the viewport at (200, 300), row 12 under top row 10
    // and height 16, the row starts at (200, 332).
    return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::State RowAccessible::state() const
{
    QAccessible::State state;
    // A vanished row reports nothing but invalid, since the index needed for the other flags would
    // not exist.
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const QModelIndex index = RowIndex(m_view, m_row);
    state.selectable = true;
    state.focusable = true;
    if (m_view->selectionModel() && m_view->selectionModel()->isSelected(index))
        state.selected = true;
    // The current row counts as focused only while the list has the focus, matching the condition
    // in NotifyCurrentRow.
    if (m_view->currentIndex() == index && m_view->hasFocus())
        state.focused = true;
    // A row scrolled out of the list, or of a hidden list, is not shown.
    if (!m_view->isVisible() || !m_view->visualRect(index).intersects(m_view->viewport()->rect())) {
        state.invisible = true;
        state.offscreen = true;
    }
    if (!m_view->isEnabled())
        state.disabled = true;
    return state;
}

void* RowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

}  // namespace gui
