#pragma once

// The list box control: our own model of CP932 lines under a view of uniform rows.

#include "platform/gui/QtDialog.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtText.h"
#include "platform/list/ListFind.h"
#include "platform/list/ListOrder.h"

#include "platform/gui/QtRowView.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace gui {

class ListBoxModel : public QAbstractListModel {
public:
    explicit ListBoxModel(bool sorted) : m_sorted(sorted) {}
    ~ListBoxModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // A row's text is its line's beginning, as much as a row can show: the
    // rest of a line of a hundred megabytes never reaches Qt's text layout.
    QVariant data(const QModelIndex& index, int role) const override;
    // DIFFERS(bounded-rows): a row shows no more of its line than this.
    // It is more than the widest row shows, at one pixel a character.
    static constexpr size_t kShownBytes = 4096;
    static std::string_view ShownPart(std::string_view line);

    // Appends without telling the view; Publish sorts what was added since
    // and shows it, once, before the list is next read or painted.
    int Add(std::string_view line);
    int Add(const CString& line);
    void Reset();
    // A large sorted list that showed nothing yet shows its first rows at
    // once and is sorted behind them (SortBehind, once they are painted):
    // whatever reads a row past those (or calls Settle) waits for that
    // sort, or sorts at once if it has not begun.
    void Publish();
    void Settle();
    bool SortWaiting() const { return !m_first.empty() && !m_sorting.joinable(); }
    void SortBehind();
    bool HasUnpublished() const { return m_shown < m_lines.Size(); }

    // A displayed row; rows past the shown ones are the lines still to be
    // shown, in the order they were added.
    std::string_view Line(int row) const
    {
        if (!m_first.empty()) {
            if (static_cast<size_t>(row) < m_first.size())
                return m_lines.Text(m_first[static_cast<size_t>(row)]);
            // The model is never const itself, only seen so by the view.
            const_cast<ListBoxModel*>(this)->Settle();
        }
        return m_lines.Text(static_cast<std::uint32_t>(row));
    }
    int Count() const { return static_cast<int>(m_lines.Size()); }
    bool Sorted() const { return m_sorted; }
    // The row that typing `key` selects, from row `from` on; -1 for none.
    int FindKey(std::string_view key, int from) const
    {
        const_cast<ListBoxModel*>(this)->Settle();
        return listorder::FindKey(m_lines, m_shown, m_sorted, key, from);
    }
    // The row of the next line holding `text` past row `after`; -1 for none.
    int FindText(std::string_view text, int after, bool down, bool matchCase) const
    {
        const_cast<ListBoxModel*>(this)->Settle();
        return listorder::FindText(m_lines, m_shown, text, after, down, matchCase);
    }

private:
    bool m_sorted;
    // The lines shown come first, in the order shown (a sorted list puts
    // its lines in its order when it shows them, so that it keeps no rows
    // beside them), then those still to be shown, as added.
    listorder::ListLines m_lines;
    size_t m_shown = 0;
    // The sort behind the first rows, while it runs: it reads m_lines and
    // writes m_order (and m_sortError) alone; m_first are its first rows,
    // and none once the lines are in their order.
    std::thread m_sorting;
    listorder::Rows m_order;
    std::exception_ptr m_sortError;
    std::vector<std::uint32_t> m_first;
};

class ListBoxHandle;

class ListBoxView : public UniformRowView {
public:
    ListBoxView(ListBoxHandle& handle, QWidget* parent);

    void keyboardSearch(const QString& search) override;
    // How long after a typed character the next one still joins its group:
    // twice the double-click time, the platform's usual type-ahead pause.
    static int TypingInterval();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void DragStep();
    void SelectByUser(int row);
    void StopDragging();

    ListBoxHandle& m_handle;
    bool m_dragging = false;  // the left button went down in the list
    int m_dragStep = 0;       // -1 above the list, 1 below
    QTimer m_dragTimer;
    std::string m_typed;  // the group typed so far
    QElapsedTimer m_typing;  // since its last character
};

class ListBoxHandle : public HWND__ {
public:
    ListBoxHandle(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent);

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* Widget() const override { return m_view; }

    // The selected row, -1 when none; publishes pending lines first.
    int CurSel();
    ListBoxModel& Model() { return m_model; }
    // Shows the lines added since; with `settle`, also waits until the
    // list is in its final order, as whatever reads or moves it must.
    void PublishKeepingSelection(bool settle = true);

    // The user's own input runs inside this count, so that only its
    // selection changes notify the dialog.
    int userInput = 0;
    void Notify(UINT code);

    // How often the list has painted its rows, for start-up measurements.
    int paints = 0;

private:
    DialogHandle& m_dialog;
    ListBoxModel m_model;
    ListBoxView* m_view;
};

}  // namespace gui
