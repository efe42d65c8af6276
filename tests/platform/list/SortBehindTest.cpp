#include "platform/list/ListOrder.h"
#include "platform/list/SortBehind.h"
#include "platform/list/SortSteps.h"
#include "tests/platform/list/ReferenceOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <new>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_reference::Random;
using testing_reference::ReferenceLess;

// Lines whose buckets are far from even, as names are: one name takes a
// third of the lines (its run goes on past the first four key bytes, a
// double-byte blank among them, behind other lines of its bucket at each
// step), a short line equal but for case a quarter (it ends inside the
// first four key bytes), and the rest is spread thin.
std::vector<std::string> SkewedLines(size_t count, const std::string& shared, std::uint32_t seed)
{
    const char* const given[] = { "a", "B", "\x89\x41", "\x89\x61", "ken", "Ken", "\x81\x40", "z" };
    const char* const rare[] = { "abc", "ABd", "\x89\x41\x89\x61", "\x89\x61", "m", "Mika", "_", "", "ab",
                                 "Saab", "sa", "SatoA", "Sato", "sato\x81\x40" };
    Random next{ seed };
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        std::string line = shared;
        const std::uint32_t kind = next(12);
        if (kind < 4) {
            line += next(2) ? "Sato\x81\x40" : "SATO\x81\x40";
            for (std::uint32_t k = next(4); k > 0; --k)
                line += given[next(std::size(given))];
        } else if (kind < 7) {
            line += next(2) ? "abc" : "aBC";
        } else {
            line += rare[next(std::size(rare))];
            for (std::uint32_t k = next(6); k > 0; --k)
                line += given[next(std::size(given))];
        }
        lines.push_back(line);
    }
    return lines;
}

struct Sorted {
    listorder::ListLines store;
    std::vector<std::uint32_t> order;  // line numbers, as a stable sort of the reference has them
    explicit Sorted(const std::vector<std::string>& lines) : order(lines.size())
    {
        for (const std::string& line : lines)
            store.Add(line);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return ReferenceLess(lines[a], lines[b]); });
    }
};

struct Shape {
    const char* name;
    size_t count;
    std::string shared;
    const char* odd = nullptr;  // one line in place of another, far in
    std::vector<std::string> Lines(std::uint32_t seed) const
    {
        std::vector<std::string> lines = SkewedLines(count, shared, seed);
        if (odd)
            lines[count / 3 + 7] = odd;
        return lines;
    }
};
const Shape kShapes[] = {
    { "skewed", 150000, "" },
    { "skewed behind a blank every line shares", 120000, " " },
    { "skewed behind half a double-byte character", 100000, "\x89" },
    // A sample of the lines takes the prefix for one that every line shares.
    { "skewed behind a prefix that one line lacks", 100000, "0123456789abcdef", "0123456789abcdeX" },
};

// Any rank of any bucket, asked for alone, comes out where the whole order
// puts it.
TEST(SortBehindSteps, APieceOfABucketIsItsPartOfTheWholeOrder)
{
    std::uint32_t seed = 5;
    for (const Shape& shape : kShapes) {
        const Sorted want(shape.Lines(seed++));
        const size_t n = want.order.size();
        std::vector<std::uint32_t> numbers(n);
        const listorder::steps::Buckets buckets =
            listorder::steps::Place(want.store, 0, static_cast<std::uint32_t>(n), numbers.data(), 2);
        Random pick{ seed };
        for (size_t k = 0; k < 400; ++k) {
            const size_t row = k == 0 ? 0 : k == 1 ? n - 1 : pick(static_cast<std::uint32_t>(n));
            const size_t b = buckets.Of(row);
            const size_t start = buckets.start[b];
            size_t begin = 0;
            const std::vector<std::uint32_t> piece = listorder::steps::SortPiece(
                want.store, buckets, numbers.data() + start, buckets.Size(b), row - start, begin);
            ASSERT_LE(begin, row - start) << shape.name;
            ASSERT_GT(begin + piece.size(), row - start) << shape.name;
            for (size_t i = 0; i < piece.size(); ++i)
                ASSERT_EQ(want.order[start + begin + i], piece[i]) << shape.name << ", row " << start + begin + i;
        }
    }
}

// The prefix every line shares is guessed from a sample of them: a line
// the sample misses that ends or differs inside the guess still sorts in.
TEST(SortBehindSteps, ALineOutsideTheSampledPrefixSortsWithTheOthers)
{
    const char* const odd[] = { "0", "", "0123456789abcdeX", "\x89", "0123456789ABCDEF" };
    for (const char* line : odd) {
        std::vector<std::string> lines = SkewedLines(100000, "0123456789abcdef", 3);
        lines[12345] = line;
        const Sorted want(lines);
        listorder::Rows order;
        listorder::Sort(want.store, 0, order, 4);
        ASSERT_EQ(want.order.size(), order.Size());
        for (size_t i = 0; i < order.Size(); ++i)
            ASSERT_EQ(want.order[i], order[i]) << "with \"" << line << "\", row " << i;
    }
}

struct Run {
    unsigned threads;
    size_t firstRows;  // found first, the lines counted in the same pass
};

