#include "platform/base/Cp932.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp932, ConvertsBothWaysByteForByte)
{
    struct Case {
        const char* utf8;
        const char* cp932;
    };
    const Case cases[] = {
        {"", ""},
        {"KQR70315 Taro", "KQR70315 Taro"},
        // Half-width katakana are single bytes 0xA1-0xDF.
        {"無題のﾌｧｲﾙ", "\x96\xB3\x91\xE8\x82\xCC\xCC\xA7\xB2\xD9"},
        {"ｱ", "\xB1"},
        {"ア", "\x83\x41"},
        // The code page keeps 0x5C a backslash and 0x7E a tilde (no yen
        // sign, no overline); the full-width forms have their own codes.
        {"/opt/表/\\~", "/opt/\x95\x5C/\\~"},
        {"～￥", "\x81\x60\x81\x8F"},
        {"\x1A\x1C\x7F", "\x1A\x1C\x7F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
    }
}

TEST(Cp932, MarksWhatCannotBeConverted)
{
    struct Case {
        const char* name;
        std::string (*convert)(std::string_view);
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"unrepresentable character", Utf8ToCp932, "a\xC3\xA9" "b", "a?b"},
        {"character outside the BMP", Utf8ToCp932, "\xF0\x9F\x98\x80!", "?!"},
        {"malformed UTF-8", Utf8ToCp932, "a\xFF" "b", "a?b"},
        {"lone lead byte at the end", Cp932ToUtf8, "a\x81", "a\xEF\xBF\xBD"},
        {"unassigned byte", Cp932ToUtf8, "\xFD" "b", "\xEF\xBF\xBD" "b"},
        // A pair of lead and trail byte that names no character is one
        // unknown character: its trail byte never shows on its own.
        {"unassigned double-byte code", Cp932ToUtf8, "\x85\x40" "b", "\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        {"unassigned code with a 0x5C trail", Cp932ToUtf8, "\xEB\x5C", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"lead byte before a byte that cannot trail", Cp932ToUtf8, "\x81 b", "\xEF\xBF\xBD b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.convert(c.in), c.out) << c.name;
}

TEST(Cp932, ConvertsTextLongerThanOneConversionStep)
{
    std::string utf8;
    std::string cp932;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "表ｱ";
        cp932 += "\x95\x5C\xB1";
    }
    EXPECT_EQ(Utf8ToCp932(utf8), cp932);
    EXPECT_EQ(Cp932ToUtf8(cp932), utf8);
}

}  // namespace
