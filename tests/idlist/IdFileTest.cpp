#include "idlist/IdFile.h"
#include "platform/base/Parallel.h"

#include "platform/base/CFileException.h"
#include "platform/base/CStdioFile.h"
#include "platform/base/Cp932.h"

#include "tests/platform/base/FileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

CStringArray ToArray(const Lines& lines)
{
    CStringArray a;
    for (const std::string& s : lines)
        a.Add(CString(s));
    return a;
}

Lines ToLines(const CStringArray& a)
{
    Lines lines;
    for (int i = 0; i < a.GetSize(); ++i)
        lines.push_back(a[i].Bytes());
    return lines;
}

TEST(MoveIdToEnd, MovesTheFirstEightBytes)
{
    struct Case {
        const char* line;
        const char* moved;
    };
    const Case cases[] = {
        {"KQR70315 Taro", " Taro  KQR70315"},
        {"XYZ00001 Hanako", " Hanako  XYZ00001"},
        {"comment line here", "line here  comment "},
        {"memo", "  memo"},
        {"KQR70315", "  KQR70315"},
        {"KQR703151", "1  KQR70315"},
        {"", "  "},
        // A double-byte character across bytes 7 and 8 is cut in two.
        {"1234567\x95\x5CX", "\x5CX  1234567\x95"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveIdToEnd(c.line).Bytes(), c.moved) << c.line;
}

TEST(ReorderIdFirstLines, RearrangesEveryLineOnlyWhenTheFirstBeginsWithAnId)
{
    struct Case {
        const char* name;
        Lines in;
        Lines out;
    };
    const Case cases[] = {
        {"empty list", {}, {}},
        {"ID first",
         {"KQR70315 Taro", "XYZ00001 Hanako", "memo", "comment line here"},
         {" Taro  KQR70315", " Hanako  XYZ00001", "  memo", "line here  comment "}},
        {"only the first line counts", {"Taro KQR70315", "XYZ00001 Hanako"}, {"Taro KQR70315", "XYZ00001 Hanako"}},
        {"first line too short", {"KQR7031", "XYZ00001 Hanako"}, {"KQR7031", "XYZ00001 Hanako"}},
        {"first line fails on its eighth byte", {"KQR7031X y", "XYZ00001"}, {"KQR7031X y", "XYZ00001"}},
        {"an ID later in the first line", {" KQR70315", "XYZ00001"}, {" KQR70315", "XYZ00001"}},
        {"lower case", {"kqr70315 Taro"}, {"kqr70315 Taro"}},
        {"ID alone", {"KQR70315"}, {"  KQR70315"}},
    };
    for (const Case& c : cases) {
        CStringArray lines = ToArray(c.in);
        ReorderIdFirstLines(lines);
        EXPECT_EQ(ToLines(lines), c.out) << c.name;
    }
}

TEST(ReorderIdFirstLines, RearrangesLinesOfEveryLengthReadFromAFile)
{
    // Lines read from a file leave room behind them for some lengths and
    // not for others; every length must come out the same. Enough lines
    // that threads share them out, in slices that do not divide evenly.
    std::string bytes;
    Lines want;
    for (int copy = 0; copy < 1000; ++copy) {
        for (int n = 8; n <= 60; ++n) {
            std::string line = "KQR70315" + std::string(static_cast<size_t>(n - 8), static_cast<char>('a' + (n + copy) % 26));
            bytes += line + "\r\n";
            want.push_back(line.substr(8) + "  " + line.substr(0, 8));
        }
    }
    fixtures::TempDir dir;
    CStringArray lines;
    ASSERT_TRUE(ReadIdLines(CString(dir.Write("ids.txt", bytes).c_str()), lines));
    parallel::SetThreads(4);
    ReorderIdFirstLines(lines);
    parallel::SetThreads(0);
    EXPECT_EQ(ToLines(lines), want);
}

// What a load gave, bytes that are not printable escaped, so that a table
// of bad inputs reads and fails legibly.
std::string Outcome(bool opened, const Lines& lines)
{
    if (!opened)
        return lines.empty() ? "not opened" : "not opened, yet lines";
    std::string text = "lines:";
    for (const std::string& line : lines) {
        text += " [";
        for (unsigned char c : line) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += (c >= 0x20 && c < 0x7F && c != '\\') ? std::string(1, static_cast<char>(c)) : std::string(hex);
        }
        text += "]";
    }
    return text;
}

