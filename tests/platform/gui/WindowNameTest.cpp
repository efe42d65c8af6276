/*
 * Checks the compound text made from UTF-8 against a table: ASCII passes through bare, and each
 * other run sits between one pair of switching sequences.
 */
#include "platform/gui/QtWindowName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CompoundTextOf, KeepsAsciiAndPutsEachOtherRunInAUtf8Segment)
{
    const std::string begin = "\x1b%G";
    const std::string end = "\x1b%@";
    struct Case {
        const char* name;
        std::string utf8;
        std::string compound;
    };
    // The control-character literal is split after \x1b because a hex escape would otherwise take
    // the following d as another digit.
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII alone", "Nukito (A) ~", "Nukito (A) ~"},
        {"a title", "Nukito-行からIDのみ", "Nukito-" + begin + "行から" + end + "ID" + begin + "のみ" + end},
        {"half-width katakana and Latin-1", "ﾊﾞｰｼﾞｮﾝ é", begin + "ﾊﾞｰｼﾞｮﾝ" + end + " " + begin + "é" + end},
        {"tab and newline stay, other controls go", "a\tb\nc\x01\x1b" "d\x7f", "a\tb\ncd"},
        {"a control inside a run", "情\x1b報", begin + "情報" + end},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui::CompoundTextOf(c.utf8), c.compound) << c.name;
}

}  // namespace
