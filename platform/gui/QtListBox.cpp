#include "platform/gui/QtListBox.h"


#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace gui {

namespace {

// Lead bytes of CP932 and the case folding of single-byte letters, as
// tables: the comparison runs some twenty million times for a million lines.
struct ByteTables {
    bool lead[256];
    unsigned char fold[256];
    constexpr ByteTables() : lead(), fold()
    {
        for (int c = 0; c < 256; ++c) {
            lead[c] = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            fold[c] = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
        }
    }
};
constexpr ByteTables kBytes;

unsigned char Fold(unsigned char c)
{
    return kBytes.fold[c];
}

}  // namespace

bool ListOrderLess(std::string_view a, std::string_view b)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    const size_t n = std::min(a.size(), b.size());
    // Both strings agree up to i, so they agree on which bytes are trail bytes.
    bool trail = false;
    size_t i = 0;
    while (i < n) {
        // Eight equal ASCII bytes at once: no lead byte among them.
        if (!trail && i + 8 <= n) {
            std::uint64_t wa;
            std::uint64_t wb;
            std::memcpy(&wa, pa + i, 8);
            std::memcpy(&wb, pb + i, 8);
            if (wa == wb && (wa & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char ca = pa[i];
        const unsigned char cb = pb[i];
        ++i;
        if (ca == cb) {
            trail = !trail && kBytes.lead[ca];
            continue;
        }
        // A trail byte is half of a character, never a letter.
        if (trail)
            return ca < cb;
        const unsigned char fa = kBytes.fold[ca];
        const unsigned char fb = kBytes.fold[cb];
        if (fa != fb)
            return fa < fb;
    }
    return a.size() < b.size();
}

int ListBoxModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || static_cast<size_t>(index.row()) >= m_order.size())
        return {};
    return FromCp932(std::string(Line(index.row())));
}

int ListBoxModel::Add(std::string_view line)
{
    m_start.PushBack(m_bytes.Size());
    m_bytes.Append(line.data(), line.size());
    return Count() - 1;
}

void ListBoxModel::Reset()
{
    beginResetModel();
    m_bytes.Clear();
    m_start.Clear();
    m_order.clear();
    endResetModel();
}

// Sixteen bytes of a line as compared, from some depth on (letters folded,
// trail bytes not; zero past the end, which no line holds, so that a
// shorter line comes first), so that most comparisons of the sort are two
// integer compares on records that sit side by side in memory.
struct SortRecord {
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t added;
};

namespace {

constexpr size_t kKeyBytes = 16;

bool TrailAt(std::string_view line, size_t depth)
{
    bool trail = false;
    for (size_t j = 0; j < depth; ++j)
        trail = !trail && kBytes.lead[static_cast<unsigned char>(line[j])];
    return trail;
}

// Eight ASCII bytes with the capitals folded to small letters.
std::uint64_t FoldAscii(std::uint64_t x)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t aboveZ = x + ones * (0x7F - 'Z');
    const std::uint64_t fromA = x + ones * (0x80 - 'A');
    const std::uint64_t capitals = fromA & ~aboveZ & (ones * 0x80);
    return x | (capitals >> 2);
}

void FillKey(SortRecord& r, std::string_view line, size_t depth, bool trail)
{
    if (!trail && line.size() >= depth + kKeyBytes) {
        std::uint64_t words[2];
        std::memcpy(words, line.data() + depth, sizeof words);
        // Plain ASCII, the common case: no lead byte, so no trail byte.
        if (((words[0] | words[1]) & 0x8080808080808080ULL) == 0) {
            r.high = __builtin_bswap64(FoldAscii(words[0]));
            r.low = __builtin_bswap64(FoldAscii(words[1]));
            return;
        }
    }
    r.high = 0;
    r.low = 0;
    for (size_t j = 0; j < kKeyBytes && depth + j < line.size(); ++j) {
        const auto c = static_cast<unsigned char>(line[depth + j]);
        const std::uint64_t key = trail ? c : kBytes.fold[c];
        trail = !trail && kBytes.lead[c];
        if (j < 8)
            r.high |= key << (8 * (7 - j));
        else
            r.low |= key << (8 * (15 - j));
    }
}

unsigned KeyByte(const SortRecord& r, size_t byte)
{
    return byte < 8 ? static_cast<unsigned>(r.high >> (56 - 8 * byte)) & 0xFF
                    : static_cast<unsigned>(r.low >> (120 - 8 * byte)) & 0xFF;
}

// How many leading key bytes all records share.
size_t CommonKeyBytes(const SortRecord* first, const SortRecord* last)
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    for (const SortRecord* r = first; r != last; ++r) {
        high |= r->high ^ first->high;
        low |= r->low ^ first->low;
    }
    if (high != 0)
        return static_cast<size_t>(__builtin_clzll(high)) / 8;
    if (low != 0)
        return 8 + static_cast<size_t>(__builtin_clzll(low)) / 8;
    return kKeyBytes;
}

bool KeyLess(const SortRecord& a, const SortRecord& b)
{
    if (a.high != b.high)
        return a.high < b.high;
    if (a.low != b.low)
        return a.low < b.low;
    return a.added < b.added;
}

}  // namespace

