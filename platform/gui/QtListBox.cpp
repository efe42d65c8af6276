#include "platform/gui/QtListBox.h"

#include "platform/base/Mbcs.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

namespace gui {

namespace {

unsigned char Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

bool ListOrderLess(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) {
            // Only a single-byte letter folds; the same byte value as the
            // trail byte of a double-byte character does not.
            const unsigned char fa = IsLeadByte(ca) ? ca : Fold(ca);
            const unsigned char fb = IsLeadByte(cb) ? cb : Fold(cb);
            if (fa != fb)
                return fa < fb;
        }
        if (IsLeadByte(ca) && ca == cb && i + 1 < n) {
            const auto ta = static_cast<unsigned char>(a[i + 1]);
            const auto tb = static_cast<unsigned char>(b[i + 1]);
            if (ta != tb)
                return ta < tb;
            i += 2;
        } else {
            ++i;
        }
    }
    return a.size() < b.size();
}

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_published);
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || static_cast<size_t>(index.row()) >= m_published)
        return {};
    return FromCp932(m_lines[static_cast<size_t>(index.row())]);
}

int ListBoxModel::Add(std::string line)
{
    m_lines.push_back(std::move(line));
    return static_cast<int>(m_lines.size()) - 1;
}

void ListBoxModel::Reset()
{
    beginResetModel();
    m_lines.clear();
    m_published = 0;
    endResetModel();
}

void ListBoxModel::Publish()
{
    if (!HasUnpublished())
        return;
    if (!m_sorted) {
        beginInsertRows(QModelIndex(), static_cast<int>(m_published), Count() - 1);
        m_published = m_lines.size();
        endInsertRows();
        return;
    }
    beginResetModel();
    const auto middle = m_lines.begin() + static_cast<std::ptrdiff_t>(m_published);
    std::stable_sort(middle, m_lines.end(), ListOrderLess);
    // On ties the lines already shown stay ahead of the new ones.
    std::inplace_merge(m_lines.begin(), middle, m_lines.end(), ListOrderLess);
    m_published = m_lines.size();
    endResetModel();
}

ListBoxView::ListBoxView(ListBoxHandle& handle, QWidget* parent) : QListView(parent), m_handle(handle)
{
}

namespace {

// Counts the user's input around a base-class event handler.
struct UserInput {
    explicit UserInput(ListBoxHandle& h) : handle(h)
    {
        handle.PublishKeepingSelection();
        ++handle.userInput;
    }
    ~UserInput() { --handle.userInput; }
    ListBoxHandle& handle;
};

}  // namespace

void ListBoxView::mousePressEvent(QMouseEvent* event)
{
    UserInput input(m_handle);
    QListView::mousePressEvent(event);
}

void ListBoxView::mouseMoveEvent(QMouseEvent* event)
{
    UserInput input(m_handle);
    QListView::mouseMoveEvent(event);
}

void ListBoxView::mouseReleaseEvent(QMouseEvent* event)
{
    UserInput input(m_handle);
    QListView::mouseReleaseEvent(event);
}

void ListBoxView::mouseDoubleClickEvent(QMouseEvent* event)
{
    {
        UserInput input(m_handle);
        QListView::mouseDoubleClickEvent(event);
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && m_handle.CurSel() == index.row())
        m_handle.Notify(LBN_DBLCLK);
}

void ListBoxView::keyPressEvent(QKeyEvent* event)
{
    UserInput input(m_handle);
    QListView::keyPressEvent(event);
}

