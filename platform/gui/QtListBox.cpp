#include "platform/gui/QtListBox.h"

#include "platform/base/Mbcs.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace gui {

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown);
}

std::string_view ListBoxModel::ShownPart(std::string_view line)
{
    if (line.size() <= kShownBytes)
        return line;
    // Cut between characters: a lead byte keeps its trail byte.
    size_t end = 0;
    while (end < kShownBytes) {
        const size_t width = IsLeadByte(static_cast<unsigned char>(line[end])) ? 2 : 1;
        if (end + width > kShownBytes)
            break;
        end += width;
    }
    return line.substr(0, end);
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || static_cast<size_t>(index.row()) >= m_shown)
        return {};
    return FromCp932(std::string(ShownPart(Line(index.row()))));
}

ListBoxModel::~ListBoxModel()
{
    m_behind.reset();
}

std::string_view ListBoxModel::TextOfRow(int row) const
{
    const auto at = static_cast<size_t>(row);
    if (!m_first.empty() && at < m_first.size())
        return m_lines.Text(m_first[at]);
    if (m_behind && at < m_shown)
        return m_behind->TextAt(at);
    return m_lines.Text(static_cast<std::uint32_t>(row));
}

std::string_view ListBoxModel::Line(int row) const
{
    if (m_failed)
        return {};
    try {
        return TextOfRow(row);
    } catch (...) {
        // A paint, an accessibility query or a handler asked: none of them
        // may end the program.
        Fail();
        return {};
    }
}

int ListBoxModel::FindKey(std::string_view key, int from) const
{
    if (m_failed)
        return -1;
    try {
        if (m_behind) {
            // The search compares the key's length of each row it looks at:
            // any line of the row's bucket may tell.
            const auto textOf = [this, &key](int row) {
                const auto at = static_cast<size_t>(row);
                return at < m_first.size() ? m_lines.Text(m_first[at]) : m_behind->TextSharing(at, key.size());
            };
            return listorder::FindKey(m_shown, textOf, m_sorted, key, from);
        }
        return listorder::FindKey(m_lines, m_shown, m_sorted, key, from);
    } catch (...) {
        Fail();
        return -1;
    }
}

int ListBoxModel::FindText(std::string_view text, int after, bool down, bool matchCase)
{
    Settle();
    if (m_failed)
        return -1;
    try {
        return listorder::FindText(m_lines, m_shown, text, after, down, matchCase);
    } catch (...) {
        Fail();
        return -1;
    }
}

void ListBoxModel::Fail() const
{
    if (m_failed)
        return;
    m_failed = true;
    if (m_onFailure)
        m_onFailure(m_generation);
}

bool ListBoxModel::Drop(int generation)
{
    if (generation != m_generation)
        return false;
    Reset();
    return true;
}

int ListBoxModel::Add(std::string_view line)
{
    Settle();
    return static_cast<int>(m_lines.Add(line));
}

int ListBoxModel::Add(const CString& line)
{
    Settle();
    // The list shows a line up to its first zero byte, as for a plain
    // text; a block's line ends there too.
    if (lineblock::Block* block = line.Block())
        return static_cast<int>(m_lines.AddShared(line, block));
    return static_cast<int>(m_lines.Add(std::string_view(static_cast<const char*>(line))));
}

void ListBoxModel::Reset()
{
    // The order behind is not needed any more: its sort stops.
    ++m_generation;
    beginResetModel();
    m_behind.reset();
    m_first = {};
    m_lines.Clear();
    m_shown = 0;
    m_failed = false;
    endResetModel();
}

namespace {

// Enough rows for any screen's first page; and the lines below which a
// sort takes less than a frame, so that it need not go behind.
constexpr size_t kFirstRows = 1024;
constexpr size_t kSortBehindFrom = 65536;

}  // namespace

void ListBoxModel::SettleBehind()
{
    listorder::Rows placed;
    try {
        m_behind->TakeOrder(placed);
    } catch (...) {
        EmptyAfterFailure();
        return;
    }
    m_behind.reset();
    m_first = {};
    // The rows shown stay the same: only where the lines are kept changes.
    m_lines.TakePlaced(placed);
}

void ListBoxModel::EmptyAfterFailure()
{
    // The lines are not shown; the dialog hears of it once it is back in
    // its loop.
    Fail();
    beginResetModel();
    m_behind.reset();
    m_first = {};
    m_lines.Clear();
    m_shown = 0;
    endResetModel();
}

void ListBoxModel::TakeOrderWhenReady()
{
    if (!m_behind || !m_behind->Ready())
        return;
    // The order becomes the lines' references a slice at a time between
    // the window's events, so that taking it over needs no second array of
    // every line and holds up no event for long.
    constexpr size_t kTurnAtOnce = 1 << 16;
    try {
        if (!m_behind->TurnSome(kTurnAtOnce)) {
            QMetaObject::invokeMethod(this, [this] { TakeOrderWhenReady(); }, Qt::QueuedConnection);
            return;
        }
    } catch (...) {
        // Taking the order reports it.
    }
    Settle();
}

