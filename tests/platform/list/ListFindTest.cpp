#include "platform/list/ListFind.h"
#include "tests/platform/list/ReferenceOrder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using testing_reference::Random;

// The rows as the list shows them: the names first, the ID moved to the end.
// "\x97\xE9\x96\xD8" is 鈴木, "\x83\x5C" is ソ (its trail byte is a
// backslash), "\x83\x41" is ア (its trail byte is an A), "\x82\x60" is Ａ.
const char* const kRows[] = {
    " \x97\xE9\x96\xD8\x81\x40\x91\xBE\x98\x59  ABC12345",  // 0 鈴木　太郎
    " \x8D\xB2\x93\xA1\x81\x40\x89\xD4\x8E\x71  XYZ00001",  // 1 佐藤　花子
    " \x83\x5C\x83\x74\x83\x42\x81\x40  DEF11111",          // 2 ソフィ　
    " \x97\xE9\x96\xD8\x81\x40\x88\xEA\x98\x59  abc99999",  // 3 鈴木　一郎
    " \x83\x41\x83\x8B\x83\x74\x83\x40  GHI22222",          // 4 アルファ
    " tanaka  JKL33333",                                    // 5
    " Tanaka \x82\x60  MNO44444",                           // 6 Tanaka Ａ
};

struct Case {
    const char* what;
    const char* text;
    int after;
    bool down;
    bool matchCase;
    int found;
};

const Case kCases[] = {
    { "down from the start", "\x97\xE9\x96\xD8", -1, true, false, 0 },
    { "down after a hit", "\x97\xE9\x96\xD8", 0, true, false, 3 },
    { "down wraps past the end", "\x97\xE9\x96\xD8", 3, true, false, 0 },
    { "up from the end", "\x97\xE9\x96\xD8", -1, false, false, 3 },
    { "up after a hit", "\x97\xE9\x96\xD8", 3, false, false, 0 },
    { "up wraps past the start", "\x97\xE9\x96\xD8", 0, false, false, 3 },
    { "the only hit, found again from itself", "\x8D\xB2\x93\xA1", 1, true, false, 1 },
    { "letters without case", "TANAKA", -1, true, false, 5 },
    { "letters without case, the next", "TANAKA", 5, true, false, 6 },
    { "with case: only the capital", "Tanaka", -1, true, true, 6 },
    { "with case: only the small letters", "tanaka", 5, true, true, 5 },
    { "ID letters without case", "ABC", -1, true, false, 0 },
    { "ID letters with case", "abc", -1, true, true, 3 },
    { "across the name's end and the moved ID", "\x98\x59  ABC", -1, true, false, 0 },
    { "across the moved ID, not its original place", "ABC12345 \x97\xE9", -1, true, false, -1 },
    { "a trail byte that is a backslash", "\\", -1, true, false, -1 },
    { "a trail byte that is a letter, without case", "a", 3, true, false, 5 },
    { "a trail byte that is a letter, with case", "A", 3, true, true, 0 },
    { "a double-byte character is not folded", "\x82\x81", -1, true, false, -1 },
    { "a trail byte that is a t, then a whole character", "t\x83\x40", -1, true, false, -1 },
    { "the line's own ending", "33333", -1, true, false, 5 },
    { "longer than every line", " tanaka  JKL33333 and more", -1, true, false, -1 },
    { "not found", "\x93\x63\x92\x86", 2, true, false, -1 },
    { "an empty text", "", -1, true, false, -1 },
    { "a start past the rows goes from the first", "\x97\xE9\x96\xD8", 99, true, false, 0 },
};

TEST(ListFind, FindsTheNextRowHoldingTheText)
{
    listorder::ListLines lines;
    for (const char* row : kRows)
        lines.Add(row);
    for (const Case& c : kCases) {
        for (unsigned threads : { 1u, 2u, 16u }) {
            EXPECT_EQ(listorder::FindText(lines, lines.Size(), c.text, c.after, c.down, c.matchCase, threads), c.found)
                << c.what << " on " << threads << " threads";
        }
    }
}

TEST(ListFind, OnlyTheShownRowsAreSearched)
{
    listorder::ListLines lines;
    for (const char* row : kRows)
        lines.Add(row);
    // Rows 5 and 6 are not shown yet.
    EXPECT_EQ(listorder::FindText(lines, 5, "tanaka", -1, true, false, 1), -1);
    EXPECT_EQ(listorder::FindText(lines, 5, "\x97\xE9\x96\xD8", -1, false, false, 1), 3);
}

// A plain statement of the match: at every character's start, the text's
// bytes, letters folded where the text has a single-byte letter.
bool ReferenceHolds(const std::string& line, const std::string& text, bool matchCase)
{
    auto lead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    if (text.empty())
        return false;
    for (size_t at = 0; at + text.size() <= line.size(); at += lead(static_cast<unsigned char>(line[at])) ? 2 : 1) {
        bool same = true;
        bool trail = false;
        for (size_t i = 0; same && i < text.size(); ++i) {
            const auto a = static_cast<unsigned char>(line[at + i]);
            const auto b = static_cast<unsigned char>(text[i]);
            same = a == b || (!matchCase && !trail && fold(a) == fold(b) && fold(b) >= 'a' && fold(b) <= 'z');
            trail = !trail && lead(b);
        }
        if (same)
            return true;
    }
    return false;
}

// Many rows over a small alphabet of letters, lead and trail bytes, so that
// hits, near misses on trail bytes and the parts the search is cut into all
// occur; the row found must be the reference's on any thread count.
TEST(ListFind, AgreesWithAPlainSearchOnEveryThreadCount)
{
    const char alphabet[] = { 'a', 'A', 'b', ' ', '\x83', '\x41', '\x61', '\x5C', '\x97', '\xE9', '\xB1' };
    const std::string texts[] = { "a", "A", "Ab", "\x83\x41", "\x41", "\\", "\xE9\x97", "\x97\xE9 a", "ab ab a" };
    Random next{ 26 };
    std::vector<std::string> rows;
    listorder::ListLines lines;
    for (int i = 0; i < 40000; ++i) {
        std::string row;
        for (std::uint32_t k = next(9); k > 0; --k)
            row += alphabet[next(std::size(alphabet))];
        rows.push_back(row);
        lines.Add(row);
    }
    const int count = static_cast<int>(rows.size());
    for (const std::string& text : texts) {
        for (const bool matchCase : { false, true }) {
            for (const bool down : { true, false }) {
                const int after = static_cast<int>(next(static_cast<std::uint32_t>(count)));
                int expected = -1;
                for (int k = 1; k <= count && expected < 0; ++k) {
                    const int row = ((down ? after + k : after - k) % count + count) % count;
                    if (ReferenceHolds(rows[static_cast<size_t>(row)], text, matchCase))
                        expected = row;
                }
                for (unsigned threads : { 1u, 2u, 16u }) {
                    EXPECT_EQ(listorder::FindText(lines, lines.Size(), text, after, down, matchCase, threads), expected)
                        << "text " << text << (matchCase ? " with case" : "") << (down ? " down" : " up") << " after "
                        << after << " on " << threads << " threads";
                }
            }
        }
    }
}

}  // namespace
