#include "platform/list/ListFind.h"

#include "platform/base/Mbcs.h"
#include "platform/base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace listorder {

namespace {

unsigned char Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// The text as it is compared: which of its bytes fold (the single-byte
// letters, never a trail byte, which must match exactly), and the two forms
// its first byte may take in a line.
class Pattern {
public:
    Pattern(std::string_view text, bool matchCase) : m_text(text)
    {
        m_folds.assign(text.size(), false);
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (IsLeadByte(c)) {
                ++i;
                continue;
            }
            m_folds[i] = !matchCase && Fold(c) >= 'a' && Fold(c) <= 'z';
            m_anyFold = m_anyFold || m_folds[i];
        }
        const auto first = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
        m_first[0] = static_cast<char>(first);
        m_first[1] = static_cast<char>(first);
        if (!matchCase && first >= 'a' && first <= 'z')
            m_first[1] = static_cast<char>(first - ('a' - 'A'));
        else if (!matchCase && first >= 'A' && first <= 'Z')
            m_first[1] = static_cast<char>(Fold(first));
    }

    bool FoundIn(std::string_view line) const
    {
        const size_t n = m_text.size();
        if (n == 0 || line.size() < n)
            return false;
        const char* const begin = line.data();
        const size_t last = line.size() - n;  // the last place a match may start
        size_t walk = 0;                       // a character's start, at or before the place tried
        for (size_t from = 0; from <= last;) {
            const size_t at = Next(begin, from, last + 1);
            if (at > last)
                return false;
            while (walk < at)
                walk += IsLeadByte(static_cast<unsigned char>(begin[walk])) ? 2 : 1;
            if (walk == at && Matches(begin + at))
                return true;
            from = at + 1;
        }
        return false;
    }

private:
    // The first place from `from` below `end` where the text's first byte
    // (in either case) stands; `end` when there is none.
    size_t Next(const char* line, size_t from, size_t end) const
    {
        const size_t span = end - from;
        const void* a = std::memchr(line + from, m_first[0], span);
        size_t at = a ? static_cast<size_t>(static_cast<const char*>(a) - line) : end;
        if (m_first[1] != m_first[0] && at > from) {
            const void* b = std::memchr(line + from, m_first[1], at - from);
            if (b)
                at = static_cast<size_t>(static_cast<const char*>(b) - line);
        }
        return at;
    }

    bool Matches(const char* p) const
    {
        if (!m_anyFold)
            return std::memcmp(p, m_text.data(), m_text.size()) == 0;
        for (size_t i = 0; i < m_text.size(); ++i) {
            const auto a = static_cast<unsigned char>(p[i]);
            const auto b = static_cast<unsigned char>(m_text[i]);
            if (a != b && !(m_folds[i] && Fold(a) == Fold(b)))
                return false;
        }
        return true;
    }

    std::string_view m_text;
    std::vector<bool> m_folds;
    bool m_anyFold = false;
    char m_first[2];
};

// Rows a part of the search holds: few enough that a hit near the start
// costs little, enough that handing the parts out costs nothing.
constexpr size_t kPartRows = 16384;
// How far ahead of the row compared the next lines are fetched: the rows
// are in the list's order, their bytes in the order they were read.
constexpr size_t kAhead = 8;

}  // namespace

bool HoldsText(std::string_view line, std::string_view text, bool matchCase)
{
    return Pattern(text, matchCase).FoundIn(line);
}

int FindText(const ListLines& lines, size_t count, std::string_view text, int after, bool down, bool matchCase,
             unsigned maxThreads)
{
    count = std::min(count, lines.Size());
    if (count == 0 || text.empty())
        return -1;
    const Pattern pattern(text, matchCase);
    const bool inside = after >= 0 && static_cast<size_t>(after) < count;
    size_t start;
    if (down)
        start = inside ? (static_cast<size_t>(after) + 1) % count : 0;
    else
        start = inside ? (static_cast<size_t>(after) + count - 1) % count : count - 1;
    // The k-th row of the search, from its start, in its direction.
    auto rowAt = [&](size_t k) -> std::uint32_t {
        const size_t row = down ? start + k : start + count - k;
        return static_cast<std::uint32_t>(row >= count ? row - count : row);
    };
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    std::atomic<size_t> best{ kNone };
    const size_t parts = (count + kPartRows - 1) / kPartRows;
    auto scan = [&](size_t p) {
        const size_t first = p * kPartRows;
        const size_t end = std::min(count, first + kPartRows);
        if (best.load(std::memory_order_relaxed) < first)
            return;
        for (size_t k = first; k < end; ++k) {
            if (k + kAhead < end)
                __builtin_prefetch(lines.Data(rowAt(k + kAhead)));
            if (pattern.FoundIn(lines.Text(rowAt(k)))) {
                size_t seen = best.load(std::memory_order_relaxed);
                while (k < seen && !best.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
                }
                return;
            }
        }
    };
    // The first part on this thread alone: F3 through hits close together
    // starts no threads.
    scan(0);
    // The parts are handed out in the search's order: one past a hit found
    // already can hold no earlier one and is skipped.
    if (best.load() == kNone && parts > 1) {
        parallel::ForEachPart(std::max(1u, maxThreads ? maxThreads : parallel::Threads()), parts - 1,
                              [&](size_t p) { scan(p + 1); });
    }
    const size_t found = best.load();
    return found == kNone ? -1 : static_cast<int>(rowAt(found));
}

}  // namespace listorder
