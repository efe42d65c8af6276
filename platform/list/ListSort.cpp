// The list's sort: the lines placed in buckets by their first two key
// bytes, then each bucket by a radix sort on their records.

#include "platform/list/LineOrder.h"
#include "platform/list/ListOrder.h"
#include "platform/list/SortSteps.h"

#include "platform/base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace listorder {

namespace {

using order::KeyDigit;
using order::KeyOf;
using order::NextIsTrail;
using order::TrailAt;
using parallel::ForEachPart;

// Twelve bytes of a line as compared, from some depth on (letters folded,
// trail bytes not; zero past the end, which no line holds, so that a
// shorter line comes first), so that most comparisons of the sort are two
// integer compares on records that sit side by side in memory.
struct Record {
    std::uint64_t high;
    std::uint32_t low;
    std::uint32_t numbered;  // the line's number, and kLongerThanKey
};


// A line's reference, its number in the order and a copy of it, the two
// bytes that chose its bucket (kept by the sort behind), and one record.
static_assert(3 * sizeof(std::uint32_t) + sizeof(std::uint16_t) + sizeof(Record) == kCostPerLine);

constexpr size_t kKeyBytes = 12;
// Set in `numbered` where the line goes on past the key's bytes: only then
// does a tie need deeper keys.
constexpr std::uint32_t kLongerThanKey = steps::kMostLines;

// The number of the line a record stands for.
std::uint32_t LineNumber(const Record& r)
{
    return r.numbered & ~kLongerThanKey;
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

// The key at `p`, a place in a zero-terminated line at or before its end
// (sixteen bytes past the zero may be read, see ListLines), and the line's
// number.
void FillKey(Record& r, const char* p, bool trail, std::uint32_t number)
{
    if (!trail) {
        std::uint64_t high;
        std::uint64_t low;
        std::memcpy(&high, p, sizeof high);
        std::memcpy(&low, p + sizeof high, sizeof low);
        low &= 0xFFFFFFFFu;
        // Plain ASCII, the common case: no lead byte, so no trail byte.
        if (((high | low) & 0x8080808080808080ULL) == 0 && !order::HasZero(high) && !order::HasZero(low | 0xFFFFFFFF00000000ULL)) {
            r.high = __builtin_bswap64(FoldAscii(high));
            r.low = __builtin_bswap32(static_cast<std::uint32_t>(FoldAscii(low)));
            r.numbered = number | (p[kKeyBytes] != 0 ? kLongerThanKey : 0);
            return;
        }
    }
    r.high = 0;
    r.low = 0;
    size_t j = 0;
    for (; j < kKeyBytes && p[j] != 0; ++j) {
        const auto c = static_cast<unsigned char>(p[j]);
        const std::uint32_t key = KeyOf(c, trail);
        trail = NextIsTrail(c, trail);
        if (j < 8)
            r.high |= std::uint64_t{ key } << (8 * (7 - j));
        else
            r.low |= key << (8 * (11 - j));
    }
    r.numbered = number | (j == kKeyBytes && p[j] != 0 ? kLongerThanKey : 0);
}

// The first four key bytes at `p`, zero past the line's end: the bucket's
// two and the two that order lines within it first.
std::uint32_t KeyQuad(const char* p, bool trail)
{
    std::uint32_t quad = 0;
    for (size_t j = 0; j < 4; ++j) {
        const auto c = static_cast<unsigned char>(p[j]);
        // A line ending here (j == 0 included, where a shift by 32 would be
        // undefined) has zeros for the bytes it lacks.
        if (c == 0)
            return j == 0 ? 0 : quad << (8 * (4 - j));
        quad = (quad << 8) | KeyOf(c, trail);
        trail = NextIsTrail(c, trail);
    }
    return quad;
}

unsigned KeyByte(const Record& r, size_t byte)
{
    return byte < 8 ? static_cast<unsigned>(r.high >> (56 - 8 * byte)) & 0xFF
                    : static_cast<unsigned>(r.low >> (88 - 8 * byte)) & 0xFF;
}

// How many leading key bytes all records share.
size_t CommonKeyBytes(const Record* first, const Record* last)
{
    std::uint64_t high = 0;
    std::uint32_t low = 0;
    for (const Record* r = first; r != last; ++r) {
        high |= r->high ^ first->high;
        low |= r->low ^ first->low;
    }
    if (high != 0)
        return static_cast<size_t>(__builtin_clzll(high)) / 8;
    if (low != 0)
        return 8 + static_cast<size_t>(__builtin_clz(low)) / 8;
    return kKeyBytes;
}

// Two records in the list's order: their keys, then the lines' numbers.
bool KeyLess(const Record& a, const Record& b)
{
    const int keys = a.high != b.high ? (a.high < b.high ? -1 : 1) : a.low != b.low ? (a.low < b.low ? -1 : 1) : 0;
    return order::Before(keys, LineNumber(a), LineNumber(b));
}

using steps::Stop;

bool Stopped(const Stop* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

struct Range {
    size_t begin;
    size_t end;
    size_t depth;  // where the key's twelve bytes start in the line
    size_t byte;   // the key byte that orders this range, or one all share
};

// One step of the sort of a range: its records split into buckets by the
// key byte that orders them, each bucket of more than one left in `todo`.
// A radix sort on twelve key bytes at a time, in place: buckets by one key
// byte, then the next, skipping bytes a whole bucket shares. Lines that
// agree on all twelve are told apart by the next twelve, so a long common
// prefix costs a pass, not a string comparison per step of a sort. Lines
// that agree so far also agree on which bytes are trail bytes. Equal lines
// end up in the order they were added. The keys of the range are filled at
// its depth.
void SplitRange(const ListLines& lines, Record* const base, Range range, std::vector<Range>& todo, unsigned threads)
{
    Record* const first = base + range.begin;
    Record* const last = base + range.end;
    range.byte = std::max(range.byte, CommonKeyBytes(first, last));
    if (range.byte == kKeyBytes) {
        // Equal keys and no line goes on past them: equal lines.
        if (std::none_of(first, last, [](const Record& r) { return (r.numbered & kLongerThanKey) != 0; })) {
            std::sort(first, last, [](const Record& a, const Record& b) { return LineNumber(a) < LineNumber(b); });
            return;
        }
        const Range deeper{ range.begin, range.end, range.depth + kKeyBytes, 0 };
        const bool trail = TrailAt(lines.Data(LineNumber(*first)), deeper.depth);
        const size_t n = range.end - range.begin;
        const size_t parts = std::max<size_t>(1, std::min<size_t>(threads, n / 4096));
        ForEachPart(threads, parts, [&](size_t p) {
            for (size_t i = range.begin + n * p / parts; i < range.begin + n * (p + 1) / parts; ++i)
                FillKey(base[i], lines.Data(LineNumber(base[i])) + deeper.depth, trail, LineNumber(base[i]));
        });
        todo.push_back(deeper);
        return;
    }
    if (last - first <= 64) {
        std::sort(first, last, KeyLess);
        for (Record* run = first; run != last;) {
            Record* end = run + 1;
            while (end != last && end->high == run->high && end->low == run->low)
                ++end;
            if (end - run > 1)
                todo.push_back(
                    { static_cast<size_t>(run - base), static_cast<size_t>(end - base), range.depth, kKeyBytes });
            run = end;
        }
        return;
    }
    size_t count[256] = {};
    for (const Record* r = first; r != last; ++r)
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
            Record r = first[next[b]];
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

void SortRange(const ListLines& lines, Record* const base, Range whole, const Stop* stop = nullptr)
{
    std::vector<Range> todo;
    if (whole.end - whole.begin > 1)
        todo.push_back(whole);
    while (!todo.empty() && !Stopped(stop)) {
        const Range range = todo.back();
        todo.pop_back();
        SplitRange(lines, base, range, todo, 1);
    }
}

using steps::kLinesPerThread;
using steps::kDigits;


// The lines from `first` on, split into slices in the order of adding.
struct Slices {
    const ListLines& lines;
    std::uint32_t first;
    size_t n;
    size_t count;
    size_t Begin(size_t s) const { return first + n * s / count; }
};

// The prefix that all lines share tells nothing apart: the buckets start
// after it. Each slice measures its own against the first line.
size_t SharedPrefix(const Slices& slices, unsigned threads)
{
    const char* const line0 = slices.lines.Data(slices.first);
    std::vector<size_t> common(slices.count);
    ForEachPart(threads, slices.count, [&](size_t s) {
        size_t c = std::strlen(line0);
        for (size_t i = slices.Begin(s); i < slices.Begin(s + 1) && c > 0; ++i) {
            // Both end with a zero byte, where they differ unless both end.
            const char* const t = slices.lines.Data(static_cast<std::uint32_t>(i));
            size_t k = 0;
            while (k < c && t[k] == line0[k])
                ++k;
            c = k;
        }
        common[s] = c;
    });
    return *std::min_element(common.begin(), common.end());
}

// Where a bucket's lines begin among the placed numbers, per slice: each
// line's bucket is its first two key bytes at `depth`.
using SlicePlaces = std::vector<std::vector<std::uint32_t>>;

// Every slice counts its own lines per bucket, so that it then places them
// without meeting another slice; false when a line does not begin with the
// first line's `depth` bytes.
bool CountPerSlice(const Slices& slices, size_t depth, bool trail, unsigned threads, const Stop* stop,
                   SlicePlaces& count)
{
    const char* const line0 = slices.lines.Data(slices.first);
    count.assign(slices.count, std::vector<std::uint32_t>(kDigits));
    std::atomic<bool> shared{ true };
    ForEachPart(threads, slices.count, [&](size_t s) {
        std::vector<std::uint32_t>& mine = count[s];
        bool alike = true;
        for (size_t i = slices.Begin(s); i < slices.Begin(s + 1) && (i % 65536 != 0 || !Stopped(stop)); ++i) {
            const char* const line = slices.lines.Data(static_cast<std::uint32_t>(i));
            // Past a line that ends before `depth` nothing may be read.
            alike = alike && std::strncmp(line, line0, depth) == 0;
            if (alike)
                ++mine[KeyDigit(line + depth, trail)];
        }
        if (!alike)
            shared.store(false, std::memory_order_relaxed);
    });
    return shared.load();
}

}  // namespace

namespace steps {

std::vector<size_t> PlaceBuckets(std::vector<std::vector<std::uint32_t>>& place, unsigned threads)
{
    // Each thread takes a run of buckets: first their sizes, then, once
    // every bucket's start is known, each slice's place in them.
    std::vector<size_t> bucketStart(kDigits + 1);
    ForEachPart(threads, threads, [&](size_t p) {
        for (size_t d = kDigits * p / threads; d < kDigits * (p + 1) / threads; ++d) {
            size_t size = 0;
            for (const std::vector<std::uint32_t>& slice : place)
                size += slice[d];
            bucketStart[d + 1] = size;
        }
    });
    for (size_t d = 0; d < kDigits; ++d)
        bucketStart[d + 1] += bucketStart[d];
    ForEachPart(threads, threads, [&](size_t p) {
        for (size_t d = kDigits * p / threads; d < kDigits * (p + 1) / threads; ++d) {
            size_t at = bucketStart[d];
            for (std::vector<std::uint32_t>& slice : place) {
                const size_t count = slice[d];
                slice[d] = static_cast<std::uint32_t>(at);
                at += count;
            }
        }
    });
    return bucketStart;
}

std::vector<std::uint32_t> LinesOf(const Counts& counted, size_t bucket, unsigned threads)
{
    const size_t n = counted.pairs.Size();
    const std::uint16_t* const pairs = counted.pairs.Data();
    const std::uint16_t* const bucketOf = counted.bucketOf.data();
    threads = ThreadsFor(n, threads);
    std::vector<std::vector<std::uint32_t>> found(threads);
    ForEachPart(threads, threads, [&](size_t p) {
        for (size_t i = n * p / threads; i < n * (p + 1) / threads; ++i) {
            if (bucketOf[pairs[i]] == bucket)
                found[p].push_back(static_cast<std::uint32_t>(i));
        }
    });
    std::vector<std::uint32_t> lines;
    lines.reserve(counted.buckets.Size(bucket));
    for (const std::vector<std::uint32_t>& part : found)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

std::vector<std::uint32_t> FirstLineOfEach(const Counts& counted, unsigned threads)
{
    const size_t n = counted.pairs.Size();
    const std::uint16_t* const pairs = counted.pairs.Data();
    const std::uint16_t* const bucketOf = counted.bucketOf.data();
    threads = ThreadsFor(n, threads);
    constexpr std::uint32_t kNone = ~std::uint32_t{ 0 };
    std::vector<std::vector<std::uint32_t>> first(threads, std::vector<std::uint32_t>(kDigits, kNone));
    ForEachPart(threads, threads, [&](size_t p) {
        std::uint32_t* const mine = first[p].data();
        for (size_t i = n * p / threads; i < n * (p + 1) / threads; ++i) {
            std::uint32_t& line = mine[bucketOf[pairs[i]]];
            if (line == kNone)
                line = static_cast<std::uint32_t>(i);
        }
    });
    // The earlier part's first line is the earlier.
    for (size_t p = threads; p-- > 1;) {
        for (size_t b = 0; b < kDigits; ++b)
            first[p - 1][b] = std::min(first[p - 1][b], first[p][b]);
    }
    return std::move(first[0]);
}

}  // namespace steps

namespace {

size_t Size(const Range& r)
{
    return r.end - r.begin;
}

// Whether range `a` is sorted after range `b`: the larger first; of equal
// ones, the one placed first. The heap of ranges keeps the next on top.
bool SortedAfter(const Range& a, const Range& b)
{
    return Size(a) != Size(b) ? Size(a) < Size(b) : a.begin > b.begin;
}

// Sorts the records of the ranges on up to `threads` threads, the largest
// first, so that no thread is left with a big one at the end. A range too
// big for that (names are far from even: many lines begin alike) is first
// split a step at a time.
void SortRanges(const ListLines& lines, std::vector<Range> parts, Record* records, size_t n, unsigned threads,
                const Stop* stop)
{
    std::make_heap(parts.begin(), parts.end(), SortedAfter);
    const size_t big = std::max<size_t>(kLinesPerThread, n / (4 * threads));
    while (threads > 1 && !parts.empty() && Size(parts.front()) > big && !Stopped(stop)) {
        std::pop_heap(parts.begin(), parts.end(), SortedAfter);
        const Range range = parts.back();
        parts.pop_back();
        const size_t before = parts.size();
        SplitRange(lines, records, range, parts, threads);
        for (size_t i = before; i < parts.size(); ++i)
            std::push_heap(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, SortedAfter);
    }
    std::sort_heap(parts.begin(), parts.end(), SortedAfter);
    std::reverse(parts.begin(), parts.end());
    ForEachPart(threads, parts.size(), [&](size_t p) { SortRange(lines, records, parts[p], stop); });
}

// A block of records from malloc.
struct FreeRecords {
    void operator()(Record* p) const { std::free(p); }
};
using OwnedRecords = std::unique_ptr<Record, FreeRecords>;

OwnedRecords NewRecords(size_t n)
{
    OwnedRecords records(static_cast<Record*>(std::malloc(std::max<size_t>(n, 1) * sizeof(Record))));
    if (!records)
        throw std::bad_alloc();
    return records;
}

// Few lines: every key from the line's start, one radix sort.
void SortAlone(const ListLines& lines, std::uint32_t first, size_t n, std::uint32_t* numbers)
{
    const OwnedRecords records = NewRecords(n);
    for (size_t i = 0; i < n; ++i) {
        FillKey(records.get()[i], lines.Data(static_cast<std::uint32_t>(first + i)), false,
                static_cast<std::uint32_t>(first + i));
    }
    SortRange(lines, records.get(), { 0, n, 0, 0 });
    for (size_t i = 0; i < n; ++i)
        numbers[i] = LineNumber(records.get()[i]);
}

}  // namespace

namespace steps {

size_t SampledPrefix(const ListLines& lines, std::uint32_t first, size_t n)
{
    const char* const line0 = lines.Data(first);
    size_t c = std::strlen(line0);
    constexpr size_t kSample = 4096;
    for (size_t k = 1; k < kSample && c > 0; ++k) {
        const char* const t = lines.Data(static_cast<std::uint32_t>(first + n * k / kSample));
        size_t j = 0;
        while (j < c && t[j] == line0[j])
            ++j;
        c = j;
    }
    return c;
}

unsigned ThreadsFor(size_t n, unsigned maxThreads)
{
    return static_cast<unsigned>(std::clamp<size_t>(n / kLinesPerThread, 1, std::max(1u, maxThreads ? maxThreads : Threads())));
}

size_t Buckets::Of(size_t place) const
{
    return static_cast<size_t>(std::upper_bound(start.begin(), start.end(), place) - start.begin()) - 1;
}

Buckets Place(const ListLines& lines, std::uint32_t first, size_t n, std::uint32_t* numbers, unsigned threads,
              const Stop* stop, Counts* counted)
{
    const Slices slices{ lines, first, n, threads };
    Buckets buckets;
    SlicePlaces place;
    const std::uint16_t* pairs = nullptr;
    if (counted && counted->Counted() && counted->perSlice.size() == slices.count && counted->pairs.Size() == n) {
        buckets = counted->buckets;
        place = std::move(counted->perSlice);
        counted->perSlice.clear();
        pairs = counted->pairs.Data();
    } else {
        // The prefix is taken from a sample, and checked as the lines are
        // counted: that saves a pass over them but where the sample misses a line.
        buckets.depth = SampledPrefix(lines, first, n);
        buckets.trail = TrailAt(lines.Data(first), buckets.depth);
        if (!CountPerSlice(slices, buckets.depth, buckets.trail, threads, stop, place)) {
            buckets.depth = SharedPrefix(slices, threads);
            buckets.trail = TrailAt(lines.Data(first), buckets.depth);
            CountPerSlice(slices, buckets.depth, buckets.trail, threads, stop, place);
        }
        buckets.start = PlaceBuckets(place, threads);
    }
    ForEachPart(threads, slices.count, [&](size_t s) {
        std::uint32_t* const next = place[s].data();
        for (size_t i = slices.Begin(s); i < slices.Begin(s + 1); ++i) {
            if (i % 65536 == 0 && Stopped(stop))
                return;
            const unsigned bucket = pairs ? counted->bucketOf[pairs[i - first]]
                                          : KeyDigit(lines.Data(static_cast<std::uint32_t>(i)) + buckets.depth, buckets.trail);
            numbers[next[bucket]++] = static_cast<std::uint32_t>(i);
        }
    });
    return buckets;
}

void SortBucket(const ListLines& lines, const Buckets& buckets, std::uint32_t* numbers, size_t count,
                unsigned threads, const Stop* stop)
{
    if (count < 2)
        return;
    // The records live only while their bucket sorts: the sort takes each
    // line's number and one bucket's records at a time on top.
    const OwnedRecords records = NewRecords(count);
    Record* const r = records.get();
    const size_t parts = std::max<size_t>(1, std::min<size_t>(threads, count / kLinesPerThread));
    ForEachPart(threads, parts, [&](size_t p) {
        for (size_t i = count * p / parts; i < count * (p + 1) / parts && (i % 65536 != 0 || !Stopped(stop)); ++i)
            FillKey(r[i], lines.Data(numbers[i]) + buckets.depth, buckets.trail, numbers[i]);
    });
    if (Stopped(stop))
        return;
    // The bucket's lines share their first two key bytes.
    SortRanges(lines, { Range{ 0, count, buckets.depth, 2 } }, r, count, threads, stop);
    if (Stopped(stop))
        return;
    for (size_t i = 0; i < count; ++i)
        numbers[i] = LineNumber(r[i]);
}

std::vector<std::uint32_t> SortPiece(const ListLines& lines, const Buckets& buckets, const std::uint32_t* numbers,
                                     size_t count, size_t rank, size_t& begin)
{
    // The lines that share a key's beginning with the line at `rank` are
    // one run in the order: the run is narrowed two key bytes at a time
    // until it is small enough to sort.
    // A bucket's lines lie far apart: each is asked for this many ahead.
    constexpr size_t kAhead = 16;
    auto narrow = [&](const std::uint32_t* in, size_t n, auto wordOf) {
        std::vector<std::uint32_t> below(65537);
        std::vector<std::uint16_t> word(n);
        const unsigned threads = ThreadsFor(n, 0);
        ForEachPart(threads, threads, [&](size_t p) {
            const size_t end = n * (p + 1) / threads;
            for (size_t i = n * p / threads; i < end; ++i) {
                if (i + 2 * kAhead < end)
                    lines.PrefetchRef(in[i + 2 * kAhead]);
                if (i + kAhead < end)
                    lines.Prefetch(in[i + kAhead]);
                word[i] = wordOf(i);
            }
        });
        for (size_t i = 0; i < n; ++i)
            ++below[word[i] + 1u];
        for (size_t w = 1; w < below.size(); ++w)
            below[w] += below[w - 1];
        const size_t chosen = static_cast<size_t>(std::upper_bound(below.begin(), below.end(), rank) - below.begin()) - 1;
        rank -= below[chosen];
        begin += below[chosen];
        std::vector<std::uint32_t> run;
        run.reserve(below[chosen + 1] - below[chosen]);
        for (size_t i = 0; i < n; ++i) {
            if (word[i] == chosen)
                run.push_back(in[i]);
        }
        return run;
    };
    begin = 0;
    // The bucket's two key bytes are known; its lines may end inside the
    // next two.
    std::vector<std::uint32_t> run = narrow(numbers, count, [&](size_t i) {
        return static_cast<std::uint16_t>(KeyQuad(lines.Data(numbers[i]) + buckets.depth, buckets.trail));
    });
    size_t shared = 4;
    constexpr size_t kSortAtOnce = 32768;
    while (run.size() >= kSortAtOnce) {
        const char* const line = lines.Data(run.front());
        // Lines that agree up to where they end are equal: already in the
        // order of adding.
        if (std::strlen(line) < buckets.depth + shared)
            return run;
        const size_t at = buckets.depth + shared;
        const bool trail = TrailAt(line, at);
        run = narrow(run.data(), run.size(),
                     [&](size_t i) { return static_cast<std::uint16_t>(KeyDigit(lines.Data(run[i]) + at, trail)); });
        shared += 2;
    }
    if (run.size() > 1) {
        const size_t at = buckets.depth + shared;
        const bool trail = TrailAt(lines.Data(run.front()), at);
        const OwnedRecords records = NewRecords(run.size());
        Record* const r = records.get();
        for (size_t i = 0; i < run.size(); ++i) {
            // The shared bytes of a line that ended there are its zero.
            const char* const line = lines.Data(run[i]);
            FillKey(r[i], line + std::min(at, std::strlen(line)), trail, run[i]);
        }
        SortRange(lines, r, { 0, run.size(), at, 0 });
        for (size_t i = 0; i < run.size(); ++i)
            run[i] = LineNumber(r[i]);
    }
    return run;
}

}  // namespace steps

void Sort(const ListLines& lines, std::uint32_t first, Rows& order, unsigned maxThreads)
{
    if (first >= lines.Size())
        return;
    if (lines.Size() > steps::kMostLines)
        throw std::bad_alloc();
    const size_t n = lines.Size() - first;
    const size_t before = order.Size();
    order.Grow(n);
    std::uint32_t* const numbers = order.Data() + before;
    if (n < kDigits) {
        SortAlone(lines, first, n, numbers);
        return;
    }
    const unsigned threads = steps::ThreadsFor(n, maxThreads);
    const steps::Buckets buckets = steps::Place(lines, first, n, numbers, threads);
    // The big buckets one at a time on every thread, then the others side
    // by side, the largest first.
    const size_t big = std::max<size_t>(kLinesPerThread, n / (4 * threads));
    std::vector<size_t> small;
    for (size_t d = 0; d < kDigits; ++d) {
        const size_t count = buckets.start[d + 1] - buckets.start[d];
        if (count > big)
            steps::SortBucket(lines, buckets, numbers + buckets.start[d], count, threads);
        else if (count > 1)
            small.push_back(d);
    }
    std::stable_sort(small.begin(), small.end(), [&](size_t a, size_t b) {
        return buckets.start[a + 1] - buckets.start[a] > buckets.start[b + 1] - buckets.start[b];
    });
    ForEachPart(threads, small.size(), [&](size_t i) {
        const size_t d = small[i];
        steps::SortBucket(lines, buckets, numbers + buckets.start[d], buckets.start[d + 1] - buckets.start[d], 1);
    });
}

}  // namespace listorder
