#pragma once

// The list's sort in the steps that the sort behind the first rows takes
// one at a time. Private to platform/list: its sources include this header.

#include "platform/list/ListLines.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace listorder::steps {

// A bucket holds the lines whose first two key bytes after the prefix that
// every line shares are its number.
constexpr size_t kDigits = 65536;

// The most lines the sort takes: a line's number leaves its top bit to the
// sort, which marks there a line that goes on past the bytes it compared.
constexpr size_t kMostLines = 0x80000000u;

// Below this many lines a thread costs more than it saves.
constexpr size_t kLinesPerThread = 32768;

struct Buckets {
    size_t depth = 0;  // the bytes every line shares
    bool trail = false;  // whether the byte at `depth` is a trail byte
    std::vector<size_t> start;  // where each bucket starts, and the end after the last
    // The bucket that holds a place.
    size_t Of(size_t place) const;
    size_t Size(size_t bucket) const { return start[bucket + 1] - start[bucket]; }
};

// The lines counted per bucket, slice by slice (the lines split evenly in
// the order of adding, one slice a thread), taken beside another pass over
// them, with each line's two bytes that choose its bucket: placing them
// then reads those, not the lines.
struct Counts {
    Buckets buckets;
    // Per slice, its first place in each bucket; empty where a line did
    // not share the prefix taken, and the count is left to Place.
    std::vector<std::vector<std::uint32_t>> perSlice;
    // Each line's two bytes after the prefix as they are, and the bucket of
    // each pair of bytes: which lines a bucket holds, without reading them.
    GrowingArray<std::uint16_t> pairs;
    std::vector<std::uint16_t> bucketOf;
    bool Counted() const { return !bucketOf.empty(); }
    void Clear()
    {
        buckets = {};
        perSlice.clear();
        pairs.Clear();
        bucketOf.clear();
    }
};

// Turns each slice's count of lines per bucket into its first place in
// each bucket, buckets in order and slices in order within them; returns
// where each bucket starts, and the end after the last.
std::vector<size_t> PlaceBuckets(std::vector<std::vector<std::uint32_t>>& place, unsigned threads);

// The numbers of the lines in `bucket`, in the order of adding, found from
// what was counted, on up to `threads` threads.
std::vector<std::uint32_t> LinesOf(const Counts& counted, size_t bucket, unsigned threads);
// The first line of each bucket in the order of adding (or any number for
// an empty bucket), found from what was counted.
std::vector<std::uint32_t> FirstLineOfEach(const Counts& counted, unsigned threads);

// What a sample of the `n` lines from `first` on shares: at least what all
// of them share, and as a rule no more, for a count to check.
size_t SampledPrefix(const ListLines& lines, std::uint32_t first, size_t n);

// Set, it stops the steps that are given it soon, their work left undone.
using Stop = std::atomic<bool>;

// The threads for sorting `n` lines on at most `maxThreads` (0: Threads()).
unsigned ThreadsFor(size_t n, unsigned maxThreads);

// Writes the numbers of the `n` lines from `first` on into `numbers`, bucket
// after bucket in the list's order, each bucket's lines in the order of
// adding. `counted`, when given, is what FirstRowsCounting counted of these
// lines in `threads` slices; Place takes over its places and only reads
// its pairs.
Buckets Place(const ListLines& lines, std::uint32_t first, size_t n, std::uint32_t* numbers, unsigned threads,
              const Stop* stop = nullptr, Counts* counted = nullptr);

// FirstRows, on `threads` threads, counting every line in its bucket as it
// goes for a Place of all the lines on as many.
std::vector<std::uint32_t> FirstRowsCounting(const ListLines& lines, size_t count, unsigned threads, Counts& counted);

// Puts the `count` numbers of one bucket, as Place left them, in the
// list's order.
void SortBucket(const ListLines& lines, const Buckets& buckets, std::uint32_t* numbers, size_t count,
                unsigned threads, const Stop* stop = nullptr);

// The piece of one bucket (`count` numbers as Place left them) that holds
// the line at `rank` in the bucket's order, in its order: the lines that
// share that line's first four key bytes (or more, until few enough do).
// `begin` is the rank of the piece's first line. Takes a pass over the
// bucket's lines for each two key bytes and a sort of the piece alone.
std::vector<std::uint32_t> SortPiece(const ListLines& lines, const Buckets& buckets, const std::uint32_t* numbers,
                                     size_t count, size_t rank, size_t& begin);

}  // namespace listorder::steps
