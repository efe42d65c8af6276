#pragma once

// The sorted list box's order and sort, apart from any window system.

#include "platform/list/ListLines.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace listorder {

// What the list takes for each line on top of the line's own bytes, which
// it shares, at most: the line's 4-byte reference (twice that while the
// array grows by doubling, before any sort), and while it sorts the line's
// number in the order and the two bytes that chose its bucket, and in the
// worst case of one bucket holding every line, a copy of its number and its
// 16-byte record. A reader of lines for the list checks that memory has
// room for this much per line as it reads them.
constexpr size_t kCostPerLine = 3 * sizeof(std::uint32_t) + sizeof(std::uint16_t) + 16;

// The sorted style's order: ASCII letters compare without case, every other
// byte (both bytes of a double-byte character included) by its value, a
// shorter line before a longer one it begins; equal lines keep the order
// they were added in.
bool Less(std::string_view a, std::string_view b);

// Appends to `order` the numbers of the lines from `first` to the last, in
// the list's order (equal lines by number). Runs on up to `maxThreads`
// threads, or Threads() for 0; the result does not depend on how many.
void Sort(const ListLines& lines, std::uint32_t first, Rows& order, unsigned maxThreads = 0);

// The numbers of the first `count` lines in the list's order (all of them
// when there are fewer), the first rows Sort would give: found in one pass
// over the lines, on up to Threads() threads, so that they can be shown
// before the whole sort is done.
std::vector<std::uint32_t> FirstRows(const ListLines& lines, size_t count);

// The sort's thread count; 0 (the default) takes one per processor this
// process may run on.
void SetThreads(unsigned count);
unsigned Threads();

// Where a line's beginning stands against `key` in the list's order:
// below (<0), beginning with the key (0) or above (>0). Letters compare
// without case, trail bytes as they are, as Less compares them.
int CompareBeginning(std::string_view line, std::string_view key);

// The row that typing `key` selects: the first row from `from` on, wrapping
// round, whose line begins with the key; ASCII letters compare without
// case, the trail bytes of double-byte characters exactly. -1 when no line
// matches. `sorted`
// says that `rows` is in the list's order, so that the matches are one run.
int FindKey(const ListLines& lines, const Rows& rows, bool sorted, std::string_view key, int from);
// The same where the rows are the first `count` lines in their order.
int FindKey(const ListLines& lines, size_t count, bool sorted, std::string_view key, int from);
// The same where `textOf(row)` is the text of the line a row shows.
int FindKey(size_t count, const std::function<std::string_view(int)>& textOf, bool sorted, std::string_view key,
            int from);

}  // namespace listorder