void ListBoxView::keyboardSearch(const QString& search)
{
    // A key jumps to the next line that begins with that character (ASCII
    // letters without case), from the line after the current one, wrapping.
    if (search.isEmpty())
        return;
    const std::string key = ToCp932(search.right(1));
    const ListBoxModel& model = m_handle.Model();
    const int count = model.rowCount();
    if (count == 0 || key.empty())
        return;
    const int start = currentIndex().isValid() ? currentIndex().row() + 1 : 0;
    for (int k = 0; k < count; ++k) {
        const int row = (start + k) % count;
        const std::string& line = model.Line(row);
        if (line.size() < key.size())
            continue;
        bool match = true;
        for (size_t i = 0; i < key.size() && match; ++i) {
            const auto a = static_cast<unsigned char>(line[i]);
            const auto b = static_cast<unsigned char>(key[i]);
            match = key.size() == 1 ? Fold(a) == Fold(b) : a == b;
        }
        if (match) {
            const QModelIndex index = model.index(row);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            scrollTo(index);
            return;
        }
    }
}

QItemSelectionModel::SelectionFlags ListBoxView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // A single-selection list box keeps its selection: Ctrl+click or
    // Ctrl+Space never empties it.
    if (!index.isValid() || (event && event->type() == QEvent::MouseButtonRelease))
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect;
}

ListBoxHandle::ListBoxHandle(DialogHandle& dialog, const ControlTemplate& row, QWidget* parent)
    : m_dialog(dialog), m_model((row.style & LBS_SORT) != 0), m_view(new ListBoxView(*this, parent))
{
    id = row.id;
    style = row.style;
    m_view->setModel(&m_model);
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy((row.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_view->setFrameShape((row.style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    QObject::connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, &m_model, [this] {
        if (userInput > 0)
            Notify(LBN_SELCHANGE);
    });
}

void ListBoxHandle::Notify(UINT code)
{
    if (!(style & LBS_NOTIFY))
        return;
    // What the handler does to the list is the program's, not the user's.
    const int saved = userInput;
    userInput = 0;
    m_dialog.Send(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), code), reinterpret_cast<LPARAM>(static_cast<HWND>(this)));
    userInput = saved;
}

void ListBoxHandle::PublishKeepingSelection()
{
    if (!m_model.HasUnpublished())
        return;
    int selected = -1;
    const QModelIndexList rows = m_view->selectionModel()->selectedIndexes();
    if (!rows.isEmpty())
        selected = rows.first().row();
    if (selected >= 0 && (style & LBS_SORT)) {
        // The selected line moves down by the new lines that sort before it.
        const std::string& line = m_model.Line(selected);
        int before = 0;
        for (int i = m_model.rowCount(); i < m_model.Count(); ++i)
            before += ListOrderLess(m_model.Line(i), line) ? 1 : 0;
        selected += before;
    }
    const int savedInput = userInput;
    userInput = 0;
    m_model.Publish();
    if (selected >= 0) {
        const QModelIndex index = m_model.index(selected);
        m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    userInput = savedInput;
}

int ListBoxHandle::CurSel()
{
    PublishKeepingSelection();
    const QModelIndexList rows = m_view->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? LB_ERR : rows.first().row();
}

LRESULT ListBoxHandle::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case LB_RESETCONTENT:
        m_model.Reset();
        return 0;
    case LB_ADDSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!m_model.HasUnpublished()) {
            QMetaObject::invokeMethod(&m_model, [this] { PublishKeepingSelection(); }, Qt::QueuedConnection);
        }
        return m_model.Add(text ? std::string(text) : std::string());
    }
    case LB_GETCOUNT:
        return m_model.Count();
    case LB_GETCURSEL:
        return CurSel();
    case LB_GETTEXTLEN:
    case LB_GETTEXT: {
        PublishKeepingSelection();
        const int row = static_cast<int>(wParam);
        if (row < 0 || row >= m_model.Count())
            return LB_ERR;
        const std::string& line = m_model.Line(row);
        if (message == LB_GETTEXT) {
            char* buffer = reinterpret_cast<char*>(lParam);
            std::memcpy(buffer, line.c_str(), line.size() + 1);
        }
        return static_cast<LRESULT>(line.size());
    }
    default:
        return 0;
    }
}

}  // namespace gui
