#include "platform/list/ListOrder.h"
#include "tests/platform/list/ReferenceOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testing_reference::Random;
using testing_reference::ReferenceLess;

// Lines from a few prefixes and a small alphabet, so that there are many
// duplicates, lines equal but for case, prefixes that end on either side of
// the sort's twelve-byte steps and double-byte characters across them.
std::vector<std::string> MakeLines(size_t count, const std::string& shared, std::uint32_t seed)
{
    const std::string prefixes[] = { "", "a", "0123456789abcde", "0123456789abcdef", "0123456789ABCDEFg",
                                     "\x89\x41\x89\x61 0123456789abc\x89", "0123456789abcdef0123456789ABCDEF-",
                                     "\x81\x40", "\x89", "0123456789a", "0123456789aB", "0123456789a\x89", "0123456789abcdefghijkl\x89" };
    const char alphabet[] = { 'A', 'a', 'B', 'b', ' ', '1', '\x89', '\x41', '\x61', '\xB1', '\x81', '\x40', 'z' };
    Random next{ seed };
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        std::string line = shared + prefixes[next(std::size(prefixes))];
        const std::uint32_t tail = next(24);
        for (std::uint32_t k = 0; k < tail; ++k)
            line += alphabet[next(std::size(alphabet))];
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Sorted(const std::vector<std::string>& lines, std::uint32_t first = 0)
{
    listorder::ListLines store;
    for (const std::string& line : lines)
        store.Add(line);
    listorder::Rows order;
    order.PushBack(7);  // what was there before stays
    order.PushBack(7);
    listorder::Sort(store, first, order);
    EXPECT_EQ(7u, order[0]);
    EXPECT_EQ(7u, order[1]);
    std::vector<std::string> shown;
    for (size_t i = 2; i < order.Size(); ++i)
        shown.push_back(lines.at(order[i]));
    return shown;
}

TEST(ListOrder, LettersWithoutCaseTrailBytesAndAllElseByByte)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        { "a", "B", true },
        { "B", "a", false },
        { "A", "a", false },  // equal: neither is less
        { "a", "A", false },
        { "ab", "abc", true },
        { "", "a", true },
        { "_", "Z", true },  // folded, Z is z, above _
        { "\x89\x41", "\x89\x61", true },  // trail bytes are no letters
        { "\x89\x61", "\x89\x42", false },
        { "\x89\x41", "\x89\x41", false },
        { "z", "\x89\x41", true },  // ASCII, then lead bytes, then katakana
        { "\x89\x41", "\xB1", true },
        { "0123456789abcdefgh\x89\x42", "0123456789ABCDEFGH\x89\x61", true },
        { "0123456789abcdefghB", "0123456789ABCDEFGHa", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.less, listorder::Less(c.a, c.b)) << c.a << " < " << c.b;
}

class ListSort : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { listorder::SetThreads(GetParam()); }
    void TearDown() override { listorder::SetThreads(0); }
};

// Enough lines that the sort splits them among threads, and a few so that
// it does not; with a prefix that every line shares (ending inside a
// double-byte character, too), and with no two lines different at all.
TEST_P(ListSort, SortsLikeAStableSortOfTheOrder)
{
    struct Case {
        size_t count;
        std::string shared;
    };
    const Case cases[] = {
        { 3000, "" },
        { 150000, "" },
        { 100000, " " },
        { 100000, "\x89\x41\x89" },
        { 70000, "0123456789ABCDEF0123456789abcdefXYZ" },
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        const std::vector<std::string> lines = MakeLines(c.count, c.shared, seed++);
        std::vector<std::string> want = lines;
        std::stable_sort(want.begin(), want.end(), ReferenceLess);
        const std::vector<std::string> shown = Sorted(lines);
        ASSERT_EQ(want.size(), shown.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(want[i], shown[i]) << "row " << i << " of " << c.count << " lines";
    }
}

TEST_P(ListSort, EqualLinesKeepTheOrderOfAddingAndEarlierLinesAreLeftOut)
{
    // Case differences only: all lines are equal in the order.
    std::vector<std::string> lines;
    for (int i = 0; i < 80000; ++i)
        lines.push_back(i % 3 == 0 ? "Same line" : i % 3 == 1 ? "same LINE" : "SAME line");
    lines.push_back("a");
    const std::uint32_t first = 5;
    listorder::ListLines store;
    for (const std::string& line : lines)
        store.Add(line);
    listorder::Rows order;
    listorder::Sort(store, first, order);
    ASSERT_EQ(lines.size() - first, order.Size());
    EXPECT_EQ(lines.size() - 1, order[0]);
    for (size_t i = 1; i < order.Size(); ++i)
        ASSERT_EQ(first + i - 1, order[i]) << "row " << i;
}

// Lines too long for the list's blocks are kept apart, and sort the same.
TEST_P(ListSort, LongLinesSortWithTheOthers)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 70000; ++i)
        lines.push_back(std::string(i % 1000 == 0 ? 70000 : 5, 'a') + static_cast<char>('z' - i % 26));
    std::vector<std::string> want = lines;
    std::stable_sort(want.begin(), want.end(), ReferenceLess);
    EXPECT_TRUE(want == Sorted(lines));
}

