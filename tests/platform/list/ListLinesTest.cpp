/*
 * Lowers the list's storage limits, adds lines until one throws std::bad_alloc, and checks that
 * the lines added before it are still there unchanged.
 */
#include "platform/list/ListLines.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <string>
#include <vector>

namespace {

struct LimitCase {
    const char* name;
    lineblock::ListLimits limits;
    std::vector<size_t> lengths;
    size_t added;  // lines added before the one that throws; all: none throws
};

TEST(ListLines, AddingPastALimitThrowsAndKeepsTheLinesAdded)
{
    // A block of 2 MiB takes 31 lines of 65,535 bytes and their terminators.
    const LimitCase cases[] = {
        {"lines", {2047, 1u << 21, 2}, {1, 2, 3}, 2},
        {"blocks", {1, 1u << 21, INT_MAX}, std::vector<size_t>(33, 65535), 31},
        {"lines too long for a block", {2047, 1, INT_MAX}, {65536, 10, 70000}, 2},
    };
    for (const LimitCase& c : cases) {
        // Set before the list is made and put back before the checks, as a failed ASSERT leaves
        // the test at once and would pass the small limits on to later tests.
        lineblock::SetListLimitsForTesting(&c.limits);
        listorder::ListLines lines;
        size_t added = 0;
        try {
            for (size_t n : c.lengths) {
                lines.Add(std::string(n, static_cast<char>('a' + added % 26)));
                ++added;
            }
        } catch (const std::bad_alloc&) {
        }
        lineblock::SetListLimitsForTesting();
        EXPECT_EQ(added, c.added) << c.name;
        // Must hold before the loop, which reads that many lines.
        ASSERT_EQ(lines.Size(), c.added) << c.name;
        for (size_t i = 0; i < c.added; ++i)
            EXPECT_EQ(lines.Text(static_cast<std::uint32_t>(i)), std::string(c.lengths[i], static_cast<char>('a' + i % 26))) << c.name;
    }
}

}  // namespace
