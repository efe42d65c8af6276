#include "platform/list/ListOrder.h"
#include "platform/list/SortSteps.h"

#include "platform/base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace listorder {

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

using parallel::ForEachPart;

// Twelve bytes of a line as compared, from some depth on (letters folded,
// trail bytes not; zero past the end, which no line holds, so that a
// shorter line comes first), so that most comparisons of the sort are two
// integer compares on records that sit side by side in memory.
struct Record {
    std::uint64_t high;
    std::uint32_t low;
    std::uint32_t added;  // the line's number, and kGoesOn
};


// A line's reference, its number in the order and a copy of it, two key
// bytes, and one record.
static_assert(3 * sizeof(std::uint32_t) + sizeof(std::uint16_t) + sizeof(Record) == kCostPerLine);

constexpr size_t kKeyBytes = 12;
// The line goes on past the key's bytes: only then does a tie need deeper keys.
constexpr std::uint32_t kGoesOn = 0x80000000u;

std::uint32_t Added(const Record& r)
{
    return r.added & ~kGoesOn;
}

bool TrailAt(const char* line, size_t depth)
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

bool HasZero(std::uint64_t x)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    return ((x - ones) & ~x & (ones * 0x80)) != 0;
}

// The key at `p`, a place in a zero-terminated line at or before its end
// (sixteen bytes past the zero may be read, see ListLines), and the line's
// number `added`.
void FillKey(Record& r, const char* p, bool trail, std::uint32_t added)
{
    if (!trail) {
        std::uint64_t high;
        std::uint64_t low;
        std::memcpy(&high, p, sizeof high);
        std::memcpy(&low, p + sizeof high, sizeof low);
        low &= 0xFFFFFFFFu;
        // Plain ASCII, the common case: no lead byte, so no trail byte.
        if (((high | low) & 0x8080808080808080ULL) == 0 && !HasZero(high) && !HasZero(low | 0xFFFFFFFF00000000ULL)) {
            r.high = __builtin_bswap64(FoldAscii(high));
            r.low = __builtin_bswap32(static_cast<std::uint32_t>(FoldAscii(low)));
            r.added = added | (p[kKeyBytes] != 0 ? kGoesOn : 0);
            return;
        }
    }
    r.high = 0;
    r.low = 0;
    size_t j = 0;
    for (; j < kKeyBytes && p[j] != 0; ++j) {
        const auto c = static_cast<unsigned char>(p[j]);
        const std::uint32_t key = trail ? c : kBytes.fold[c];
        trail = !trail && kBytes.lead[c];
        if (j < 8)
            r.high |= std::uint64_t{ key } << (8 * (7 - j));
        else
            r.low |= key << (8 * (11 - j));
    }
    r.added = added | (j == kKeyBytes && p[j] != 0 ? kGoesOn : 0);
}