void ListBoxModel::SortBehind()
{
    // The threads behind run below the window: all processors may take
    // them, and the window's first frame is not held back.
    try {
        m_behind = std::make_unique<listorder::SortBehind>(
            m_lines, listorder::Threads(),
            [this] {
                // From the thread behind: the order is taken, or the failure
                // told, on the window's.
                QMetaObject::invokeMethod(this, [this] { TakeOrderWhenReady(); }, Qt::QueuedConnection);
            },
            kFirstRows);
        m_first = m_behind->TakeFirstRows();
    } catch (...) {
        EmptyAfterFailure();
    }
}

void ListBoxModel::Publish()
{
    Settle();
    if (!HasUnpublished())
        return;
    const auto shown = static_cast<std::uint32_t>(m_shown);
    const auto total = static_cast<std::uint32_t>(m_lines.Size());
    if (!m_sorted) {
        beginInsertRows(QModelIndex(), static_cast<int>(shown), static_cast<int>(total) - 1);
        m_shown = total;
        endInsertRows();
        return;
    }
    if (shown == 0 && total >= kSortBehindFrom) {
        SortBehind();
        if (!m_behind)
            return;
        beginResetModel();
        m_shown = total;
        endResetModel();
        return;
    }
    listorder::Rows order;
    for (std::uint32_t i = 0; i < shown; ++i)
        order.PushBack(i);
    listorder::Sort(m_lines, shown, order);
    if (shown > 0) {
        // On ties the lines already shown stay ahead of the new ones.
        std::inplace_merge(order.Data(), order.Data() + shown, order.Data() + order.Size(),
                           [this](std::uint32_t a, std::uint32_t b) { return listorder::Less(m_lines.Text(a), m_lines.Text(b)); });
    }
    beginResetModel();
    m_lines.Reorder(order);
    m_shown = total;
    endResetModel();
}

ListBoxView::ListBoxView(ListBoxHandle& handle, QWidget* parent) : UniformRowView(parent), m_handle(handle)
{
    m_dragTimer.setInterval(50);
    QObject::connect(&m_dragTimer, &QTimer::timeout, this, [this] { DragStep(); });
    m_clock.start();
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

// Only the left button selects: the others leave the selection, the caret
// and the ID of a double-click alone.
void ListBoxView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    UserInput input(m_handle);
    m_dragging = true;
    m_typed.EndGroup();
    UniformRowView::mousePressEvent(event);
}

// With the left button held the selection follows the pointer's height,
// wherever the pointer is sideways; above or below the list a timer moves
// it a row at a time past the visible rows, scrolling them.
void ListBoxView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    UserInput input(m_handle);
    const int y = static_cast<int>(event->position().y());
    if (y < 0 || y >= viewport()->height()) {
        m_dragStep = y < 0 ? -1 : 1;
        if (!m_dragTimer.isActive()) {
            DragStep();
            m_dragTimer.start();
        }
        return;
    }
    m_dragTimer.stop();
    const int count = RowCount();
    if (count > 0)
        SelectByUser(std::min(count - 1, TopRow() + y / RowHeight()));
}

void ListBoxView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    UserInput input(m_handle);
    StopDragging();
    UniformRowView::mouseReleaseEvent(event);
}

void ListBoxView::DragStep()
{
    const int count = RowCount();
    if (count == 0)
        return;
    UserInput input(m_handle);
    const int row = m_dragStep < 0 ? TopRow() - 1 : TopRow() + VisibleRows();
    SelectByUser(std::clamp(row, 0, count - 1));
}

void ListBoxView::SelectByUser(int row)
{
    // In view before the dialog hears of it, so that what it shows of the
    // line is on screen.
    const QModelIndex index = model()->index(row, 0, rootIndex());
    scrollTo(index);
    if (index != currentIndex() || !selectionModel()->isSelected(index))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void ListBoxView::StopDragging()
{
    m_dragging = false;
    m_dragTimer.stop();
}

void ListBoxView::focusOutEvent(QFocusEvent* event)
{
    StopDragging();
    UniformRowView::focusOutEvent(event);
}

void ListBoxView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    {
        UserInput input(m_handle);
        UniformRowView::mouseDoubleClickEvent(event);
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && m_handle.CurSel() == index.row())
        m_handle.Notify(LBN_DBLCLK);
}

namespace {

bool IsNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

}  // namespace

