#pragma once

// The list box control: our own model of CP932 lines under a QListView.

#include "platform/gui/QtLayer.h"

#include <QAbstractListModel>
#include <QListView>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

// The sorted style's order: ASCII letters compare without case, every other
// byte (both bytes of a double-byte character included) by its value; equal
// lines keep the order they were added in.
bool ListOrderLess(std::string_view a, std::string_view b);

struct SortRecord;

// A growing array of plain items on realloc: a large block grows by
// remapping its pages instead of copying them, so adding a million lines
// writes each byte once.
template <class T>
class GrowingArray {
public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;
    ~GrowingArray() { std::free(m_data); }

    void Append(const T* items, size_t n)
    {
        if (m_size + n > m_capacity) {
            const size_t capacity = std::max({ m_size + n, m_capacity * 2, 4096 / sizeof(T) });
            void* p = std::realloc(m_data, capacity * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            m_data = static_cast<T*>(p);
            m_capacity = capacity;
        }
        if (n > 0)
            std::memcpy(m_data + m_size, items, n * sizeof(T));
        m_size += n;
    }
    void PushBack(T item) { Append(&item, 1); }
    void Clear()
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }
    size_t Size() const { return m_size; }
    const T* Data() const { return m_data; }
    T operator[](size_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

class ListBoxModel : public QAbstractListModel {
public:
    explicit ListBoxModel(bool sorted) : m_sorted(sorted) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Appends without telling the view; Publish sorts what was added since
    // and shows it, once, before the list is next read or painted.
    int Add(std::string_view line);
    void Reset();
    void Publish();
    bool HasUnpublished() const { return m_order.size() < m_start.Size(); }

    // A displayed row; rows past the shown ones are the lines still to be
    // shown, in the order they were added.
    std::string_view Line(int row) const
    {
        const auto r = static_cast<size_t>(row);
        return Text(r < m_order.size() ? m_order[r] : static_cast<std::uint32_t>(r));
    }
    int Count() const { return static_cast<int>(m_start.Size()); }

private:
    void SortRecords(std::vector<SortRecord>& records) const;
    std::string_view Text(std::uint32_t added) const
    {
        const size_t end = added + 1 < m_start.Size() ? m_start[added + 1] : m_bytes.Size();
        return std::string_view(m_bytes.Data() + m_start[added], end - m_start[added]);
    }

    bool m_sorted;
    // Every line's bytes one after the other, in the order they were added:
    // a million lines cost one allocation, not a million.
    GrowingArray<char> m_bytes;
    GrowingArray<size_t> m_start;
    // The shown rows: numbers of lines in the order they were added.
    std::vector<std::uint32_t> m_order;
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
    void paintEvent(QPaintEvent* event) override;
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

    // How often the list has painted its rows, for start-up measurements.
    int paints = 0;

private:
    DialogHandle& m_dialog;
    ListBoxModel m_model;
    ListBoxView* m_view;
};

}  // namespace gui
