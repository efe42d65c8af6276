// The first rows of the list's order, found in one pass over the lines so
// that they show before the whole sort is done.

#include "platform/list/LineOrder.h"
#include "platform/list/ListOrder.h"
#include "platform/list/SortSteps.h"

#include "platform/base/Parallel.h"

#include <algorithm>

namespace listorder {

std::vector<std::uint32_t> FirstRows(const ListLines& lines, size_t count)
{
    const size_t n = lines.Size();
    count = std::min(count, n);
    if (count == 0)
        return {};
    // Lines end at their zero byte in a ListLines: no length to take.
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        const auto* const ta = reinterpret_cast<const unsigned char*>(lines.Data(a));
        const auto* const tb = reinterpret_cast<const unsigned char*>(lines.Data(b));
        return order::Before(order::CompareKeys<true>(ta, tb, 0), a, b);
    };
    const unsigned threads = steps::ThreadsFor(n, 0);
    const size_t slices = threads;
    // Each slice keeps its own first lines in a heap, the last of them on
    // top: most lines are past it and cost one comparison.
    std::vector<std::vector<std::uint32_t>> firsts(slices);
    parallel::ForEachPart(threads, slices, [&](size_t s) {
        std::vector<std::uint32_t>& heap = firsts[s];
        heap.reserve(count);
        const size_t end = n * (s + 1) / slices;
        for (size_t i = n * s / slices; i < end; ++i) {
            const auto line = static_cast<std::uint32_t>(i);
            if (heap.size() < count) {
                heap.push_back(line);
                std::push_heap(heap.begin(), heap.end(), before);
            } else if (before(line, heap.front())) {
                std::pop_heap(heap.begin(), heap.end(), before);
                heap.back() = line;
                std::push_heap(heap.begin(), heap.end(), before);
            }
        }
    });
    std::vector<std::uint32_t> rows;
    for (const std::vector<std::uint32_t>& heap : firsts)
        rows.insert(rows.end(), heap.begin(), heap.end());
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count), rows.end(), before);
    rows.resize(count);
    return rows;
}

}  // namespace listorder
