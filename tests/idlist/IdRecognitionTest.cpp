/*
 * Checks the search for an id, three ASCII capitals followed by five ASCII digits, in the raw
 * bytes of a line. ExtractId must return the leftmost match, or an empty string when there is
 * none, while IsIdAt answers for one given offset.
 */
#include "idlist/IdRecognition.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtractId, FindsTheLeftmostId)
{
    struct Case {
        const char* line;
        const char* id;
    };
    // What surrounds the eight bytes doesn't matter: ABCD12345 fails at offset 0, where D stands
    // in a digit's place, and matches at 1.
    const Case cases[] = {
        {"", ""},
        {"KQR7031", ""},
        {"KQR70315", "KQR70315"},
        {"ABC123456", "ABC12345"},
        {"ABCD12345", "BCD12345"},
        {"Taro  KQR70315", "KQR70315"},
        {"KQR70315 XYZ00001", "KQR70315"},
        {"XYZ1234 KQR70315", "KQR70315"},
        {"xyKQR70315", "KQR70315"},
        {"abc12345", ""},
        {"AB12345", ""},
        {"AB-12345", ""},
        {"ABC 12345", ""},
        {"ABC1234", ""},
        {"ABCDEFGH 12345678", ""},
        {"@BC12345 [BC12345 /0123 :", ""},
        // Full-width ＫＱＲ７０３１５.
        {"\x82\x6A\x82\x70\x82\x71\x82\x56\x82\x4F\x82\x52\x82\x50\x82\x54", ""},
        // ア is 0x83 0x41: its trail byte reads as the capital A.
        {"\x83\x41" "BC12345", "ABC12345"},
        {"\x83" "BC12345", ""},
        {"\xB1" "KQR70315", "KQR70315"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractId(c.line).Bytes(), c.id) << c.line;
}

TEST(IsIdAt, TestsTheEightBytesAtTheOffset)
{
    // The id fills bytes 1 to 8; ZZZ1234 fills 10 to 16, one byte short.
    const CString line("xKQR70315 ZZZ1234");
    struct Case {
        int pos;
        bool id;
    };
    const Case cases[] = {
        {0, false}, {1, true}, {2, false},
        // The line ends before the eighth byte.
        {10, false}, {16, false}, {17, false}, {30, false}, {-1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIdAt(line, c.pos), c.id) << c.pos;
}

}  // namespace
