#pragma once

// A one-column item view whose rows all have the height of the first: where
// a row lies follows from its number, so a list of ten million rows costs
// nothing to lay out and the view keeps nothing per row.

#include <QAbstractItemView>

namespace gui {

class UniformRowView : public QAbstractItemView {
public:
    explicit UniformRowView(QWidget* parent);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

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
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void reset() override;
    bool viewportEvent(QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    int RowCount() const;
    int RowHeight() const;
    // Rows that fit the viewport whole, at least one.
    int VisibleRows() const;
    int TopRow() const;

    mutable int m_rowHeight = 0;  // 0: to be measured from the first row
};

}  // namespace gui
