#pragma once

// The list box control: our own model of CP932 lines under a QListView.

#include "platform/gui/QtLayer.h"

#include <QAbstractListModel>
#include <QListView>

#include <string>
#include <vector>

namespace gui {

// The sorted style's order: ASCII letters compare without case, every other
// byte (both bytes of a double-byte character included) by its value; equal
// lines keep the order they were added in.
bool ListOrderLess(const std::string& a, const std::string& b);

class ListBoxModel : public QAbstractListModel {
public:
    explicit ListBoxModel(bool sorted) : m_sorted(sorted) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Appends without telling the view; Publish sorts what was added since
    // and shows it, once, before the list is next read or painted.
    int Add(std::string line);
    void Reset();
    void Publish();
    bool HasUnpublished() const { return m_published < m_lines.size(); }

    const std::string& Line(int row) const { return m_lines[static_cast<size_t>(row)]; }
    int Count() const { return static_cast<int>(m_lines.size()); }

private:
    bool m_sorted;
    std::vector<std::string> m_lines;
    size_t m_published = 0;
};

class ListBoxHandle;

class ListBoxView : public QListView {
public:
    ListBoxView(ListBoxHandle& handle, QWidget* parent);

    void keyboardSearch(const QString& search) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    ListBoxHandle& m_handle;
};

class ListBoxHandle : public HWND__ {
public:
    ListBoxHandle(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent);

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* Widget() const override { return m_view; }

    // The selected row, -1 when none; publishes pending lines first.
    int CurSel();
    ListBoxModel& Model() { return m_model; }
    void PublishKeepingSelection();

    // The user's own input runs inside this count, so that only its
    // selection changes notify the dialog.
    int userInput = 0;
    void Notify(UINT code);

private:
    DialogHandle& m_dialog;
    ListBoxModel m_model;
    ListBoxView* m_view;
};

}  // namespace gui