// The first two key bytes at `p`, as FillKey has them.
unsigned KeyDigit(const char* p, bool trail)
{
    const auto c0 = static_cast<unsigned char>(p[0]);
    if (c0 == 0)
        return 0;
    const unsigned k0 = trail ? c0 : kBytes.fold[c0];
    trail = !trail && kBytes.lead[c0];
    const auto c1 = static_cast<unsigned char>(p[1]);
    return (k0 << 8) | (trail ? c1 : kBytes.fold[c1]);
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
        quad = (quad << 8) | (trail ? c : kBytes.fold[c]);
        trail = !trail && kBytes.lead[c];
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

bool KeyLess(const Record& a, const Record& b)
{
    if (a.high != b.high)
        return a.high < b.high;
    if (a.low != b.low)
        return a.low < b.low;
    return Added(a) < Added(b);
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

// A radix sort on twelve key bytes at a time, in place: buckets by one key
// byte, then the next, skipping bytes a whole bucket shares. Lines that
// agree on all twelve are told apart by the next twelve, so a long common
// prefix costs a pass, not a string comparison per step of a sort. Lines
// that agree so far also agree on which bytes are trail bytes. Equal lines
// end up in the order they were added. The keys of the range are filled at
// its depth.
void Step(const ListLines& lines, Record* const base, Range range, std::vector<Range>& todo, unsigned threads)
{
    Record* const first = base + range.begin;
    Record* const last = base + range.end;
    range.byte = std::max(range.byte, CommonKeyBytes(first, last));
    if (range.byte == kKeyBytes) {
        // Equal keys and no line goes on past them: equal lines.
        if (std::none_of(first, last, [](const Record& r) { return (r.added & kGoesOn) != 0; })) {
            std::sort(first, last, [](const Record& a, const Record& b) { return Added(a) < Added(b); });
            return;
        }
        const Range deeper{ range.begin, range.end, range.depth + kKeyBytes, 0 };
        const bool trail = TrailAt(lines.Data(Added(*first)), deeper.depth);
        const size_t n = range.end - range.begin;
        const size_t parts = std::max<size_t>(1, std::min<size_t>(threads, n / 4096));
        ForEachPart(threads, parts, [&](size_t p) {
            for (size_t i = range.begin + n * p / parts; i < range.begin + n * (p + 1) / parts; ++i)
                FillKey(base[i], lines.Data(Added(base[i])) + deeper.depth, trail, Added(base[i]));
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
        Step(lines, base, range, todo, 1);
    }
}

// Below this many lines a thread costs more than it saves.
constexpr size_t kLinesPerThread = 32768;
using steps::kDigits;

}  // namespace

bool Less(std::string_view a, std::string_view b)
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

void SetThreads(unsigned count)
{
    parallel::SetThreads(count);
}

unsigned Threads()
{
    return parallel::Threads();
}

namespace {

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

// What a sample of the lines shares: at least what all of them share, and
// as a rule no more, for the count to check.
size_t SampledPrefix(const Slices& slices)
{
    const char* const line0 = slices.lines.Data(slices.first);
    size_t c = std::strlen(line0);
    constexpr size_t kSample = 4096;
    for (size_t k = 1; k < kSample && c > 0; ++k) {
        const char* const t = slices.lines.Data(static_cast<std::uint32_t>(slices.first + slices.n * k / kSample));
        size_t j = 0;
        while (j < c && t[j] == line0[j])
            ++j;
        c = j;
    }
    return c;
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

// Turns the counts into each slice's first place in each bucket, buckets
// in order and slices in order within them; returns where each bucket
// starts, and the end after the last.
std::vector<size_t> PlaceBuckets(SlicePlaces& place)
{
    std::vector<size_t> bucketStart(kDigits + 1);
    size_t at = 0;
    for (size_t d = 0; d < kDigits; ++d) {
        bucketStart[d] = at;
        for (std::vector<std::uint32_t>& slice : place) {
            const size_t count = slice[d];
            slice[d] = static_cast<std::uint32_t>(at);
            at += count;
        }
    }
    bucketStart[kDigits] = at;
    return bucketStart;
}

size_t Size(const Range& r)
{
    return r.end - r.begin;
}

// The larger range first; of equal ones, the one placed first.
bool Smaller(const Range& a, const Range& b)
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
    std::make_heap(parts.begin(), parts.end(), Smaller);
    const size_t big = std::max<size_t>(kLinesPerThread, n / (4 * threads));
    while (threads > 1 && !parts.empty() && Size(parts.front()) > big && !Stopped(stop)) {
        std::pop_heap(parts.begin(), parts.end(), Smaller);
        const Range range = parts.back();
        parts.pop_back();
        const size_t before = parts.size();
        Step(lines, records, range, parts, threads);
        for (size_t i = before; i < parts.size(); ++i)
            std::push_heap(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, Smaller);
    }
    std::sort_heap(parts.begin(), parts.end(), Smaller);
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
        numbers[i] = Added(records.get()[i]);
}

}  // namespace

namespace steps {

unsigned ThreadsFor(size_t n, unsigned maxThreads)
{
    return static_cast<unsigned>(std::clamp<size_t>(n / kLinesPerThread, 1, std::max(1u, maxThreads ? maxThreads : Threads())));
}

size_t Buckets::Of(size_t place) const
{
    return static_cast<size_t>(std::upper_bound(start.begin(), start.end(), place) - start.begin()) - 1;
}

Buckets Place(const ListLines& lines, std::uint32_t first, size_t n, std::uint32_t* numbers, std::uint16_t* words,
              unsigned threads, const Stop* stop)
{
    const Slices slices{ lines, first, n, threads };
    Buckets buckets;
    // The prefix is taken from a sample, and checked as the lines are
    // counted: that saves a pass over them but where the sample misses a line.
    SlicePlaces place;
    buckets.depth = SampledPrefix(slices);
    buckets.trail = TrailAt(lines.Data(first), buckets.depth);
    if (!CountPerSlice(slices, buckets.depth, buckets.trail, threads, stop, place)) {
        buckets.depth = SharedPrefix(slices, threads);
        buckets.trail = TrailAt(lines.Data(first), buckets.depth);
        CountPerSlice(slices, buckets.depth, buckets.trail, threads, stop, place);
    }
    buckets.start = PlaceBuckets(place);
    ForEachPart(threads, slices.count, [&](size_t s) {
        std::vector<std::uint32_t>& next = place[s];
        for (size_t i = slices.Begin(s); i < slices.Begin(s + 1); ++i) {
            if (i % 65536 == 0 && Stopped(stop))
                return;
            const char* const at = lines.Data(static_cast<std::uint32_t>(i)) + buckets.depth;
            if (words) {
                const std::uint32_t quad = KeyQuad(at, buckets.trail);
                const size_t place = next[quad >> 16]++;
                numbers[place] = static_cast<std::uint32_t>(i);
                words[place] = static_cast<std::uint16_t>(quad);
            } else {
                numbers[next[KeyDigit(at, buckets.trail)]++] = static_cast<std::uint32_t>(i);
            }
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
        numbers[i] = Added(r[i]);
}

std::vector<std::uint32_t> SortPiece(const ListLines& lines, const Buckets& buckets, const std::uint32_t* numbers,
                                     const std::uint16_t* words, size_t count, size_t rank, size_t& begin)
{
    // The lines that share a key's beginning with the line at `rank` are
    // one run in the order: the run is narrowed two key bytes at a time,
    // from the words, then from the lines, until it is small enough to sort.
    auto narrow = [&](const std::uint32_t* in, size_t n, auto wordOf) {
        std::vector<std::uint32_t> below(65537);
        std::vector<std::uint16_t> word(n);
        const unsigned threads = ThreadsFor(n, 0);
        ForEachPart(threads, threads, [&](size_t p) {
            for (size_t i = n * p / threads; i < n * (p + 1) / threads; ++i)
                word[i] = wordOf(i);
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
    std::vector<std::uint32_t> run = narrow(numbers, count, [&](size_t i) { return words[i]; });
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
            run[i] = Added(r[i]);
    }
    return run;
}

}  // namespace steps

void Sort(const ListLines& lines, std::uint32_t first, Rows& order, unsigned maxThreads)
{
    if (first >= lines.Size())
        return;
    if (lines.Size() > kGoesOn)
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
    const steps::Buckets buckets = steps::Place(lines, first, n, numbers, nullptr, threads);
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

int CompareBeginning(std::string_view line, std::string_view key)
{
    bool trail = false;
    for (size_t i = 0; i < key.size(); ++i) {
        if (i == line.size())
            return -1;
        const auto a = static_cast<unsigned char>(line[i]);
        const auto b = static_cast<unsigned char>(key[i]);
        if (a != b) {
            if (trail)
                return a < b ? -1 : 1;
            if (kBytes.fold[a] != kBytes.fold[b])
                return kBytes.fold[a] < kBytes.fold[b] ? -1 : 1;
        }
        trail = !trail && kBytes.lead[a];
    }
    return 0;
}

namespace {

// Less on two zero-terminated lines of a ListLines, without their lengths:
// a line's zero byte is below any byte, as a shorter line comes first.
bool LessAt(const char* a, const char* b)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    bool trail = false;
    for (size_t i = 0;;) {
        // Eight equal ASCII bytes, neither line ending among them (sixteen
        // bytes past a line's end may be read).
        if (!trail) {
            std::uint64_t wa;
            std::uint64_t wb;
            std::memcpy(&wa, pa + i, 8);
            std::memcpy(&wb, pb + i, 8);
            if (wa == wb && (wa & 0x8080808080808080ULL) == 0 && !HasZero(wa)) {
                i += 8;
                continue;
            }
        }
        const unsigned char ca = pa[i];
        const unsigned char cb = pb[i];
        ++i;
        if (ca == cb) {
            if (ca == 0)
                return false;
            trail = !trail && kBytes.lead[ca];
            continue;
        }
        if (trail)
            return ca < cb;
        const unsigned char fa = kBytes.fold[ca];
        const unsigned char fb = kBytes.fold[cb];
        if (fa != fb)
            return fa < fb;
    }
}

}  // namespace

std::vector<std::uint32_t> FirstRows(const ListLines& lines, size_t count)
{
    const size_t n = lines.Size();
    count = std::min(count, n);
    if (count == 0)
        return {};
    // Equal lines by number, as the sort keeps them.
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        const char* const ta = lines.Data(a);
        const char* const tb = lines.Data(b);
        if (LessAt(ta, tb))
            return true;
        return !LessAt(tb, ta) && a < b;
    };
    const unsigned threads =
        static_cast<unsigned>(std::clamp<size_t>(n / kLinesPerThread, 1, std::max(1u, Threads())));
    const size_t slices = threads;
    // Each slice keeps its own first lines in a heap, the last of them on
    // top: most lines are past it and cost one comparison.
    std::vector<std::vector<std::uint32_t>> firsts(slices);
    ForEachPart(threads, slices, [&](size_t s) {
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

// `lineOf(row)` is the number of the line a row shows.
template <class LineOf>
int FindKeyIn(const ListLines& lines, int count, LineOf lineOf, bool sorted, std::string_view key, int from)
{
    if (count == 0 || key.empty())
        return -1;
    from = std::clamp(from, 0, count);
    auto compare = [&](int row) { return CompareBeginning(lines.Text(lineOf(row)), key); };
    return sorted ? FindInRun(count, compare, from) : FindWrappingRound(count, compare, from);
}

}  // namespace

int FindKey(const ListLines& lines, const Rows& rows, bool sorted, std::string_view key, int from)
{
    return FindKeyIn(lines, static_cast<int>(rows.Size()), [&](int row) { return rows[static_cast<size_t>(row)]; }, sorted, key, from);
}

int FindKey(const ListLines& lines, size_t count, bool sorted, std::string_view key, int from)
{
    return FindKeyIn(lines, static_cast<int>(count), [](int row) { return static_cast<std::uint32_t>(row); }, sorted, key, from);
}

int FindKey(const ListLines& lines, size_t count, const std::function<std::uint32_t(int)>& lineOf, bool sorted,
            std::string_view key, int from)
{
    return FindKeyIn(lines, static_cast<int>(count), lineOf, sorted, key, from);
}

}  // namespace listorder
