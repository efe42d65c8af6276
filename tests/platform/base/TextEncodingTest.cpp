/*
 * Checks how text in files is recognised and converted: byte-order marks, the well-formed start of
 * UTF-8, and the ways from UTF-8 and UTF-16 into CP932. Most of the tests run a table of cases and
 * print the bytes through Hex when one fails, since many inputs can't be shown as text. The UTF-8
 * rules are also held against a reference decoder written out in the test, and the converters
 * against one another. Two tests go through CStdioFile, with files in a temporary directory, to
 * see the same decoding behind line-by-line reading.
 */
#include "platform/base/TextEncoding.h"

#include "platform/base/CStdioFile.h"
#include "platform/base/Cp932.h"

#include "tests/platform/base/FileFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Two hex digits and a space for each byte, so "a\x80" becomes "61 80 ". The loop variable must be
// unsigned: a negative char would widen to an int and print as FFFFFF80, which doesn't fit the
// four characters of h.
std::string Hex(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char h[4];
        std::snprintf(h, sizeof h, "%02X ", c);
        out += h;
    }
    return out;
}

TEST(TextEncoding, MarksNameTheirEncoding)
{
    struct Case {
        // A std::string rather than a pointer, because one head holds a zero byte and a pointer
        // would lose the length behind it.
        std::string head;
        TextEncoding encoding;
        size_t length;
    };
    // Literals are split where a hex escape meets a letter from a to f, as the escape would
    // otherwise take the letter as a further digit. A mark that is cut short or mistyped counts as
    // no mark: CP932, length 0.
    const Case cases[] = {
        {"\xEF\xBB\xBF" "abc", TextEncoding::Utf8, 3},
        {"\xEF\xBB\xBF", TextEncoding::Utf8, 3},
        {"\xEF\xBB", TextEncoding::Cp932, 0},
        {"\xFF\xFE" "a\0"s, TextEncoding::Utf16Le, 2},
        {"\xFE\xFF", TextEncoding::Utf16Be, 2},
        {"\xFF", TextEncoding::Cp932, 0},
        {"\xFE\xFE", TextEncoding::Cp932, 0},
        {"", TextEncoding::Cp932, 0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a call that leaves the length unwritten fails even where 0 is
        // wanted.
        size_t length = 99;
        EXPECT_EQ(EncodingOfMark(c.head, &length), c.encoding) << Hex(c.head);
        EXPECT_EQ(length, c.length) << Hex(c.head);
    }
}

TEST(TextEncoding, TakesOnlyWellFormedUtf8)
{
    struct Case {
        std::string text;
        // The number of bytes before the first sequence that is ill-formed or cut short. It points
        // at the start of that sequence, not at the byte that spoils it: "a\xE4\xBD" gives 1, not
        // 3.
        size_t valid;
    };
    const Case cases[] = {
        {"", 0},
        {"abc\x7F", 4},
        {"\xC2\x80\xDF\xBF", 4},            // U+0080, U+07FF
        {"\xE0\xA0\x80\xEF\xBF\xBF", 6},    // U+0800, U+FFFF
        {"\xED\x9F\xBF", 3},                // U+D7FF, just below the surrogates
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", 8},  // U+10000, U+10FFFF
        {"a\x80", 1},                       // a trail byte alone
        {"a\xC0\xAF", 1},                   // overlong
        {"a\xC1\xBF", 1},
        {"a\xE0\x9F\xBF", 1},
        {"a\xF0\x8F\xBF\xBF", 1},
        {"a\xED\xA0\x80", 1},               // surrogates
        {"a\xED\xBF\xBF", 1},
        {"a\xF4\x90\x80\x80", 1},           // past U+10FFFF
        {"a\xF5\x80\x80\x80", 1},
        {"a\xFF", 1},
        {"a\xE4\xBD", 1},                   // cut short
        {"a\xE4\xBD" "b", 1},
        {"a\xC3" "b", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidUtf8Prefix(c.text), c.valid) << Hex(c.text);
}

// Every lead byte with every second byte and trail bytes in and out of
// range, after ASCII runs shorter and longer than eight bytes, and cut
// short, judged as the rules of UTF-8 judge them one code point at a time,
// by the prefix and by the conversion that checks as it goes.
TEST(TextEncoding, Utf8IsJudgedByTheRulesForEverySequence)
{
    // Returns the index where the first bad sequence starts, or the size of the text when there is
    // none, which is the same answer ValidUtf8Prefix has to give.
    auto reference = [](const std::string& t) {
        size_t i = 0;
        while (i < t.size()) {
            const auto c = static_cast<unsigned char>(t[i]);
            // Zero marks a byte that can't start a sequence: the trail bytes 80 to BF, C0 and C1,
            // which could only begin overlong forms, and F5 upwards, which would lie past
            // U+10FFFF.
            const size_t len = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
            if (len == 0 || t.size() - i < len)
                return i;
            // The shift leaves the payload bits of the lead byte: 1F for two bytes, 0F for three,
            // 07 for four.
            std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
            for (size_t k = 1; k < len; ++k) {
                const auto b = static_cast<unsigned char>(t[i + k]);
                if ((b & 0xC0) != 0x80)
                    return i;
                cp = cp << 6 | (b & 0x3F);
            }
            // Indexed by sequence length, the smallest code point that needs it. E0 9F BF decodes
            // to 7FF, which is below the 800 for three bytes, and so is refused as overlong.
            const std::uint32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
            if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return i;
            i += len;
        }
        return t.size();
    };
    // The two ends of the trail range, 80 and BF, and two bytes outside it.
    const unsigned char trails[] = { 0x41, 0x80, 0xBF, 0xC0 };
    for (const size_t pad : { 0, 7, 9 }) {
        const std::string before(pad, 'a');
        for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
            for (unsigned b1 = 0; b1 <= 0xFF; ++b1) {
                for (const unsigned char b2 : trails) {
                    for (const unsigned char b3 : { 0x80, 0x41 }) {
                        const std::string t = before
                            + std::string{ static_cast<char>(lead), static_cast<char>(b1), static_cast<char>(b2),
                                           static_cast<char>(b3) }
                            + "tail end";
                        // The shorter cuts leave the lead byte with one or two bytes after it, so
                        // that longer sequences stop at the end of the text.
                        for (const size_t cut : { t.size(), pad + 2, pad + 3 }) {
                            const std::string u = t.substr(0, cut);
                            const size_t valid = reference(u);
                            // ASSERT ends the test at the first difference; the loops make over
                            // two million texts, and one fault could otherwise report a flood of
                            // them.
                            ASSERT_EQ(ValidUtf8Prefix(u), valid) << Hex(u);
                            // As much room as the input is enough, as no character takes more
                            // bytes in CP932 than in UTF-8.
                            std::string out(u.size(), '\0');
                            bool multiByte = false;
                            const size_t n = Utf8ToCp932Checked(out.data(), u.data(), u.size(), &multiByte);
                            ASSERT_EQ(n == kNotUtf8, valid < u.size()) << Hex(u);
                            if (n != kNotUtf8) {
                                // Each text holds a lead byte of 80 or above, so one that converts
                                // must contain a multi-byte character.
                                ASSERT_TRUE(multiByte) << Hex(u);
                                std::string inPlace = u;
                                inPlace.resize(Utf8ToCp932InPlace(inPlace.data(), inPlace.size()));
                                ASSERT_EQ(out.substr(0, n), inPlace) << Hex(u);
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(TextEncoding, RewritesUtf8AsCp932InPlaceAndInACopy)
{
    struct Case {
        const char* utf8;
        std::string cp932;
    };
    // Half-width katakana shrink from three bytes to one each. A character CP932 lacks becomes a
    // single question mark however many bytes it had: two, three and four in the last case.
    const Case cases[] = {
        {"", ""},
        {"KQR70315 Taro\r", "KQR70315 Taro\r"},
        {"佐藤", "\x8D\xB2\x93\xA1"},
        {"ｱﾌﾟﾘ", "\xB1\xCC\xDF\xD8"},
        {"①髙", "\x87\x40\xFB\xFC"},
        // As the system's converter maps them.
        {"〜¥‾", "\x81\x60\x5C\x7E"},
        {"é€😀a", "???a"},
    };
    for (const Case& c : cases) {
        std::string text = c.utf8;
        text.resize(Utf8ToCp932InPlace(text.data(), text.size()));
        EXPECT_EQ(Hex(text), Hex(c.cp932)) << c.utf8;
        const std::string utf8 = c.utf8;
        std::string copy(utf8.size(), '\0');
        // Starts as true so that the plain ASCII cases show the call setting it to false.
        bool multiByte = true;
        copy.resize(Utf8ToCp932Checked(copy.data(), utf8.data(), utf8.size(), &multiByte));
        EXPECT_EQ(Hex(copy), Hex(c.cp932)) << c.utf8;
        EXPECT_EQ(multiByte, FirstNonAscii(utf8) < utf8.size()) << c.utf8;
    }
}

// The files' conversion and the one paths and texts take elsewhere in the
// layer agree on every character.
TEST(TextEncoding, ConvertsEveryCharacterAsTheLayerDoesElsewhere)
{
    std::string mismatches;
    // Takes each code point below U+10000 and samples above it. The step is 1001 hex, not 1000, so
    // that the low bits change from sample to sample too.
    for (char32_t cp = 1; cp < 0x110000; cp += cp < 0x10000 ? 1 : 0x1001) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        std::string utf8;
        if (cp < 0x80) {
            utf8 = {static_cast<char>(cp)};
        } else if (cp < 0x800) {
            utf8 = {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
        } else if (cp < 0x10000) {
            // U+4F50 gives E4 BD 90: its top 4 bits, then the middle 6, then the last 6.
            utf8 = {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
                    static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        }
        const std::string want = Utf8ToCp932(utf8);
        std::string got = utf8;
        got.resize(Utf8ToCp932InPlace(got.data(), got.size()));
        // The cap keeps the report readable when one fault hits thousands of characters.
        if (got != want && mismatches.size() < 400)
            mismatches += "U+" + std::to_string(static_cast<unsigned>(cp)) + ": " + Hex(got) + "/ " + Hex(want) + "\n";
    }
    EXPECT_EQ(mismatches, "");
}

// Little-endian UTF-16 of the units given.
std::string Le(std::u16string_view units)
{
    std::string bytes;
    // Units are written without checking, which lets the tests build lone surrogates.
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

TEST(TextEncoding, DecodesUtf16InPiecesOfAnySize)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool bigEndian;
        std::string cp932;
        // Whether decoding stopped at a fault: half a unit, or a surrogate without its partner.
        // The text before the fault is still expected in cp932.
        bool ended;
    };
    const Case cases[] = {
        {"little-endian", Le(u"a佐\n"), false, "a\x8D\xB2\n", false},
        {"big-endian", "\x00\x61\x4F\x50\x00\x0A"s, true, "a\x8D\xB2\n", false},
        {"surrogate pair", Le(u"a😀b"), false, "a?b", false},
        {"zero and Ctrl-Z units", Le(u"\0\x1A"sv), false, "\0\x1A"s, false},
        {"odd length", Le(u"ab") + "c", false, "ab", true},
        {"high surrogate last", Le(u"ab\xD83D"), false, "ab", true},
        {"high surrogate, odd byte last", Le(u"ab\xD83D") + "c", false, "ab", true},
        {"lone low surrogate", Le(u"ab\xDE00" u"cd"), false, "ab", true},
        {"high surrogate before a letter", Le(u"ab\xD83D" u"cd"), false, "ab", true},
        {"two high surrogates", Le(u"a\xD83D\xD83D\xDE00"), false, "a", true},
    };
    for (const Case& c : cases) {
        for (size_t piece = 1; piece <= c.bytes.size(); ++piece) {
            Utf16Decoder decoder(c.bigEndian);
            std::string out;
            for (size_t at = 0; at < c.bytes.size(); at += piece) {
                const size_t n = std::min(piece, c.bytes.size() - at);
                // Bytes held back by earlier calls may come out with this piece, so the room
                // counts them as well. The EE filler would show in the result if Convert reported
                // more than it wrote.
                std::string room(n + decoder.Pending(), '\xEE');
                room.resize(decoder.Convert(c.bytes.data() + at, n, room.data()));
                out += room;
            }
            // Half a unit or a high surrogate at the end of a piece may still be completed by the
            // next. Only Finish can turn it into a fault, so it has to come before Ended is asked.
            decoder.Finish();
            EXPECT_EQ(Hex(out), Hex(c.cp932)) << c.name << ", pieces of " << piece;
            EXPECT_EQ(decoder.Ended(), c.ended) << c.name << ", pieces of " << piece;
        }
    }
}

// A UTF-16 file read through the text-mode rules, with reads of every size
// from 1 byte up, so that units, surrogate pairs and CR LF pairs fall across
// refills.
TEST(TextEncoding, Utf16FilesReadByTheTextModeRulesAtEveryReadSize)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::string> lines;
    };
    // A zero unit drops the rest of its own line and reading goes on with the next, while Ctrl-Z
    // and a fault end the whole text. The zero case passes its length of 9, as the literal would
    // otherwise stop at the zero.
    const Case cases[] = {
        {"CR LF, LF and a CR inside", u"ab\r\ncd\ne\rf\r\n", {"ab", "cd", "e\rf"}},
        {"no final line feed", u"ab\n佐藤", {"ab", "\x8D\xB2\x93\xA1"}},
        {"zero unit", std::u16string(u"ab\0cd\nef\n", 9), {"ab", "ef"}},
        {"Ctrl-Z", u"ab\ncd\x1A" u"ef\n", {"ab", "cd"}},
        {"surrogate pair", u"😀\n😀😀\n", {"?", "??"}},
        {"fault ends the text", u"ab\ncd\xDC00" u"ef\n", {"ab", "cd"}},
    };
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Write("utf16.txt", "\xFF\xFE" + Le(c.text));
        for (size_t size = 1; size <= 9; ++size) {
            CStdioFile file;
            ASSERT_TRUE(file.Open(path.c_str(), CStdioFile::typeText | CStdioFile::modeRead));
            // Set before the mark is taken, so that at size 1 the two bytes of the mark also
            // arrive in separate reads.
            file.SetReadSizeForTesting(size);
            EXPECT_EQ(file.TakeByteOrderMark(), TextEncoding::Utf16Le);
            std::vector<std::string> lines;
            CString line;
            // Allows one line more than expected: enough to fail the comparison, without looping
            // on if the reading never ended.
            while (file.ReadString(line) && lines.size() <= c.lines.size())
                lines.push_back(line.Bytes());
            file.Close();
            EXPECT_EQ(lines, c.lines) << c.name << ", reads of " << size;
        }
    }
}

TEST(TextEncoding, WithoutAskingEveryFileReadsAsCp932)
{
    fixtures::TempDir dir;
    CStdioFile file;
    ASSERT_TRUE(file.Open(dir.Write("utf16.txt", "\xFF\xFE" + Le(u"ab\n")).c_str(),
                          CStdioFile::typeText | CStdioFile::modeRead));
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    // The bytes are FF FE 61 00 62 00 0A 00. Without TakeByteOrderMark the mark stays in the line,
    // and the zero byte after the a cuts off the rest.
    EXPECT_EQ(line.Bytes(), "\xFF\xFE" "a"s);
}

TEST(TextEncoding, ScansALineForItsWellFormedStart)
{
    struct Case {
        std::string line;
        size_t valid;
        // Speaks of the well-formed start only: bytes above 7F that come after it don't count.
        bool multiByte;
    };
    // The last case is half-width katakana in CP932 whose first two bytes also happen to form a
    // UTF-8 character, so the scan gets past them and stops at 2.
    const Case cases[] = {
        {"", 0, false},
        {"KQR70315 Taro and a line longer than a word", 43, false},
        {"KQR70315 \xE4\xBD\x90", 12, true},
        {"KQR70315 \x8D\xB2", 9, false},
        {"KQR70315 \xE4\xBD\x90\x8D\xB2", 12, true},
        {"\xC3\xB1\xC3\xDE", 2, true},
    };
    for (const Case& c : cases) {
        const Utf8Scan scan = ScanUtf8(c.line);
        EXPECT_EQ(scan.valid, c.valid) << Hex(c.line);
        EXPECT_EQ(scan.multiByte, c.multiByte) << Hex(c.line);
    }
}

}  // namespace