std::string Load(const std::string& path)
{
    CStringArray lines;
    try {
        bool opened = ReadIdLines(CString(path.c_str()), lines);
        return Outcome(opened, ToLines(lines));
    } catch (const CFileException& e) {
        return "throws " + std::to_string(e.m_cause) + " " + e.m_strFileName.Bytes();
    }
}

// A path of exactly n bytes in the directory, its folders made.
std::string PathOfLength(const fixtures::TempDir& dir, size_t n)
{
    const std::string folder = dir / std::string(200, 'd');
    std::filesystem::create_directories(folder);
    return folder + "/" + std::string(n - folder.size() - 1, 'f');
}

TEST(ReadIdLines, TakesEveryBadInputByItsRule)
{
    using namespace std::string_literals;
    constexpr size_t kBuffer = 64 * 1024;
    const std::string longer(300, 'x');
    const std::string fill(kBuffer - 1, 'x');
    std::string binary;
    for (int c = 1; c < 256; ++c)
        binary += static_cast<char>(c);

    enum class Kind { Bytes, Directory, Fifo, Device, Unreadable, Locked, Vanished, Length };
    struct Case {
        const char* name;
        Kind kind;
        std::string bytes;  // the file's content; for a device its path
        Lines lines;
        bool opened = true;
        size_t pathLength = 0;
    };
    const Case cases[] = {
        {"empty file", Kind::Bytes, "", {}},
        {"first line blank", Kind::Bytes, "\r\nKQR70315\r\n", {}},
        {"blank second line", Kind::Bytes, "KQR70315 Taro\r\n\r\nXYZ00001 Hanako\r\n", {"KQR70315 Taro"}},
        {"CR LF", Kind::Bytes, "a\r\nb\r\n", {"a", "b"}},
        {"LF", Kind::Bytes, "a\nb\n", {"a", "b"}},
        {"no final line feed", Kind::Bytes, "a\nb", {"a", "b"}},
        {"lone CR", Kind::Bytes, "a\rb\rc\n", {"a\rb\rc"}},
        {"CR-only line ends throughout", Kind::Bytes, "a\rb\r", {"a\rb\r"}},
        {"a lone CR starts a line", Kind::Bytes, "\rx\ny\n", {"\rx", "y"}},
        {"a CR alone on its line", Kind::Bytes, "a\n\r\rb\n", {"a", "\r\rb"}},
        {"Ctrl-Z", Kind::Bytes, "a\nb\x1A" "c\nd\n", {"a", "b"}},
        // Every byte but zero: LF ends the first line, Ctrl-Z the file.
        {"binary data", Kind::Bytes, binary, {binary.substr(0, 9), binary.substr(10, 15)}},
        {"zero byte first", Kind::Bytes, "\0abc\nd\n"s, {}},
        {"zero byte first in a later line", Kind::Bytes, "ab\n\0cd\nef\n"s, {"ab"}},
        {"short zero byte", Kind::Bytes, "ab\0cd\nef\n"s, {"ab", "ef"}},
        {"zero byte at the end of a line", Kind::Bytes, "ab\0\r\nef\n"s, {"ab", "ef"}},
        {"long zero byte", Kind::Bytes, "ab\0"s + longer + "\nef\n", {"ab", "ef"}},
        {"zero byte first in the next buffer", Kind::Bytes, fill + "\0"s + longer + "\nef\n", {fill, "ef"}},
        {"zero byte last in the buffer", Kind::Bytes, fill.substr(1) + "\0"s + longer + "\nef\n", {fill.substr(1), "ef"}},
        // The multi-byte comparison takes a lone lead byte for the end.
        {"lone lead byte", Kind::Bytes, "ab\n\x81\r\ncd\n", {"ab"}},
        {"lead byte with a trail", Kind::Bytes, "ab\n\x81\x40\ncd\n", {"ab", "\x81\x40", "cd"}},
        {"lone lead byte ending a line", Kind::Bytes, "ab\nc\x81\ncd\n", {"ab", "c\x81", "cd"}},
        {"lone lead byte ending the file", Kind::Bytes, "ab\ncd\x81", {"ab", "cd\x81"}},
        {"lone lead byte alone at the end", Kind::Bytes, "ab\n\x81", {"ab"}},
        {"directory", Kind::Directory, "", {}, false},
        {"FIFO", Kind::Fifo, "", {}, false},
        {"endless zeros", Kind::Device, "/dev/zero", {}, false},
        {"endless random bytes", Kind::Device, "/dev/urandom", {}, false},
        {"unreadable for its user", Kind::Unreadable, "KQR70315\n", {}, false},
        {"locked by another program", Kind::Locked, "KQR70315\n", {}, false},
        {"gone since it was chosen", Kind::Vanished, "KQR70315\n", {}, false},
        {"path of 259 bytes", Kind::Length, "KQR70315 a\n", {"KQR70315 a"}, true, 259},
        {"path of 260 bytes", Kind::Length, "KQR70315 b\n", {"KQR70315 b"}, true, 260},
    };
    std::string skipped;
    for (const Case& c : cases) {
        fixtures::TempDir dir;
        std::string path = dir / "ids.txt";
        std::optional<fixtures::HeldLock> lock;
        switch (c.kind) {
        case Kind::Bytes:
        case Kind::Unreadable:
            dir.Write("ids.txt", c.bytes);
            break;
        case Kind::Directory:
            path = dir.Path();
            break;
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::Device:
            path = c.bytes;
            break;
        case Kind::Locked:
            lock.emplace(dir.Write("ids.txt", c.bytes));
            break;
        case Kind::Vanished:
            std::filesystem::remove(dir.Write("ids.txt", c.bytes));
            break;
        case Kind::Length:
            path = PathOfLength(dir, c.pathLength);
            dir.Write(path.substr(dir.Path().size() + 1), c.bytes);
            break;
        }
        std::string outcome;
        if (c.kind == Kind::Unreadable) {
            // Root reads anything: an unprivileged child finds the file
            // refused by its mode alone.
            std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
            std::filesystem::permissions(path, std::filesystem::perms::owner_write);
            outcome = fixtures::RunInChild([&] {
                std::string skip = fixtures::DropRootInChild();
                return skip.empty() ? Load(path) : skip;
            });
            if (outcome.rfind(fixtures::kSkip, 0) == 0) {
                skipped += std::string(c.name) + ": " + outcome + "\n";
                continue;
            }
        } else {
            outcome = Load(path);
        }
        EXPECT_EQ(outcome, Outcome(c.opened, c.lines)) << c.name;
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// The bytes of a text as UTF-16 with its mark; code units given as numbers
// may be lone surrogates.
std::string Utf16(std::u16string_view text, bool bigEndian = false)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
}

TEST(ReadIdLines, ReadsUnicodeAsItsCp932TwinByTheRule)
{
    using namespace std::string_literals;
    using namespace std::string_view_literals;
    const std::string mark = "\xEF\xBB\xBF";
    // 佐藤, 太郎, 上 and ｱｲ in CP932.
    const std::string sato = "\x8D\xB2\x93\xA1";
    const std::string taro = "\x91\xBE\x98\x59";
    const std::string ue = "\x8F\xE3";
    std::string downward;
    for (int c = 255; c > 0; --c)
        downward += static_cast<char>(c);
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        // Marks.
        {"UTF-8 mark", mark + "KQR70315 佐藤\u3000太郎\r\nXYZ00001 ｱｲ\r\n",
         {"KQR70315 " + sato + "\x81\x40" + taro, "XYZ00001 \xB1\xB2"}},
        {"UTF-8 mark before an ID", mark + "KQR70315 Taro\n", {"KQR70315 Taro"}},
        {"UTF-8 mark and nothing after it", mark, {}},
        {"UTF-8 mark, then a blank line", mark + "\r\nKQR70315\r\n", {}},
        {"UTF-8 mark, then a zero byte", mark + "\0KQR70315\n"s, {}},
        {"UTF-16LE mark", Utf16(u"KQR70315 佐藤\r\nXYZ00001 ①髙\r\n"),
         {"KQR70315 " + sato, "XYZ00001 \x87\x40\xFB\xFC"}},
        {"UTF-16BE mark", Utf16(u"KQR70315 佐藤\r\nXYZ00001 ①髙\r\n", true),
         {"KQR70315 " + sato, "XYZ00001 \x87\x40\xFB\xFC"}},
        {"UTF-16 mark and nothing after it", Utf16(u""), {}},
        {"UTF-16 mark, then a blank line", Utf16(u"\r\nKQR70315\r\n"), {}},
        // Line ends are code units: 上 is 0A 4E in little-endian order, and
        // U+1A00 holds a zero byte and a Ctrl-Z byte in either order.
        {"UTF-16 line ends, CR in the middle", Utf16(u"a\rb\nc\r\nd"), {"a\rb", "c", "d"}},
        {"UTF-16LE unit holding a line-feed byte", Utf16(u"上\n上"), {ue, ue}},
        {"UTF-16BE unit holding a line-feed byte", Utf16(u"上\n上", true), {ue, ue}},
        {"UTF-16 unit holding zero and Ctrl-Z bytes", Utf16(u"a\u1A00b\n"), {"a?b"}},
        {"UTF-16 blank line", Utf16(u"a\r\n\r\nb\r\n"), {"a"}},
        {"UTF-16 Ctrl-Z", Utf16(u"a\nb\u001Ac\nd\n"), {"a", "b"}},
        {"UTF-16 zero unit", Utf16(u"ab\0cd\nef\n"sv), {"ab", "ef"}},
        {"UTF-16 surrogate pair", Utf16(u"a😀b\n"), {"a?b"}},
        // Broken UTF-16 ends the text at the fault.
        {"UTF-16 odd length", Utf16(u"ab\ncd") + "x", {"ab", "cd"}},
        {"UTF-16 lone low surrogate", Utf16(u"ab\ncd\xDC00" u"ef\ngh\n"), {"ab", "cd"}},
        {"UTF-16 lone high surrogate", Utf16(u"ab\ncd\xD800" u"ef\ngh\n"), {"ab", "cd"}},
        {"UTF-16 high surrogate last", Utf16(u"ab\ncd\xD800"), {"ab", "cd"}},
        {"UTF-16 without a mark reads as CP932", Utf16(u"ab\n").substr(2), {"a"}},
        // UTF-8 without a mark.
        {"UTF-8", "KQR70315 佐藤\nXYZ00001 ｱｲ\n", {"KQR70315 " + sato, "XYZ00001 \xB1\xB2"}},
        {"UTF-8 after ASCII lines", "a\nb\n上\n", {"a", "b", ue}},
        {"UTF-8 CP932 cannot hold", "é😀～\n", {"??\x81\x60"}},
        {"ASCII reads the same", "KQR70315 Taro\r\nb\r\n", {"KQR70315 Taro", "b"}},
        {"UTF-8 up to the blank line, CP932 after it", "佐藤\n\n" + sato + "\n", {sato}},
        {"UTF-8 up to a zero byte", "佐藤\0\xFF\n"s, {sato}},
        // Not UTF-8 up to where loading stops: CP932 as always.
        {"invalid UTF-8 after a valid start", "佐藤\n" + sato + "\n", {"佐藤", sato}},
        {"UTF-8 cut short", "a\xE4\xBD\n", {"a\xE4\xBD"}},
        {"overlong UTF-8", "\xC0\xAF\n", {"\xC0\xAF"}},
        {"UTF-8 of a surrogate", "\xED\xA0\x80\n", {"\xED\xA0\x80"}},
        {"UTF-8 past U+10FFFF", "\xF4\x90\x80\x80\n", {"\xF4\x90\x80\x80"}},
        // A marked UTF-8 file ends at its first byte that is not UTF-8.
        {"UTF-8 mark, invalid inside a line", mark + "ab\n佐藤\xFF上\ncd\n", {"ab", sato}},
        {"UTF-8 mark, invalid first in a line", mark + "ab\n\xFF" "cd\nef\n", {"ab"}},
        {"UTF-8 mark, a lone lead byte", mark + "ab\n\x81\ncd\n", {"ab"}},
        {"UTF-8 mark, turning binary", mark + "ab\n" + downward, {"ab"}},
        // CP932 rosters whose bytes UTF-8 refuses.
        {"CP932 names", "KQR70315 " + sato + "\x81\x40" + taro + "\r\n", {"KQR70315 " + sato + "\x81\x40" + taro}},
        {"CP932 half-width katakana", "\xC3\xDE\xB0\xC0\n", {"\xC3\xDE\xB0\xC0"}},
        {"CP932 NEC and IBM extensions", "\x87\x40\xED\x40\xFA\x40\xFB\xFC\n", {"\x87\x40\xED\x40\xFA\x40\xFB\xFC"}},
        // A lookalike: ﾃｱ alone is also the UTF-8 of ñ, which CP932 lacks.
        {"CP932 that is also UTF-8", "\xC3\xB1\n", {"?"}},
        {"CP932 that begins like UTF-8", "\xC3\xB1\xC3\xDE\n", {"\xC3\xB1\xC3\xDE"}},
    };
    for (const Case& c : cases) {
        fixtures::TempDir dir;
        EXPECT_EQ(Load(dir.Write("ids.txt", c.bytes)), Outcome(true, c.lines)) << c.name;
    }
}

