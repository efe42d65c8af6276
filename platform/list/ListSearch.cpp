// The letter search: the row that typing a line's beginning selects.

#include "platform/list/LineOrder.h"
#include "platform/list/ListOrder.h"

#include <algorithm>

namespace listorder {

namespace {

// The first row from `low` on where `pred` of the row's comparison with the
// key fails, in rows where it holds up to some row and fails from there.
template <class Compare, class Pred>
int PartitionPoint(int low, int count, Compare compare, Pred pred)
{
    int high = count;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (pred(compare(mid)))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// In the list's order the lines that begin with the key are one run: `from`
// when it is in the run, else the run's first row.
template <class Compare>
int FindInRun(int count, Compare compare, int from)
{
    const int first = PartitionPoint(0, count, compare, [](int c) { return c < 0; });
    const int last = PartitionPoint(first, count, compare, [](int c) { return c == 0; });
    if (first == last)
        return -1;
    return from >= first && from < last ? from : first;
}

template <class Compare>
int FindWrappingRound(int count, Compare compare, int from)
{
    for (int k = 0; k < count; ++k) {
        const int row = (from + k) % count;
        if (compare(row) == 0)
            return row;
    }
    return -1;
}

// `textOf(row)` is the text of the line a row shows.
template <class TextOf>
int FindKeyIn(int count, TextOf textOf, bool sorted, std::string_view key, int from)
{
    if (count == 0 || key.empty())
        return -1;
    from = std::clamp(from, 0, count);
    // Inline, as the search compares in a tight loop.
    auto compare = [&](int row) { return order::CompareBeginning(textOf(row), key); };
    return sorted ? FindInRun(count, compare, from) : FindWrappingRound(count, compare, from);
}

}  // namespace

int FindKey(const ListLines& lines, const Rows& rows, bool sorted, std::string_view key, int from)
{
    return FindKeyIn(static_cast<int>(rows.Size()), [&](int row) { return lines.Text(rows[static_cast<size_t>(row)]); },
                     sorted, key, from);
}

int FindKey(const ListLines& lines, size_t count, bool sorted, std::string_view key, int from)
{
    return FindKeyIn(static_cast<int>(count), [&](int row) { return lines.Text(static_cast<std::uint32_t>(row)); },
                     sorted, key, from);
}

int FindKey(size_t count, const std::function<std::string_view(int)>& textOf, bool sorted, std::string_view key,
            int from)
{
    return FindKeyIn(static_cast<int>(count), textOf, sorted, key, from);
}

}  // namespace listorder