// The first rows, found apart from the sort, are the sort's first rows:
// the same lines and, among equal ones, the same numbers; fewer lines than
// asked for give all of them.
TEST_P(ListSort, FirstRowsAreTheFirstRowsOfTheSort)
{
    struct Case {
        size_t lines;
        std::string shared;
        size_t count;
    };
    const Case cases[] = {
        { 200000, "", 1024 },
        { 100000, "0123456789abcdef", 300 },
        { 70000, "", 1 },
        { 500, "", 1024 },
    };
    std::uint32_t seed = 40;
    for (const Case& c : cases) {
        listorder::ListLines store;
        for (const std::string& line : MakeLines(c.lines, c.shared, seed++))
            store.Add(line);
        listorder::Rows order;
        listorder::Sort(store, 0, order);
        const std::vector<std::uint32_t> first = listorder::FirstRows(store, c.count);
        ASSERT_EQ(std::min(c.count, c.lines), first.size());
        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_EQ(order[i], first[i]) << "row " << i << " of " << c.lines << " lines";
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ListSort, ::testing::Values(1u, 2u, 16u),
                         [](const ::testing::TestParamInfo<unsigned>& info) { return std::to_string(info.param); });

// The old rule, row by row: the first row from `from` on, wrapping, whose
// line begins with the key (one byte without case, else exactly).
int ReferenceFind(const std::vector<std::string>& rows, const std::string& key, int from)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const int count = static_cast<int>(rows.size());
    for (int k = 0; k < count; ++k) {
        const std::string& line = rows[static_cast<size_t>((from + k) % count)];
        if (line.size() < key.size())
            continue;
        bool match = true;
        bool trail = false;
        for (size_t i = 0; i < key.size() && match; ++i) {
            const auto a = static_cast<unsigned char>(line[i]);
            const auto b = static_cast<unsigned char>(key[i]);
            match = trail ? a == b : fold(a) == fold(b);
            trail = !trail && ((a >= 0x81 && a <= 0x9F) || (a >= 0xE0 && a <= 0xFC));
        }
        if (match)
            return (from + k) % count;
    }
    return -1;
}

TEST(ListOrder, TypedKeyFindsTheSameRowAsAScanOfTheRows)
{
    std::vector<std::string> lines = MakeLines(5000, "", 99);
    lines.push_back("");
    lines.push_back("\x89");
    lines.push_back("Q");
    listorder::ListLines store;
    for (const std::string& line : lines)
        store.Add(line);
    listorder::Rows sorted;
    listorder::Sort(store, 0, sorted);
    listorder::Rows added;
    for (size_t i = 0; i < lines.size(); ++i)
        added.PushBack(static_cast<std::uint32_t>(i));
    // The same lines put in the sorted order themselves: the rows are the
    // lines.
    listorder::ListLines inOrder;
    for (const std::string& line : lines)
        inOrder.Add(line);
    listorder::Rows order;
    listorder::Sort(inOrder, 0, order);
    inOrder.Reorder(order);
    ASSERT_EQ(inOrder.Size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(inOrder.Text(static_cast<std::uint32_t>(i)), lines[sorted[i]]) << i;

    const std::string keys[] = { "a", "A", "b", "0", "1", " ", "z", "Z", "q", "x", "\xB1", "\x89\x41", "\x89\x61",
                                 "\x89\x42", "\x81\x40", "\x88\x9F", "\x89",
                                 // Groups of typed letters: case folded throughout, a trail
                                 // byte that looks like a letter not.
                                 "ab", "AB", "aB", "Ba", "zz", "a b", "0123456789abcdef0", "\x89\x41" "a",
                                 "\x89\x41" "A", "a\x89\x41", "A\x89\x61", "qq" };
    for (const auto& [rows, isSorted] : { std::pair{ &sorted, true }, std::pair{ &added, false } }) {
        std::vector<std::string> texts;
        for (size_t i = 0; i < rows->Size(); ++i)
            texts.push_back(lines[(*rows)[i]]);
        const int count = static_cast<int>(texts.size());
        for (const std::string& key : keys) {
            for (int from : { 0, 1, 17, count / 3, count / 2, count - 1, count }) {
                ASSERT_EQ(ReferenceFind(texts, key, from), listorder::FindKey(store, *rows, isSorted, key, from))
                    << "key " << key << " from " << from << (isSorted ? " sorted" : " as added");
                if (isSorted) {
                    ASSERT_EQ(ReferenceFind(texts, key, from), listorder::FindKey(inOrder, inOrder.Size(), true, key, from))
                        << "key " << key << " from " << from << " in lines put in order";
                }
            }
            // From every row of the key's run and the rows around it.
            const int hit = ReferenceFind(texts, key, 0);
            for (int from = std::max(0, hit - 2); hit >= 0 && from < count && from < hit + 400; ++from) {
                ASSERT_EQ(ReferenceFind(texts, key, from), listorder::FindKey(store, *rows, isSorted, key, from))
                    << "key " << key << " from " << from;
                if (isSorted) {
                    ASSERT_EQ(ReferenceFind(texts, key, from), listorder::FindKey(inOrder, inOrder.Size(), true, key, from))
                        << "key " << key << " from " << from << " in lines put in order";
                }
            }
        }
    }
}

TEST(ListLines, SharedAndCopiedLinesInTurnKeepTheirTexts)
{
    // Lines the program holds in its blocks and lines the list copies come
    // in turn: far more turns than a list can keep blocks must still fit,
    // as they lie in only two blocks.
    lineblock::Writer program;
    listorder::ListLines lines;
    std::vector<std::string> want;
    for (int i = 0; i < 5000; ++i) {
        const std::string shared = "shared " + std::to_string(i);
        lineblock::Block* block;
        char* bytes = program.Place(shared.size() + 1, &block);
        std::memcpy(bytes, shared.c_str(), shared.size() + 1);
        lines.AddShared(bytes, block);
        lineblock::Release(block);
        const std::string copied = "copied " + std::to_string(i);
        lines.Add(copied);
        want.push_back(shared);
        want.push_back(copied);
    }
    program.Drop();
    ASSERT_EQ(lines.Size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(lines.Text(static_cast<std::uint32_t>(i)), want[i]) << "line " << i;
}

}  // namespace
