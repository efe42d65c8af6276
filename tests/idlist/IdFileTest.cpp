#include "idlist/IdFile.h"

#include "platform/base/CFileException.h"

#include "tests/platform/base/FileFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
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
    // not for others; every length must come out the same.
    std::string bytes;
    Lines want;
    for (int n = 8; n <= 60; ++n) {
        std::string line = "KQR70315" + std::string(static_cast<size_t>(n - 8), static_cast<char>('a' + n % 26));
        bytes += line + "\r\n";
        want.push_back(line.substr(8) + "  " + line.substr(0, 8));
    }
    fixtures::TempDir dir;
    CStringArray lines;
    ASSERT_TRUE(ReadIdLines(CString(dir.Write("ids.txt", bytes).c_str()), lines));
    ReorderIdFirstLines(lines);
    EXPECT_EQ(ToLines(lines), want);
}

TEST(ReadIdLines, ReadsUpToTheFirstEmptyLine)
{
    using namespace std::string_literals;
    const std::string longer(300, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"first line blank", "\r\nKQR70315\r\n", {}},
        {"blank second line", "KQR70315 Taro\r\n\r\nXYZ00001 Hanako\r\n", {"KQR70315 Taro"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"no final line feed", "a\nb", {"a", "b"}},
        {"lone CR", "a\rb\rc\n", {"a\rb\rc"}},
        {"a lone CR starts a line", "\rx\ny\n", {"\rx", "y"}},
        {"a CR alone on its line", "a\n\r\rb\n", {"a", "\r\rb"}},
        {"Ctrl-Z", "a\nb\x1A" "c\nd\n", {"a", "b"}},
        {"short zero byte", "ab\0cd\nef\n"s, {"ab", "ef"}},
        {"long zero byte", "ab\0"s + longer + "\nef\n", {"ab", "ef"}},
        {"zero byte first", "ab\n\0cd\nef\n"s, {"ab"}},
        // The multi-byte comparison takes a lone lead byte for the end.
        {"lone lead byte", "ab\n\x81\r\ncd\n", {"ab"}},
        {"lead byte with a trail", "ab\n\x81\x40\ncd\n", {"ab", "\x81\x40", "cd"}},
        {"text before a lone lead byte", "ab\nc\x81\ncd\n", {"ab", "c\x81", "cd"}},
    };
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        CStringArray lines;
        EXPECT_TRUE(ReadIdLines(CString(dir.Write("ids.txt", c.bytes).c_str()), lines)) << c.name;
        EXPECT_EQ(ToLines(lines), c.lines) << c.name;
    }
}

TEST(ReadIdLines, AppendsToTheList)
{
    fixtures::TempDir dir;
    CStringArray lines = ToArray({"kept"});
    EXPECT_TRUE(ReadIdLines(CString(dir.Write("ids.txt", "a\nb\n").c_str()), lines));
    EXPECT_EQ(ToLines(lines), (Lines{"kept", "a", "b"}));
}

TEST(ReadIdLines, AFileThatCannotBeOpenedYieldsFalseAndNoLines)
{
    fixtures::TempDir dir;
    std::string locked = dir.Write("locked.txt", "KQR70315\n");
    fixtures::HeldLock lock(locked);
    std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const std::string paths[] = {dir / "missing.txt", locked, dir.Path(), fifo, "/dev/zero", "/dev/urandom"};
    for (const std::string& path : paths) {
        CStringArray lines = ToArray({"kept"});
        EXPECT_FALSE(ReadIdLines(CString(path.c_str()), lines)) << path;
        EXPECT_EQ(ToLines(lines), Lines{"kept"}) << path;
    }
}

TEST(ReadIdLines, AReadErrorThrowsAndReleasesTheFile)
{
    CStringArray lines;
    try {
        ReadIdLines("/proc/self/mem", lines);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::generic);
        EXPECT_EQ(e.m_strFileName.Bytes(), "/proc/self/mem");
    }
    EXPECT_EQ(lines.GetSize(), 0);
    // The file was closed on the way out: another holder can lock it.
    fixtures::HeldLock lock("/proc/self/mem");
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
    constexpr size_t kMiB = 1 << 20;
    constexpr size_t kRoom = 96 * kMiB;
    const std::string line = "KQR70315 " + std::string(4990, 'x') + "\r\n";
    auto lines = [&](size_t bytes) {
        std::string text;
        while (text.size() < bytes)
            text += line;
        return text;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"lines that fit once but not twice", lines(2 * kRoom / 3), false},
        {"one line larger than the room", std::string(kRoom + kRoom / 2, 'y'), false},
        {"lines that fit twice and more", lines(kRoom / 8), true},
    };
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Write("big.txt", c.bytes);
        std::string report = fixtures::RunInChild([&] {
            fixtures::LimitMemoryInChild(kRoom);
            CStringArray read;
            try {
                ReadIdLines(CString(path.c_str()), read);
                return "loaded " + std::to_string(read.GetSize());
            } catch (const CFileException& e) {
                // What follows a load must still have memory: as much again
                // as the lines read so far, as a list that shows them takes.
                std::string copy;
                for (int i = 0; i < read.GetSize(); ++i)
                    copy += read[i].View();
                return std::to_string(e.m_cause) + " " + e.m_strFileName.Bytes();
            }
        });
        const size_t count = (c.bytes.size() + line.size() - 1) / line.size();
        EXPECT_EQ(report, c.loads ? "loaded " + std::to_string(count)
                                  : std::to_string(CFileException::generic) + " " + path)
            << c.name;
    }
}

} // namespace
