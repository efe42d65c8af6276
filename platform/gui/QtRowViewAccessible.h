#pragma once

// What assistive tools read of a view of uniform rows: a list whose items
// are its rows. Qt's accessibility knows only its own view classes, so the
// row view brings its own interface. Private to platform/gui:
// QtRowViewAccessible.cpp, QtRowView.cpp, QtAtSpiSelection.cpp and the
// accessibility driver of the tests include this header.

#include "platform/gui/QtRowView.h"

#include <QAccessibleTableInterface>
#include <QAccessibleWidget>
#include <QItemSelection>
#include <QPointer>

#include <cstddef>
#include <unordered_map>

namespace gui {

// Makes the row views' interface known to Qt; once is enough, later calls
// do nothing. Needs the application object.
void InstallRowViewAccessibility();

// Whether an assistive tool listens: QAccessible::isActive(), or a test's
// stand-in. The offscreen platform has no bridge that could become active,
// and Qt drops every event while none is, before any update handler sees
// it; so a test's stand-in also takes the events sent here, active or not.
bool AssistiveToolActive();
using AccessibleEventSink = void (*)(QAccessibleEvent* event);
void StandInAssistiveTool(bool active, AccessibleEventSink sink);

// The events Qt's own item views send when the selection or the caret
// moves; they cost a test of AssistiveToolActive() when no tool listens.
void NotifyRowSelection(QAbstractItemView* view, const QItemSelection& selected, const QItemSelection& deselected);
void NotifyCurrentRow(QAbstractItemView* view, const QModelIndex& current);

// Held around a view's focusInEvent. Qt tells the tool of the list itself
// once the focus is in, which would hide any row announced before; so the
// row the focus lands on (the selected row, else the caret's) is announced
// in the next turn of the event loop, unless a click has moved the caret,
// and announced its row, by then.
class RowFocusEntry {
public:
    explicit RowFocusEntry(QAbstractItemView* view);
    ~RowFocusEntry();
    RowFocusEntry(const RowFocusEntry&) = delete;
    RowFocusEntry& operator=(const RowFocusEntry&) = delete;
};

// A row view as a list. Rows become interfaces only when asked for, and are
// kept by row number until the rows change, so that a list of ten million
// rows costs only the rows an assistive tool has visited.
class RowViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit RowViewAccessible(UniformRowView* view);
    ~RowViewAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // One column of rows.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return QString(); }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    UniformRowView* View() const;
    void ForgetRows();

    mutable std::unordered_map<int, QAccessible::Id> m_rows;
};

// One row of a row view, as a list item named by the row's line. It is a
// cell of the list's one column too, since the platform bridge takes every
// child of a table for one when asked for a child's row.
class RowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    RowAccessible(UniformRowView* view, int row) : m_view(view), m_row(row) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    const UniformRowView* View() const { return m_view; }
    int Row() const { return m_row; }

private:
    QPointer<UniformRowView> m_view;
    int m_row;
};

}  // namespace gui