std::string Repeat(const std::string& s, int times)
{
    std::string r;
    for (int i = 0; i < times; ++i)
        r += s;
    return r;
}

// The rule holds over the whole load, however far into a large file the
// line that decides it lies, on one reader and in parts.
TEST(ReadIdLines, JudgesUtf8OverTheWholeLoad)
{
    constexpr int kLines = 40000;
    const std::string utf8 = "佐藤";
    const std::string cp932 = "\x8D\xB2\x93\xA1";
    struct Case {
        const char* name;
        bool marked;
        std::string common;  // every line but one
        int at;
        std::string odd;  // that one
        std::string commonRead;
        std::string oddRead;
        int lines;
    };
    const Case cases[] = {
        {"ASCII, then UTF-8 far in", false, "a", 35000, utf8, "a", cp932, kLines},
        {"UTF-8, then CP932 far in", false, utf8, 35000, cp932, utf8, cp932, kLines},
        {"UTF-8, then CP932 in the first line", false, utf8, 0, cp932, utf8, cp932, kLines},
        // A line longer than a block holds is converted on its own.
        {"UTF-8 with a long line far in", false, utf8, 35000, Repeat(utf8, 20000), cp932, Repeat(cp932, 20000), kLines},
        // A lone lead byte ends the text, and is no line to judge.
        {"UTF-8, then a lone lead byte far in", false, utf8, 35000, "\xE4", cp932, "", 35000},
        {"marked, broken inside a line far in", true, utf8, 35000, "x" + utf8 + "\xFFy", cp932, "x" + cp932, 35001},
        {"marked, broken first in a line far in", true, utf8, 20000, "\xFFy", cp932, "", 20000},
    };
    for (const size_t part : {size_t{0}, size_t{4096}}) {
        CStdioFile::SetPartSizeForTesting(part);
        for (const Case& c : cases) {
            std::string bytes = c.marked ? "\xEF\xBB\xBF" : "";
            for (int i = 0; i < kLines; ++i)
                bytes += (i == c.at ? c.odd : c.common) + "\r\n";
            fixtures::TempDir dir;
            CStringArray lines = ToArray({"kept"});
            parallel::SetThreads(4);
            ASSERT_TRUE(ReadIdLines(CString(dir.Write("ids.txt", bytes).c_str()), lines)) << c.name;
            parallel::SetThreads(0);
            ASSERT_EQ(lines.GetSize(), c.lines + 1) << c.name;
            EXPECT_EQ(lines[0].Bytes(), "kept") << c.name;
            std::string wrong;
            for (int i = 0; i < c.lines && wrong.empty(); ++i) {
                if (lines[i + 1].Bytes() != (i == c.at ? c.oddRead : c.commonRead))
                    wrong = "line " + std::to_string(i) + Outcome(true, {lines[i + 1].Bytes()});
            }
            EXPECT_EQ(wrong, "") << c.name << ", parts of " << part;
        }
    }
    CStdioFile::SetPartSizeForTesting(0);
}

