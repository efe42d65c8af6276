#pragma once

// The list's order on the bytes of two lines, written once: the sort, the
// buckets sorted on demand, the first rows and the letter search all take
// their keys and comparisons from here. Private to platform/list: its
// sources include this header.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace listorder::order {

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
inline constexpr ByteTables kBytes;

// A byte's key in the order: an ASCII capital as its small letter, every
// other byte as it is, and a trail byte (the second half of a double-byte
// character, never a letter) as it is whatever its value.
inline unsigned KeyOf(unsigned char c, bool trail)
{
    return trail ? c : kBytes.fold[c];
}

// Whether the byte after `c` is a trail byte, where `trail` says whether
// `c` is one.
inline bool NextIsTrail(unsigned char c, bool trail)
{
    return !trail && kBytes.lead[c];
}

// Whether the byte at `depth` of `line` is a trail byte.
inline bool TrailAt(const char* line, size_t depth)
{
    bool trail = false;
    for (size_t j = 0; j < depth; ++j)
        trail = NextIsTrail(static_cast<unsigned char>(line[j]), trail);
    return trail;
}

// The first two key bytes at `p`, a place in a zero-terminated line, where
// `trail` says whether the byte at `p` is a trail byte: a line's bucket in
// the sort.
inline unsigned KeyDigit(const char* p, bool trail)
{
    const auto c0 = static_cast<unsigned char>(p[0]);
    if (c0 == 0)
        return 0;
    const unsigned k0 = KeyOf(c0, trail);
    trail = NextIsTrail(c0, trail);
    const auto c1 = static_cast<unsigned char>(p[1]);
    return (k0 << 8) | KeyOf(c1, trail);
}

// Whether any of eight bytes is zero.
inline bool HasZero(std::uint64_t x)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    return ((x - ones) & ~x & (ones * 0x80)) != 0;
}

// One byte of each of two lines that agree up to it: below (<0) or above
// (>0) where their keys differ, else 0 with `trail` moved on to the next
// byte. Every comparison of lines below takes its bytes through this.
inline int CompareByte(unsigned char ca, unsigned char cb, bool& trail)
{
    if (ca != cb) {
        const unsigned ka = KeyOf(ca, trail);
        const unsigned kb = KeyOf(cb, trail);
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    trail = NextIsTrail(ca, trail);
    return 0;
}

// Where line `a` stands against line `b` in the order of their keys: below
// (<0), equal (0) or above (>0). With `kZeroEnds` each line ends at its
// zero byte, whose key is below any other byte's, so that a shorter line
// comes first (sixteen bytes past the zero may be read, see ListLines) and
// `n` goes unused; otherwise the first `n` bytes of each are compared and
// what a shorter line is, the caller says.
template <bool kZeroEnds>
int CompareKeys(const unsigned char* a, const unsigned char* b, size_t n)
{
    // Both lines agree up to i, so they agree on which bytes are trail bytes.
    bool trail = false;
    for (size_t i = 0; kZeroEnds || i < n;) {
        // Eight equal ASCII bytes at once: no lead byte among them, and no
        // line's end.
        if (!trail && (kZeroEnds || i + 8 <= n)) {
            std::uint64_t wa;
            std::uint64_t wb;
            std::memcpy(&wa, a + i, 8);
            std::memcpy(&wb, b + i, 8);
            if (wa == wb && (wa & 0x8080808080808080ULL) == 0 && (!kZeroEnds || !HasZero(wa))) {
                i += 8;
                continue;
            }
        }
        const unsigned char ca = a[i];
        const unsigned char cb = b[i];
        ++i;
        if (const int compared = CompareByte(ca, cb, trail))
            return compared;
        if (kZeroEnds && ca == 0)
            return 0;
    }
    return 0;
}

// Where a line's beginning stands against `key`: below (<0), beginning
// with the key (0) or above (>0). A line that ends before the key's end
// and begins with what it has of it is shorter, so below.
inline int CompareBeginning(std::string_view line, std::string_view key)
{
    // Keys are a few bytes: byte by byte costs less here than eight at once.
    bool trail = false;
    for (size_t i = 0; i < key.size(); ++i) {
        if (i == line.size())
            return -1;
        if (const int compared =
                CompareByte(static_cast<unsigned char>(line[i]), static_cast<unsigned char>(key[i]), trail))
            return compared;
    }
    return 0;
}

// Lines whose keys are equal keep the order they were added in: by number.
inline bool Before(int compared, std::uint32_t a, std::uint32_t b)
{
    return compared != 0 ? compared < 0 : a < b;
}

}  // namespace listorder::order
