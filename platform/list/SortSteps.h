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

// Set, it stops the steps that are given it soon, their work left undone.
using Stop = std::atomic<bool>;

// The threads for sorting `n` lines on at most `maxThreads` (0: Threads()).
unsigned ThreadsFor(size_t n, unsigned maxThreads);

// Writes the numbers of the `n` lines from `first` on into `numbers`, bucket
// after bucket in the list's order, each bucket's lines in the order of
// adding; and, unless `words` is null, the line's next two key bytes at the
// same place in `words`.
Buckets Place(const ListLines& lines, std::uint32_t first, size_t n, std::uint32_t* numbers, std::uint16_t* words,
              unsigned threads, const Stop* stop = nullptr);

// Puts the `count` numbers of one bucket, as Place left them, in the
// list's order.
void SortBucket(const ListLines& lines, const Buckets& buckets, std::uint32_t* numbers, size_t count,
                unsigned threads, const Stop* stop = nullptr);

// The piece of one bucket (`count` numbers and words as Place left them)
// that holds the line at `rank` in the bucket's order, in its order: the
// lines that share that line's first four key bytes. `begin` is the rank
// of the piece's first line. Takes two passes over the bucket's words and
// a sort of the piece alone.
std::vector<std::uint32_t> SortPiece(const ListLines& lines, const Buckets& buckets, const std::uint32_t* numbers,
                                     const std::uint16_t* words, size_t count, size_t rank, size_t& begin);

}  // namespace listorder::steps