TEST(ReadIdLines, AUnicodeRosterLaysOutAsItsCp932Twin)
{
    const std::string utf8 = "KQR70315 佐藤\u3000太郎 東京都\r\nmemo\r\nXYZ00001 ｽｽﾞｷ ①\r\n";
    const std::u16string utf16 = u"KQR70315 佐藤\u3000太郎 東京都\r\nmemo\r\nXYZ00001 ｽｽﾞｷ ①\r\n";
    const std::string cp932 = Utf8ToCp932(utf8);
    const std::string forms[] = {cp932, utf8, "\xEF\xBB\xBF" + utf8, Utf16(utf16), Utf16(utf16, true)};
    auto laidOut = [](const std::string& path) {
        CStringArray lines;
        EXPECT_TRUE(ReadIdLines(CString(path.c_str()), lines));
        ReorderIdFirstLines(lines);
        return ToLines(lines);
    };
    fixtures::TempDir dir;
    const Lines twin = laidOut(dir.Write("twin.txt", cp932));
    ASSERT_EQ(twin.size(), 3u);
    EXPECT_EQ(twin[1], "  memo");
    for (const std::string& form : forms)
        EXPECT_EQ(laidOut(dir.Write("form.txt", form)), twin) << Outcome(true, {form.substr(0, 12)});
}

