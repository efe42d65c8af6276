#pragma once

// The list box control: our own model of CP932 lines under a view of uniform
// rows. Private to platform/gui: QtListBox.cpp, QtDialog.cpp (which builds
// it), QtRowViewAccessible.cpp and the test driver include this header.

#include "platform/gui/QtDialog.h"
#include "platform/gui/QtHandles.h"
#include "platform/gui/QtText.h"
#include "platform/list/ListFind.h"
#include "platform/list/ListOrder.h"
#include "platform/list/SortBehind.h"
#include "platform/list/TypedKeys.h"

#include "platform/gui/QtRowView.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
    // once and is sorted behind them; a row past those is ordered when it
    // is asked for, its bucket alone.
    void Publish();
    bool HasUnpublished() const { return m_shown < m_lines.Size(); }
    // Called when something failed after the rows were shown, with the
    // list's generation then: the list should be emptied (Drop) unless it
    // was emptied or reset since.
    void OnFailure(std::function<void(int)> failed) { m_onFailure = std::move(failed); }
    bool Drop(int generation);

    // A displayed row; rows past the shown ones are the lines still to be
    // shown, in the order they were added. Empty once the list failed.
    std::string_view Line(int row) const;
    int Count() const { return static_cast<int>(m_lines.Size()); }
    bool Sorted() const { return m_sorted; }
    // The row that typing `key` selects, from row `from` on; -1 for none.
    int FindKey(std::string_view key, int from) const;
    // The row of the next line holding `text` past row `after`, in the
    // whole order (the sort behind is finished first); -1 for none.
    int FindText(std::string_view text, int after, bool down, bool matchCase);

private:
    // The whole order becomes the lines', the sort behind finished here if
    // it has not; a failure empties the list and is told.
    void Settle()
    {
        if (m_behind)
            SettleBehind();
    }
    void SettleBehind();
    void SortBehind();
    void TakeOrderWhenReady();
    void EmptyAfterFailure();
    void Fail() const;
    std::string_view TextOfRow(int row) const;

    bool m_sorted;
    // The lines shown come first, in the order shown (a sorted list puts
    // its lines in its order when it shows them, so that it keeps no rows
    // beside them), then those still to be shown, as added. While the sort
    // behind the first rows runs they are as added, m_first are its first
    // rows and m_behind has the rest.
    listorder::ListLines m_lines;
    size_t m_shown = 0;
    std::vector<std::uint32_t> m_first;
    std::unique_ptr<listorder::SortBehind> m_behind;
    std::function<void(int)> m_onFailure;
    int m_generation = 0;  // each reset begins a new one
    mutable bool m_failed = false;  // told once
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
    listorder::TypedKeys m_typed;  // the group of characters typed so far
    QElapsedTimer m_clock;  // the times of the typed characters, started with the view
};

class ListBoxHandle : public HWND__ {
public:
    ListBoxHandle(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent);

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* Widget() const override { return m_view; }
    // Every message but a line added to lines not yet shown.
    LRESULT SendOther(UINT message, WPARAM wParam, LPARAM lParam);

    // The selected row, -1 when none; publishes pending lines first.
    int CurSel();
    ListBoxModel& Model() { return m_model; }
    // Shows the lines added since, the selection on its line.
    void PublishKeepingSelection();

    // The user's own input runs inside this count, so that only its
    // selection changes notify the dialog.
    int userInput = 0;
    void Notify(UINT code);
    // A failure after the rows were shown (the sort behind them ran out of
    // memory): the list empties and tells its dialog, as it does whether or
    // not it notifies the user's changes.
    void Failed(int generation);

    // How often the list has painted its rows, for start-up measurements.
    int paints = 0;

private:
    DialogHandle& m_dialog;
    ListBoxModel m_model;
    ListBoxView* m_view;
};

}  // namespace gui
