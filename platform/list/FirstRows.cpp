// The first rows of the list's order, found in one pass over the lines so
// that they show before the whole sort is done.

#include "platform/list/LineOrder.h"
#include "platform/list/ListOrder.h"
#include "platform/list/SortSteps.h"

#include "platform/base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace listorder {

namespace {

// The first two bytes at `p`, as they are: the bucket is a function of
// them, taken per pair once the lines are counted.
inline unsigned RawPair(const char* p)
{
    return static_cast<unsigned>(static_cast<unsigned char>(p[0])) << 8 | static_cast<unsigned char>(p[1]);
}

// The bucket of each pair of bytes.
std::vector<std::uint16_t> BucketOfPair(bool trail)
{
    std::vector<std::uint16_t> bucket(steps::kDigits);
    for (unsigned pair = 0; pair < steps::kDigits; ++pair) {
        // Past a zero byte the line has ended: what follows is not its.
        const char bytes[2] = { static_cast<char>(pair >> 8), static_cast<char>(pair >> 8 ? pair & 0xFF : 0) };
        bucket[pair] = static_cast<std::uint16_t>(order::KeyDigit(bytes, trail));
    }
    return bucket;
}



// The first `count` rows (at least one) on `threads` threads, one slice of
// the lines each. With `counted`, every slice also counts its lines per
// bucket as Place would, and keeps each line's two bytes that choose its
// bucket: the pass reads those bytes anyway, where a pass of its own would
// read every line again. The bytes are counted as they are and made
// buckets once per slice, which keeps the case folding and the lead bytes
// out of the loop.
std::vector<std::uint32_t> FirstRowsIn(const ListLines& lines, size_t count, unsigned threads,
                                       steps::Counts* counted)
{
    const size_t n = lines.Size();
    // Lines end at their zero byte in a ListLines: no length to take.
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        const auto* const ta = reinterpret_cast<const unsigned char*>(lines.Data(a));
        const auto* const tb = reinterpret_cast<const unsigned char*>(lines.Data(b));
        return order::Before(order::CompareKeys<true>(ta, tb, 0), a, b);
    };
    const size_t slices = threads;
    const char* const line0 = lines.Data(0);
    const size_t depth = counted ? steps::SampledPrefix(lines, 0, n) : 0;
    const bool trail = order::TrailAt(line0, depth);
    std::atomic<bool> shared{ true };
    std::uint16_t* pairs = nullptr;
    if (counted) {
        // Each slice's counts are made on its own thread.
        counted->perSlice.resize(slices);
        counted->bucketOf = BucketOfPair(trail);
        counted->pairs.Grow(n);
        pairs = counted->pairs.Data();
    }
    // Each slice keeps its own first lines in a heap, the last of them on
    // top: most lines are past it and cost one comparison.
    std::vector<std::vector<std::uint32_t>> firsts(slices);
    parallel::ForEachPart(threads, slices, [&](size_t s) {
        std::vector<std::uint32_t>& heap = firsts[s];
        heap.reserve(count);
        // Per pair of bytes, then per bucket.
        std::vector<std::uint32_t> perPair(counted ? steps::kDigits : 0);
        std::uint32_t* const mine = counted ? perPair.data() : nullptr;
        bool alike = true;
        const size_t end = n * (s + 1) / slices;
        for (size_t i = n * s / slices; i < end; ++i) {
            const auto line = static_cast<std::uint32_t>(i);
            if (mine) {
                const char* const text = lines.Data(line);
                // Past a line that ends before `depth` nothing may be read.
                alike = alike && (depth == 0 || std::strncmp(text, line0, depth) == 0);
                if (alike) {
                    const unsigned pair = RawPair(text + depth);
                    pairs[i] = static_cast<std::uint16_t>(pair);
                    ++mine[pair];
                }
            }
            if (heap.size() < count) {
                heap.push_back(line);
                std::push_heap(heap.begin(), heap.end(), before);
            } else if (before(line, heap.front())) {
                std::pop_heap(heap.begin(), heap.end(), before);
                heap.back() = line;
                std::push_heap(heap.begin(), heap.end(), before);
            }
        }
        // In order, on the slice's own thread: the slices' first lines are
        // then merged, not sorted again together.
        std::sort_heap(heap.begin(), heap.end(), before);
        if (mine) {
            std::vector<std::uint32_t>& perBucket = counted->perSlice[s];
            perBucket.assign(steps::kDigits, 0);
            for (unsigned pair = 0; pair < steps::kDigits; ++pair)
                perBucket[counted->bucketOf[pair]] += perPair[pair];
        }
        if (!alike)
            shared.store(false, std::memory_order_relaxed);
    });
    if (counted) {
        if (shared.load()) {
            counted->buckets.depth = depth;
            counted->buckets.trail = trail;
            counted->buckets.start = steps::PlaceBuckets(counted->perSlice, threads);
        } else {
            counted->Clear();
        }
    }
    // The least next line of every slice, the least on top.
    struct Next {
        size_t slice;
        size_t at;
    };
    auto after = [&](const Next& a, const Next& b) { return before(firsts[b.slice][b.at], firsts[a.slice][a.at]); };
    std::vector<Next> heads;
    for (size_t s = 0; s < slices; ++s)
        if (!firsts[s].empty())
            heads.push_back({ s, 0 });
    std::make_heap(heads.begin(), heads.end(), after);
    std::vector<std::uint32_t> rows;
    rows.reserve(count);
    while (rows.size() < count && !heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), after);
        Next& next = heads.back();
        rows.push_back(firsts[next.slice][next.at]);
        if (++next.at < firsts[next.slice].size())
            std::push_heap(heads.begin(), heads.end(), after);
        else
            heads.pop_back();
    }
    return rows;
}

}  // namespace

std::vector<std::uint32_t> FirstRows(const ListLines& lines, size_t count)
{
    count = std::min(count, lines.Size());
    if (count == 0)
        return {};
    return FirstRowsIn(lines, count, steps::ThreadsFor(lines.Size(), 0), nullptr);
}

namespace steps {

std::vector<std::uint32_t> FirstRowsCounting(const ListLines& lines, size_t count, unsigned threads, Counts& counted)
{
    counted.Clear();
    count = std::min(count, lines.Size());
    if (count == 0)
        return {};
    return FirstRowsIn(lines, count, threads, &counted);
}

}  // namespace steps

}  // namespace listorder