// The read that rearranges as it goes gives what the read and then the
// rearrangement give, for every encoding, on one reader and in parts: a
// UTF-8 character that the rearrangement would cut is cut only in its
// CP932 form, and a marked file's fault still ends its text.
TEST(ReadIdLinesReordered, GivesWhatTheReadThenTheRearrangementGive)
{
    // Past ASCII at byte 7 in UTF-8 (a character cut at byte 8) and in
    // CP932 (a lead byte at byte 7), and lines shorter than eight bytes in
    // either form.
    const std::string utf8Rows[] = {
        "KQR70315 佐藤\u3000太郎", "XYZ0000あいう", "memo", "ｽｽﾞｷ ①②", "1234567漢字", "ab", "あい", "ABC12345",
    };
    auto roster = [&](auto form, int copies) {
        std::string bytes;
        for (int k = 0; k < copies; ++k) {
            for (const std::string& row : utf8Rows)
                bytes += form(row) + "\r\n";
        }
        return bytes;
    };
    const auto cp932 = [](const std::string& row) { return Utf8ToCp932(row); };
    const auto utf8 = [](const std::string& row) { return row; };
    const std::string many = roster(utf8, 6000);  // past a slice of lines
    const std::string cases[] = {
        roster(cp932, 6000),
        many,
        "\xEF\xBB\xBF" + many,
        // UTF-8 until a CP932 line far in: kept as the bytes are.
        many + Utf8ToCp932("XYZ00002 佐藤") + "\r\n" + many,
        // Marked, and broken far in: the text ends there.
        "\xEF\xBB\xBF" + many + "XYZ00002 \xFF\r\n" + many,
        Utf16(u"KQR70315 佐藤\u3000太郎\r\nXYZ0000あいう\r\nmemo\r\n"),
        "KQR70315 a\nb\n\nafter the empty line\n",
        "KQR70315\r\nx\x1Ay\n",
        "not an ID\nKQR70315 a\n",
        "",
    };
    const struct {
        const char* name;
        size_t part;  // bytes; 0: one reader
        Lines held;
    } reads[] = {
        {"one reader", 0, {}},
        {"in parts", 4096, {}},
        {"in parts, into lines held", 4096, {"KQR70315 held"}},
    };
    fixtures::TempDir dir;
    parallel::SetThreads(4);
    for (const auto& read : reads) {
        CStdioFile::SetPartSizeForTesting(read.part);
        for (const std::string& bytes : cases) {
            const CString path(dir.Write("ids.txt", bytes).c_str());
            CStringArray want = ToArray(read.held);
            ASSERT_TRUE(ReadIdLines(path, want));
            ReorderIdFirstLines(want);
            CStringArray got = ToArray(read.held);
            ASSERT_TRUE(ReadIdLinesReordered(path, got));
            ASSERT_EQ(want.GetSize() == static_cast<int>(read.held.size()), bytes.empty()) << read.name;
            std::string wrong;
            for (int i = 0; i < std::max(want.GetSize(), got.GetSize()) && wrong.empty(); ++i) {
                if (i >= got.GetSize() || i >= want.GetSize() || got[i] != want[i])
                    wrong = "line " + std::to_string(i) + ": "
                            + Outcome(true, {i < got.GetSize() ? got[i].Bytes() : "(none)"}) + " instead of "
                            + Outcome(true, {i < want.GetSize() ? want[i].Bytes() : "(none)"});
            }
            EXPECT_EQ(wrong, "") << read.name << ", file " << Outcome(true, {bytes.substr(0, 16)});
        }
    }
    CStdioFile::SetPartSizeForTesting(0);
    parallel::SetThreads(0);
}

