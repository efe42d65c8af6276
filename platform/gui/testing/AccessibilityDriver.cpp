#include "platform/gui/testing/AccessibilityDriver.h"

#include "platform/gui/QtDialog.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtModal.h"
#include "platform/gui/QtRowViewAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace testdriver {

namespace {

// Searches from the back of the stack and passes over entries without a dialog handle, so the
// lists of a dialog stay reachable while such an entry lies above it.
gui::DialogHandle* Dialog()
{
    const auto& stack = gui::ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->dialog)
            return it->dialog;
    }
    return nullptr;
}

QAbstractItemView* ListView(int id)
{
    gui::DialogHandle* dialog = Dialog();
    HWND__* control = dialog ? dialog->Control(id) : nullptr;
    return control ? qobject_cast<QAbstractItemView*>(control->Widget()) : nullptr;
}

int ListIdOf(QObject* object)
{
    gui::DialogHandle* dialog = Dialog();
    if (!dialog)
        return -1;
    for (const auto& c : dialog->Controls()) {
        if (c->Widget() == object)
            return c->id;
    }
    return -1;
}

QAccessibleInterface* ListInterface(int id)
{
    // Handles pending events first, so that the interface is read after queued layout and model
    // changes have taken effect.
    QApplication::processEvents();
    QAbstractItemView* view = ListView(id);
    return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
}

std::string RoleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::List:
        return "list";
    case QAccessible::ListItem:
        return "list item";
    default:
        return "role " + std::to_string(static_cast<int>(role));
    }
}

AccessibleNode Describe(QAccessibleInterface* node, const QWidget* dialogWidget)
{
    AccessibleNode info;
    if (!node || !node->isValid())
        return info;
    info.exists = true;
    info.role = RoleName(node->role());
    info.name = node->text(QAccessible::Name).toStdString();
    const QAccessible::State state = node->state();
    info.selected = state.selected;
    info.focused = state.focused;
    info.selectable = state.selectable;
    info.focusable = state.focusable;
    info.invisible = state.invisible;
    info.offscreen = state.offscreen;
    QRect r = node->rect();
    // Accessible rectangles are in screen coordinates. Only the corner is converted and the size
    // stays: with the dialog's client area at 100,50, a row at 110,80 is reported at 10,30.
    if (dialogWidget)
        r.moveTopLeft(dialogWidget->mapFromGlobal(r.topLeft()));
    info.rect = { r.x(), r.y(), r.width(), r.height() };
    info.childCount = node->childCount();
    // A node that is no table cell keeps -1 for both row and column.
    if (QAccessibleTableCellInterface* cell = node->tableCellInterface()) {
        info.cellRow = cell->rowIndex();
        info.cellColumn = cell->columnIndex();
    }
    // Asking the parent for the index checks the way back from child to parent, independently of
    // the row the test asked for.
    if (QAccessibleInterface* parent = node->parent()) {
        info.indexInParent = parent->indexOfChild(node);
        info.parentIsList = parent->role() == QAccessible::List;
    }
    return info;
}

const QWidget* DialogWidget(int listId)
{
    QAbstractItemView* view = ListView(listId);
    return view ? view->window() : nullptr;
}

// The recorder is a plain function without a context argument, so the events are kept in a static
// list that it and the functions below share.
std::vector<AccessibleEvent>& Recorded()
{
    static std::vector<AccessibleEvent> events;
    return events;
}

void Record(QAccessibleEvent* event)
{
    if (!qobject_cast<QAbstractItemView*>(event->object()))
        return;
    AccessibleEvent e;
    switch (event->type()) {
    case QAccessible::SelectionAdd:
        e.type = "selection add";
        break;
    case QAccessible::SelectionRemove:
        e.type = "selection remove";
        break;
    case QAccessible::Focus:
        e.type = "focus";
        break;
    case QAccessible::TableModelChanged:
        e.type = "rows changed";
        break;
    default:
        e.type = "event " + std::to_string(static_cast<int>(event->type()));
        break;
    }
    // Looked up among the controls of the topmost dialog at the time of the event; a view
    // belonging to another window gets -1.
    e.listId = ListIdOf(event->object());
    // A model change concerns the list as a whole, so it is entered without a row.
    e.row = event->type() == QAccessible::TableModelChanged ? -1 : event->child();
    Recorded().push_back(e);
}