void ListBoxModel::SortRecords(std::vector<SortRecord>& records) const
{
    // A radix sort on sixteen key bytes at a time, in place: buckets by one
    // key byte, then the next, skipping bytes a whole bucket shares. Lines
    // that agree on all sixteen are told apart by the next sixteen, so a long
    // common prefix costs a pass, not a string comparison per step of a
    // sort. Lines that agree so far also agree on which bytes are trail
    // bytes. Equal lines end up in the order they were added.
    struct Range {
        size_t begin;
        size_t end;
        size_t depth;  // where the key's sixteen bytes start in the line
        size_t byte;   // the key byte that orders this range
    };
    SortRecord* const base = records.data();
    auto refill = [&](const Range& r) {
        const bool trail = TrailAt(Text(base[r.begin].added), r.depth);
        for (size_t i = r.begin; i < r.end; ++i)
            FillKey(base[i], Text(base[i].added), r.depth, trail);
    };
    auto goesOn = [&](const SortRecord* first, const SortRecord* last, size_t depth) {
        return std::any_of(first, last, [&](const SortRecord& r) { return Text(r.added).size() > depth + kKeyBytes; });
    };

    std::vector<Range> todo;
    if (records.size() > 1) {
        todo.push_back({ 0, records.size(), 0, 0 });
        refill(todo.back());
    }
    while (!todo.empty()) {
        Range range = todo.back();
        todo.pop_back();
        SortRecord* const first = base + range.begin;
        SortRecord* const last = base + range.end;
        range.byte = std::max(range.byte, CommonKeyBytes(first, last));
        if (range.byte == kKeyBytes) {
            if (goesOn(first, last, range.depth)) {
                Range deeper{ range.begin, range.end, range.depth + kKeyBytes, 0 };
                refill(deeper);
                todo.push_back(deeper);
            } else {
                std::sort(first, last, [](const SortRecord& a, const SortRecord& b) { return a.added < b.added; });
            }
            continue;
        }
        if (last - first <= 64) {
            std::sort(first, last, KeyLess);
            for (SortRecord* run = first; run != last;) {
                SortRecord* end = run + 1;
                while (end != last && end->high == run->high && end->low == run->low)
                    ++end;
                if (end - run > 1)
                    todo.push_back({ static_cast<size_t>(run - base), static_cast<size_t>(end - base), range.depth, kKeyBytes });
                run = end;
            }
            continue;
        }
        size_t count[256] = {};
        for (const SortRecord* r = first; r != last; ++r)
            ++count[KeyByte(*r, range.byte)];
        size_t next[256];
        size_t end[256];
        size_t at = 0;
        for (int b = 0; b < 256; ++b) {
            next[b] = at;
            at += count[b];
            end[b] = at;
        }
        // Each record is moved straight to its bucket, one swap at a time.
        for (int b = 0; b < 256; ++b) {
            while (next[b] < end[b]) {
                SortRecord r = first[next[b]];
                unsigned d = KeyByte(r, range.byte);
                while (d != static_cast<unsigned>(b)) {
                    std::swap(r, first[next[d]++]);
                    d = KeyByte(r, range.byte);
                }
                first[next[b]++] = r;
            }
        }
        size_t start = 0;
        for (int b = 0; b < 256; ++b) {
            if (count[b] > 1)
                todo.push_back({ range.begin + start, range.begin + start + count[b], range.depth, range.byte + 1 });
            start += count[b];
        }
    }
}

void ListBoxModel::Publish()
{
    if (!HasUnpublished())
        return;
    const auto shown = static_cast<std::uint32_t>(m_order.size());
    const auto total = static_cast<std::uint32_t>(m_start.Size());
    if (!m_sorted) {
        beginInsertRows(QModelIndex(), static_cast<int>(shown), static_cast<int>(total) - 1);
        for (std::uint32_t i = shown; i < total; ++i)
            m_order.push_back(i);
        endInsertRows();
        return;
    }
    std::vector<SortRecord> records(total - shown);
    for (std::uint32_t i = shown; i < total; ++i)
        records[i - shown].added = i;
    SortRecords(records);
    beginResetModel();
    for (const SortRecord& r : records)
        m_order.push_back(r.added);
    // On ties the lines already shown stay ahead of the new ones.
    std::inplace_merge(m_order.begin(), m_order.begin() + shown, m_order.end(),
                       [this](std::uint32_t a, std::uint32_t b) { return ListOrderLess(Text(a), Text(b)); });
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

// Only the left button selects: the others leave the selection, the caret
// and the ID of a double-click alone.
void ListBoxView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    UserInput input(m_handle);
    QListView::mousePressEvent(event);
}

void ListBoxView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    UserInput input(m_handle);
    QListView::mouseMoveEvent(event);
}

void ListBoxView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    UserInput input(m_handle);
    QListView::mouseReleaseEvent(event);
}

void ListBoxView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    {
        UserInput input(m_handle);
        QListView::mouseDoubleClickEvent(event);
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
    UserInput input(m_handle);
    const bool navigation = IsNavigationKey(event->key());
    // The caret starts on the first line, so that End goes to the last
    // line and Down to the second, as from a caret there.
    if (navigation && !currentIndex().isValid() && model()->rowCount() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    QListView::keyPressEvent(event);
    // A key that leaves the caret where it is (Home on the first line)
    // still selects the line it lands on.
    if (navigation && !selectionModel()->hasSelection() && currentIndex().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
}

void ListBoxView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    ++m_handle.paints;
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
        const std::string_view line = model.Line(row);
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
    // The view visits every row to lay the list out; in batches, a million
    // rows show as soon as the first batch is placed, and the rest follow
    // while the program waits for the user.
    m_view->setLayoutMode(QListView::Batched);
    m_view->setBatchSize(20000);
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
        const std::string_view line = m_model.Line(selected);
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
        return m_model.Add(text ? std::string_view(text) : std::string_view());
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