TEST(ReadIdLines, AppendsToTheList)
{
    fixtures::TempDir dir;
    CStringArray lines = ToArray({"kept"});
    EXPECT_TRUE(ReadIdLines(CString(dir.Write("ids.txt", "a\nb\n").c_str()), lines));
    EXPECT_EQ(ToLines(lines), (Lines{"kept", "a", "b"}));
}

TEST(ReadIdLinesAhead, TheReorderedReadOfThatFileTakesWhatWasReadAheadAndOthersReadAsUsual)
{
    fixtures::TempDir dir;
    const CString first(dir.Write("first.txt", "KQR70315 a\r\nKQR70316 b\r\n").c_str());
    const CString other(dir.Write("other.txt", "c\nd\n").c_str());
    const CString missing((dir / "missing.txt").c_str());
    using Read = bool (*)(const CString&, CStringArray&);
    struct Case {
        const char* name;
        CString ahead;
        Read read;
        CString path;
        Lines held;
        bool opened;
        Lines lines;
    };
    const Case cases[] = {
        // The file changes once read ahead: the lines are those read then.
        {"the file read ahead", first, ReadIdLinesReordered, first, {}, true, {" a  KQR70315", " b  KQR70316"}},
        {"a file that cannot be opened", missing, ReadIdLinesReordered, missing, {}, false, {}},
        // The rearrangement depends on the lines held: read as usual.
        {"into lines held", first, ReadIdLinesReordered, first, {"kept"}, true, {"kept", "changed"}},
        {"in file order", first, ReadIdLines, first, {}, true, {"changed"}},
        {"another file", first, ReadIdLinesReordered, other, {}, true, {"c", "d"}},
    };
    for (const Case& c : cases) {
        dir.Write("first.txt", "KQR70315 a\r\nKQR70316 b\r\n");
        ReadIdLinesAhead(c.ahead);
        WaitForReadAheadForTesting();
        dir.Write("first.txt", "changed\n");
        CStringArray lines = ToArray(c.held);
        EXPECT_EQ(c.read(c.path, lines), c.opened) << c.name;
        EXPECT_EQ(ToLines(lines), c.lines) << c.name;
        // Taken or given up, the next read reads the file as it is now.
        CStringArray again;
        EXPECT_TRUE(ReadIdLinesReordered(first, again)) << c.name;
        EXPECT_EQ(ToLines(again), (Lines{"changed"})) << c.name;
    }
}