void ListBoxView::keyPressEvent(QKeyEvent* event)
{
    // The list box copies nothing: Qt's view would put a whole line, of
    // any length, on the clipboard.
    if (event->matches(QKeySequence::Copy)) {
        event->ignore();
        return;
    }
    UserInput input(m_handle);
    const bool navigation = IsNavigationKey(event->key());
    // A group of typed characters ends where the caret moves otherwise.
    if (navigation)
        m_typed.EndGroup();
    // The caret starts on the first line, so that End goes to the last
    // line and Down to the second, as from a caret there.
    if (navigation && !currentIndex().isValid() && model()->rowCount() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    UniformRowView::keyPressEvent(event);
    // A key that leaves the caret where it is (Home on the first line)
    // still selects the line it lands on.
    if (navigation && !selectionModel()->hasSelection() && currentIndex().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
}

void ListBoxView::paintEvent(QPaintEvent* event)
{
    UniformRowView::paintEvent(event);
    ++m_handle.paints;
}

void ListBoxView::showEvent(QShowEvent* event)
{
    // Lines added while the dialog was hidden are in their place before its
    // window appears (a large list's first rows, its sort going on behind),
    // so that the list's first frame shows them; nothing waits for the sort.
    m_handle.PublishKeepingSelection();
    UniformRowView::showEvent(event);
}

// DIFFERS(typing-interval): letters typed group within twice the double-click time.
// The classic interval is the system's.
int ListBoxView::TypingInterval()
{
    return 2 * QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

void ListBoxView::keyboardSearch(const QString& search)
{
    // How the characters group, and where the group is looked for, is
    // TypedKeys' rule; the list selects the line found.
    if (search.isEmpty())
        return;
    const listorder::TypedKeys::Search typed =
        m_typed.Type(ToCp932(search.right(1)), m_clock.elapsed(), TypingInterval());
    const ListBoxModel& model = m_handle.Model();
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int row = typed.afterCurrent ? model.FindKey(typed.key, current + 1)
                                       : model.FindKey(typed.key, std::max(0, current));
    if (row >= 0) {
        const QModelIndex index = model.index(row);
        scrollTo(index);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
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
    m_model.OnFailure([this](int generation) {
        // Not from within the paint or the query that found it.
        QMetaObject::invokeMethod(&m_model, [this, generation] { Failed(generation); }, Qt::QueuedConnection);
    });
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

void ListBoxHandle::Failed(int generation)
{
    if (!m_model.Drop(generation))
        return;
    Notify(LBN_ERRSPACE);
}

void ListBoxHandle::Notify(UINT code)
{
    // Running out of memory is told whatever the style.
    if (!(style & LBS_NOTIFY) && code != LBN_ERRSPACE)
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
        const std::string_view line = m_model.Line(selected);
        int before = 0;
        for (int i = m_model.rowCount(); i < m_model.Count(); ++i)
            before += listorder::Less(m_model.Line(i), line) ? 1 : 0;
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
    // A file's lines come one message each, ten million of them at most:
    // they take no frame the other messages need.
    if (message == LB_ADDCSTRING && m_model.HasUnpublished())
        return m_model.Add(*reinterpret_cast<const CString*>(lParam));
    return SendOther(message, wParam, lParam);
}

__attribute__((noinline)) LRESULT ListBoxHandle::SendOther(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case LB_RESETCONTENT:
        m_model.Reset();
        return 0;
    case LB_ADDSTRING:
    case LB_ADDCSTRING: {
        if (!m_model.HasUnpublished()) {
            QMetaObject::invokeMethod(&m_model, [this] { PublishKeepingSelection(); }, Qt::QueuedConnection);
        }
        if (message == LB_ADDCSTRING)
            return m_model.Add(*reinterpret_cast<const CString*>(lParam));
        const char* text = reinterpret_cast<const char*>(lParam);
        return m_model.Add(text ? std::string_view(text) : std::string_view());
    }
    case LB_GETCOUNT:
        return m_model.Count();
    case LB_GETCURSEL:
        return CurSel();
    case LB_SETCURSEL: {
        // The program's choice: in view and selected, and not notified.
        PublishKeepingSelection();
        const int row = static_cast<int>(static_cast<std::intptr_t>(wParam));
        if (row < 0 || row >= m_model.rowCount()) {
            m_view->selectionModel()->clearSelection();
            return LB_ERR;
        }
        const QModelIndex index = m_model.index(row);
        m_view->scrollTo(index);
        m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        return row;
    }
    case LB_GETCARETINDEX:
        PublishKeepingSelection();
        return m_view->currentIndex().isValid() ? m_view->currentIndex().row() : LB_ERR;
    case LB_FINDTEXT: {
        PublishKeepingSelection();
        const auto* find = reinterpret_cast<const LBFINDTEXT*>(lParam);
        if (!find || !find->text)
            return LB_ERR;
        return m_model.FindText(find->text, find->after, find->down, find->matchCase);
    }
    case LB_GETTEXTLEN:
    case LB_GETTEXT: {
        PublishKeepingSelection();
        const int row = static_cast<int>(wParam);
        if (row < 0 || row >= m_model.Count())
            return LB_ERR;
        const std::string_view line = m_model.Line(row);
        if (message == LB_GETTEXT) {
            char* buffer = reinterpret_cast<char*>(lParam);
            std::memcpy(buffer, line.data(), line.size());
            buffer[line.size()] = '\0';
        }
        return static_cast<LRESULT>(line.size());
    }
    default:
        return 0;
    }
}

}  // namespace gui