// The list's interface when it is one: Qt's generic widget interface
// does not check the index a child is asked for.
QAccessibleInterface* ListOfRows(int id)
{
    QAccessibleInterface* list = ListInterface(id);
    return list && list->role() == QAccessible::List ? list : nullptr;
}

}  // namespace

AccessibleNode AccessibleList(int listId)
{
    return Describe(ListInterface(listId), DialogWidget(listId));
}

AccessibleNode AccessibleListRow(int listId, int row)
{
    QAccessibleInterface* list = ListOfRows(listId);
    // A missing list or row reaches Describe as null and comes back with exists false.
    return Describe(list ? list->child(row) : nullptr, DialogWidget(listId));
}

bool AccessibleRowIsKept(int listId, int row)
{
    QAccessibleInterface* list = ListOfRows(listId);
    if (!list)
        return false;
    QAccessibleInterface* first = list->child(row);
    QAccessibleInterface* second = list->child(row);
    // Comparing the pointers as well as the ids catches an interface made anew for each request. A
    // row that does not exist gives null twice and counts as not kept.
    return first && first == second && QAccessible::uniqueId(first) == QAccessible::uniqueId(second);
}

int AccessibleRowAt(int listId, int x, int y)
{
    QAccessibleInterface* list = ListOfRows(listId);
    const QWidget* dialog = DialogWidget(listId);
    if (!list || !dialog)
        return -1;
    // childAt expects screen coordinates, the reverse of the conversion in Describe.
    const QPoint global = dialog->mapToGlobal(QPoint(x, y));
    QAccessibleInterface* row = list->childAt(global.x(), global.y());
    return row ? list->indexOfChild(row) : -1;
}

int AccessibleFocusedRow(int listId)
{
    QAccessibleInterface* list = ListOfRows(listId);
    if (!list)
        return -1;
    QAccessibleInterface* row = list->focusChild();
    return row ? list->indexOfChild(row) : -1;
}

std::vector<int> AccessibleSelectedRows(int listId)
{
    QAccessibleInterface* list = ListOfRows(listId);
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    if (!table)
        return {};
    const QList<int> rows = table->selectedRows();
    return std::vector<int>(rows.begin(), rows.end());
}

void StartRecordingAccessibleEvents(bool toolActive)
{
    Recorded().clear();
    gui::StandInAssistiveTool(toolActive, Record);
}

std::vector<AccessibleEvent> TakeAccessibleEvents()
{
    // Events still queued may cause further accessible events; they belong to this batch.
    QApplication::processEvents();
    std::vector<AccessibleEvent> events;
    // The swap leaves the shared list empty, so the next call returns only what was recorded
    // since.
    events.swap(Recorded());
    return events;
}

void StopRecordingAccessibleEvents()
{
    // The recorder is taken out before the list is cleared, so nothing can be added after the
    // clearing.
    gui::StandInAssistiveTool(false, nullptr);
    Recorded().clear();
}

void DragListRows(int listId, int fromRow, int toRow)
{
    QApplication::processEvents();
    QAbstractItemView* view = ListView(listId);
    if (!view)
        return;
    const QModelIndex from = view->model()->index(fromRow, 0);
    const QModelIndex to = view->model()->index(toRow, 0);
    if (!from.isValid() || !to.isValid())
        return;
    QWidget* viewport = view->viewport();
    // visualRect gives viewport coordinates, which is why the mouse events go to the viewport and
    // not to the view. Both points are fixed before the press; if the list scrolled during the
    // drag, another row would lie under the end point.
    const QPoint start = view->visualRect(from).center();
    const QPoint end = view->visualRect(to).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // A move is caused by no button, but the held one has to appear among the pressed buttons, or
    // the view would see mere hovering instead of a drag.
    QMouseEvent move(QEvent::MouseMove, end, viewport->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
}

}  // namespace testdriver