// A read error is thrown by the read that meets it, or by the read that
// takes what a read ahead met, and the file is closed on the way out:
// another holder can lock it.
TEST(ReadIdLines, AReadErrorThrowsAndReleasesTheFile)
{
    for (const bool ahead : {false, true}) {
        if (ahead)
            ReadIdLinesAhead("/proc/self/mem");
        CStringArray lines;
        try {
            ReadIdLinesReordered("/proc/self/mem", lines);
            ADD_FAILURE() << "no exception, read ahead " << ahead;
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::generic) << ahead;
            EXPECT_EQ(e.m_strFileName.Bytes(), "/proc/self/mem") << ahead;
        }
        EXPECT_EQ(lines.GetSize(), 0) << ahead;
        fixtures::HeldLock lock("/proc/self/mem");
    }
}

// Bytes this process has read from files so far, or -1 when unknown.
long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

TEST(ReadIdLines, ALeadingZeroByteEndsTheLoadWithoutReadingOn)
{
    // A gigabyte of zero bytes that takes no disk: a line that starts with
    // a zero byte counts as empty, and nothing after it is read.
    fixtures::TempDir dir;
    const std::string path = dir.Write("zeros.bin", "");
    ASSERT_EQ(::truncate(path.c_str(), 1LL << 30), 0);
    const long long before = BytesReadSoFar();
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/io to count the bytes read";
    CStringArray lines;
    EXPECT_TRUE(ReadIdLines(CString(path.c_str()), lines));
    EXPECT_EQ(lines.GetSize(), 0);
    EXPECT_LT(BytesReadSoFar() - before, 1 << 20);
}

