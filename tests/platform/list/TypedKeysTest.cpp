/*
 * Feeds timed key presses to a TypedKeys and checks what the last character searches for. Each
 * table row is replayed in order: characters go to Type, an empty key calls EndGroup, and only the
 * final Search is compared.
 */
#include "platform/list/TypedKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using listorder::TypedKeys;

// A character typed at a time, or, with an empty key, a click or caret key
// between two.
struct Press {
    std::string key;
    std::int64_t at;
};

struct Case {
    const char* what;
    std::vector<Press> presses;
    std::string key;  // what the last character looks for
    // True in the rows whose expected key is a single character, one or two bytes long, and false
    // where it is longer.
    bool afterCurrent;
};

// Measured from the previous character, not from the group's start: 5000, 5900, 6800 spans 1800
// but still gives "avo", as each gap is 900.
constexpr std::int64_t kInterval = 1000;

TEST(TypedKeys, GroupsCharactersIntoWhatToLookFor)
{
    // Repeats of one letter search for that letter alone, yet they stay in the group: b, b looks
    // for "b", and a following a looks for "bba".
    const Case cases[] = {
        { "one character", { { "a", 5000 } }, "a", true },
        { "a group", { { "a", 5000 }, { "v", 5400 } }, "av", false },
        { "the interval's end still joins", { { "a", 5000 }, { "v", 6000 } }, "av", false },
        { "past it a new group", { { "a", 5000 }, { "v", 6001 } }, "v", true },
        { "each gap on its own", { { "a", 5000 }, { "v", 5900 }, { "o", 6800 } }, "avo", false },
        { "a click or caret key ends it", { { "a", 5000 }, { "", 5100 }, { "v", 5200 } }, "v", true },
        { "one letter again", { { "b", 5000 }, { "b", 5100 }, { "b", 5200 } }, "b", true },
        { "again in the other case", { { "b", 5000 }, { "B", 5100 } }, "B", true },
        { "again after a pause", { { "b", 5000 }, { "b", 7000 } }, "b", true },
        { "a letter again, then another", { { "b", 5000 }, { "b", 5100 }, { "a", 5200 } }, "bba", false },
        { "another, then a letter again", { { "a", 5000 }, { "b", 5100 }, { "b", 5200 } }, "abb", false },
        { "a double-byte character again", { { "\x89\x41", 5000 }, { "\x89\x41", 5100 } }, "\x89\x41", true },
        // Trail bytes 0x41 and 0x61 are no letters of another case.
        { "trail bytes exactly", { { "\x89\x41", 5000 }, { "\x89\x61", 5100 } }, "\x89\x41\x89\x61", false },
        { "one byte, then two", { { "a", 5000 }, { "\x89\x41", 5100 } }, "a\x89\x41", false },
    };
    for (const Case& c : cases) {
        // A new object per row, because the group carries over between calls.
        TypedKeys typed;
        TypedKeys::Search search{};
        for (const Press& press : c.presses) {
            if (press.key.empty())
                typed.EndGroup();
            else
                search = typed.Type(press.key, press.at, kInterval);
        }
        EXPECT_EQ(search.key, c.key) << c.what;
        EXPECT_EQ(search.afterCurrent, c.afterCurrent) << c.what;
    }
}

}  // namespace
