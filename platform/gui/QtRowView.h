#pragma once

// A one-column item view whose rows all have the height of a line of its
// font: where a row lies follows from its number, so a list of ten million
// rows costs nothing to lay out and the view keeps nothing per row, and no
// row's text is laid out to measure it (a row of a hundred megabytes would
// not survive that, and a first row in a fallback font would set another
// height for all). Private to platform/gui: QtRowView.cpp, QtListBox.h,
// QtRowViewAccessible.* and the row view's tests include this header.

#include <QAbstractItemView>

class QPainter;

namespace gui {

class UniformRowView : public QAbstractItemView {
public:
    explicit UniformRowView(QWidget* parent);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    int RowCount() const;
    int RowHeight() const;
    // Rows that fit the viewport whole, at least one.
    int VisibleRows() const;
    int TopRow() const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void reset() override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    static void DrawFocusRect(QPainter& painter, const QRect& rect, const QColor& color);
};

}  // namespace gui