TEST(ReadIdLines, RunningOutOfMemoryIsAReadErrorOfTheFileWithRoomLeft)
{
    if (!fixtures::kMemoryLimitHolds)
        GTEST_SKIP() << "an address-space limit does not hold under a sanitizer";
    constexpr size_t kMiB = 1 << 20;
    constexpr size_t kRoom = 192 * kMiB;
    // What a list takes to show a line it shares: a 4-byte reference and a
    // 16-byte sort record.
    constexpr size_t kShowPerLine = 20;
    struct Case {
        const char* name;
        size_t lineLength;  // without its CR LF; 0: one line without an end
        size_t bytes;
        bool loads;
    };
    // The room holds the lines' bytes (each also costs an 8-byte string in
    // the array), and beyond them a load leaves what showing them takes
    // plus 128 MiB to spare.
    const Case cases[] = {
        {"long lines with room to spare", 5000, kRoom / 6, true},
        {"long lines that leave too little to spare", 5000, kRoom / 2, false},
        {"one line as large as the room", 0, kRoom, false},
        {"short lines that leave their list its room", 8, 5 * kMiB, true},
        // 1.8 million lines: their bytes and strings fit with room to
        // spare, but not with what a list of them takes too.
        {"short lines whose list would not fit beside them", 8, 1'800'000 * 10, false},
    };
    // The load's own steps run on every processor: whatever their threads
    // take must not come out of the room the load checked for.
    const unsigned threadCounts[] = {1, 3, 7, 16};
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir / "big.txt";
        size_t count = 0;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            const std::string line = c.lineLength ? "KQR70315" + std::string(c.lineLength - 8, 'x') + "\r\n"
                                                  : std::string(kMiB, 'y');
            for (size_t written = 0; written < c.bytes; written += line.size(), ++count)
                out << line;
        }
        for (const unsigned threads : threadCounts) {
            std::string report = fixtures::RunInChild([&] {
                parallel::SetThreads(threads);
                fixtures::LimitMemoryInChild(kRoom);
                CStringArray read;
                std::string outcome;
                try {
                    ReadIdLines(CString(path.c_str()), read);
                    outcome = "loaded " + std::to_string(read.GetSize());
                } catch (const CFileException& e) {
                    outcome = std::to_string(e.m_cause) + " " + e.m_strFileName.Bytes();
                }
                // Either way what follows must still have memory: a list that
                // shows the lines held, and a window.
                try {
                    std::vector<char> show(kShowPerLine * static_cast<size_t>(read.GetSize()) + 64 * kMiB, 1);
                } catch (const std::bad_alloc&) {
                    return outcome + ", and no room left to show it";
                }
                return outcome;
            });
            EXPECT_EQ(report, c.loads ? "loaded " + std::to_string(count)
                                      : std::to_string(CFileException::generic) + " " + path)
                << c.name << ", " << threads << " threads";
        }
    }
}

}  // namespace