void PrintTo(const Run& run, std::ostream* out)
{
    *out << run.threads << " threads, " << run.firstRows << " first rows";
}

class SortBehindTest : public ::testing::TestWithParam<Run> {};

// Rows asked for while the sort goes on, wherever it is, are those of the
// finished order, and so is the order it hands over. Where the first pass
// counted the lines, the rows are first asked for before the lines are
// placed, and then after.
TEST_P(SortBehindTest, RowsAskedForAtOnceAndTheWholeOrderAreTheSort)
{
    std::uint32_t seed = 20;
    for (const Shape& shape : kShapes) {
        Sorted want(shape.Lines(seed++));
        const size_t n = want.order.size();
        // A line outside the sampled prefix leaves the count to the placing.
        const bool early = GetParam().firstRows > 0 && !shape.odd;
        listorder::SortBehind::HoldPlacingForTests(early);
        listorder::SortBehind behind(want.store, GetParam().threads, {}, GetParam().firstRows);
        const std::vector<std::uint32_t> first = behind.TakeFirstRows();
        ASSERT_EQ(std::vector<std::uint32_t>(want.order.begin(), want.order.begin() + GetParam().firstRows), first)
            << shape.name;
        Random pick{ seed };
        for (size_t k = 0; k < 300; ++k) {
            const size_t row = k == 0 ? n - 1 : k == 1 ? n / 2 : pick(static_cast<std::uint32_t>(n));
            ASSERT_EQ(want.order[row], behind.LineAt(row)) << shape.name << ", row " << row;
        }
        // What a typed key of some length finds at a row, where any line of
        // the row's bucket may stand for it.
        for (size_t k = 0; k < 300; ++k) {
            const size_t row = pick(static_cast<std::uint32_t>(n));
            const std::string key(want.store.Text(want.order[pick(static_cast<std::uint32_t>(n))]).substr(0, 1 + k % 6));
            const std::uint32_t line = behind.LineSharing(row, key.size());
            ASSERT_EQ(listorder::CompareBeginning(want.store.Text(want.order[row]), key),
                      listorder::CompareBeginning(want.store.Text(line), key))
                << shape.name << ", row " << row << ", key " << key;
        }
        listorder::SortBehind::HoldPlacingForTests(false);
        // Once the order is ready it turns into the lines' references a
        // slice at a time: rows on either side of those turned read the same.
        while (!behind.Ready())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const size_t slice = n / 3 + 1;
        for (size_t turned = slice; turned <= 2 * slice; turned += slice) {
            ASSERT_FALSE(behind.TurnSome(slice)) << shape.name;
            for (size_t k = 0; k < 300; ++k) {
                const size_t row = k < 3 ? turned - 1 + k : pick(static_cast<std::uint32_t>(n));
                ASSERT_EQ(want.store.Text(want.order[row]), behind.TextAt(row)) << shape.name << ", row " << row;
                const std::string key(want.store.Text(want.order[row]).substr(0, 1 + k % 6));
                ASSERT_EQ(0, listorder::CompareBeginning(behind.TextSharing(row, key.size()), key))
                    << shape.name << ", row " << row << ", key " << key;
            }
        }
        listorder::Rows placed;
        behind.TakeOrder(placed);
        ASSERT_TRUE(behind.Ready());
        ASSERT_EQ(n, placed.Size());
        std::vector<std::string> expected;
        for (const std::uint32_t line : want.order)
            expected.emplace_back(want.store.Text(line));
        want.store.TakePlaced(placed);
        for (size_t row = 0; row < n; ++row)
            ASSERT_EQ(expected[row], want.store.Text(static_cast<std::uint32_t>(row))) << shape.name << ", row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, SortBehindTest,
                         ::testing::Values(Run{ 1, 0 }, Run{ 2, 0 }, Run{ 16, 0 }, Run{ 1, 100 }, Run{ 2, 1024 },
                                           Run{ 16, 7 }),
                         [](const ::testing::TestParamInfo<Run>& info) {
                             return std::to_string(info.param.threads) + "ThreadsFirstRows" +
                                    std::to_string(info.param.firstRows);
                         });

// Memory that runs out behind the rows, or where a row is asked for, is
// thrown to whoever asks next, and the sort can still be dropped.
TEST(SortBehind, AFailureReachesEveryLaterQuestion)
{
    using Failure = listorder::SortBehind::Failure;
    const Sorted lines(SkewedLines(100000, "", 9));
    for (const Failure where : { Failure::Behind, Failure::Asked }) {
        const char* const name = where == Failure::Behind ? "behind" : "asked";
        listorder::SortBehind::FailNextForTests(where);
        listorder::SortBehind behind(lines.store, 2);
        EXPECT_THROW(behind.LineAt(lines.order.size() - 1), std::bad_alloc) << name;
        EXPECT_THROW(behind.LineAt(0), std::bad_alloc) << name;
        EXPECT_TRUE(behind.Ready()) << name;
        listorder::Rows placed;
        EXPECT_THROW(behind.TakeOrder(placed), std::bad_alloc) << name;
    }
    // The next sort is whole again.
    listorder::SortBehind behind(lines.store, 2);
    EXPECT_EQ(lines.order.back(), behind.LineAt(lines.order.size() - 1));
}

}  // namespace
