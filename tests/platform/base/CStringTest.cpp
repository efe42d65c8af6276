#include "platform/base/CStdioFile.h"
#include "platform/base/CString.h"
#include "platform/base/CStringArray.h"
#include "platform/base/LineBlock.h"
#include "tests/platform/base/FileFixtures.h"

#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(CStringCompare, FollowsTheMultiByteRules)
{
    struct Case {
        const char* name;
        CString s;
        const char* literal;
        int sign;
    };
    const Case cases[] = {
        {"empty", "", "", 0},
        {"equal text", "KQR70315", "KQR70315", 0},
        {"lone lead byte is empty", "\x81", "", 0},
        {"lone lead byte 0xFC is empty", "\xFC", "", 0},
        {"lone lead byte after text is the end", "AB\x95", "AB", 0},
        {"whole double-byte character is not empty", "\x95\x5C", "", 1},
        {"byte after a lone lead byte counts", "A\x81", "", 1},
        {"half-width katakana is a single byte", "\xB1", "", 1},
        {"shorter orders first", "AB", "ABC", -1},
        {"bytes compare unsigned", "\xB1", "A", 1},
        // A double-byte character compares as one code: 0x8341 > 0x82FF.
        {"double-byte code order", "\x83\x41", "\x82\xFF", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(c.s.Compare(c.literal)), c.sign) << c.name;
        EXPECT_EQ(c.s == c.literal, c.sign == 0) << c.name;
        EXPECT_EQ(c.s != c.literal, c.sign != 0) << c.name;
    }
}

TEST(CStringSubstrings, CountBytesAndClampOutOfRange)
{
    const CString s("\x95\x5CKQR");  // a double-byte character, then KQR
    struct Case {
        const char* name;
        CString got;
        CString want;
    };
    const Case cases[] = {
        {"Left cuts a character in two", s.Left(1), "\x95"},
        {"Left past the end", s.Left(99), s},
        {"Left negative", s.Left(-1), ""},
        {"Mid from a trail byte", s.Mid(1), "\x5CKQR"},
        {"Mid with a count", s.Mid(2, 2), "KQ"},
        {"Mid count past the end", s.Mid(3, 99), "QR"},
        {"Mid start past the end", s.Mid(9, 2), ""},
        {"Mid negative start", s.Mid(-3, 2), "\x95\x5C"},
        {"Right", s.Right(3), "KQR"},
        {"Right past the start", s.Right(99), s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got.Bytes(), c.want.Bytes()) << c.name;
    EXPECT_EQ(s.GetLength(), 5);
}

TEST(CStringBuffer, GivesRoomAndTakesTheNewLength)
{
    CString s("KQR70315");
    char* p = s.GetBuffer(10);
    EXPECT_EQ(p[8], '\0');
    p[8] = '!';
    p[9] = '?';
    s.ReleaseBuffer(10);
    EXPECT_EQ(s.Bytes(), "KQR70315!?");

    // A smaller request keeps what is there; -1 takes the length up to the
    // first zero byte.
    p = s.GetBuffer(2);
    p[3] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s.Bytes(), "KQR");

    CString t(std::string("abcdef"));
    t.GetBuffer(0);
    t.ReleaseBuffer(2);
    EXPECT_EQ(t.Bytes(), "ab");
}

TEST(CStringFormat, JoinsBytesAsTheyAre)
{
    CString s;
    s.Format("%s%s", "/opt/\x95\x5C/", "x");
    EXPECT_EQ(s.Bytes(), "/opt/\x95\x5C/x");
    s.Format("%d-%s", 1234567, "");
    EXPECT_EQ(s.Bytes(), "1234567-");
}

// Copies, moves and appends must keep the bytes whatever the lengths, from
// the empty string that holds no memory to strings on the heap, also when a
// string is appended to itself.
TEST(CStringStorage, KeepsTheBytesAcrossInlineAndHeap)
{
    for (int length : { 0, 1, 38, 39, 40, 41, 200 }) {
        const std::string bytes = [&] {
            std::string b;
            for (int i = 0; i < length; ++i)
                b += static_cast<char>('A' + i % 26);
            return b;
        }();
        CString s(bytes.data(), length);
        CString copy(s);
        CString assigned("x");
        assigned = s;
        CString moved(std::move(copy));
        CString moveAssigned(std::string(300, 'z'));
        moveAssigned = std::move(assigned);
        EXPECT_EQ(s.Bytes(), bytes) << length;
        EXPECT_EQ(moved.Bytes(), bytes) << length;
        EXPECT_EQ(moveAssigned.Bytes(), bytes) << length;
        EXPECT_EQ(std::string(static_cast<const char*>(moveAssigned)), bytes) << length;

        s += s;
        EXPECT_EQ(s.Bytes(), bytes + bytes) << length;
        s += "tail";
        s += '!';
        EXPECT_EQ(s.Bytes(), bytes + bytes + "tail!") << length;
        s = s.Mid(1);
        EXPECT_EQ(s.Bytes(), (bytes + bytes + "tail!").substr(1)) << length;

        CString grown(bytes.data(), length);
        char* p = grown.GetBuffer(length + 50);
        p[length + 49] = '#';
        grown.ReleaseBuffer(length + 50);
        EXPECT_EQ(grown.Bytes(), bytes + std::string(49, '\0') + "#") << length;
    }
}

// The lines a file gives lie side by side in a shared block, each with a
// little room to grow: writing one, within that room or past it, must
// leave its neighbours as they were.
TEST(CStringStorage, LinesOfAFileChangeOnlyThemselves)
{
    fixtures::TempDir dir;
    const std::string longest(lineblock::kLargest - 1, 'L');
    const std::string path = dir.Write("lines.txt", "first\r\nsecond\nthird\r\nfourth\nfifth\nsixth\n" + longest + "\nlast\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CStdioFile::typeText | CStdioFile::modeRead));
    CString lines[8];
    for (CString& line : lines)
        ASSERT_TRUE(file.ReadString(line));
    file.Close();

    char* p = lines[0].GetBuffer(7);  // within its room
    p[5] = '!';
    p[6] = '?';
    lines[0].ReleaseBuffer(7);
    p = lines[1].GetBuffer(9);  // just past it
    std::memset(p + 6, '#', 3);
    lines[1].ReleaseBuffer(9);
    lines[2] += "-and-more-than-fits";
    const CString copy(lines[3]);
    lines[3].Empty();
    // Zero bytes written within the room count as the classic string
    // counts them, although a line's bytes keep no length beside them.
    p = lines[4].GetBuffer(6);
    p[2] = '\0';
    lines[4].ReleaseBuffer(6);
    lines[5] = CString("a\0b", 3);
    // The longest line a block holds has no room left to grow into.
    p = lines[6].GetBuffer(static_cast<int>(longest.size()) + 2);
    p[longest.size()] = '+';
    p[longest.size() + 1] = '+';
    lines[6].ReleaseBuffer(static_cast<int>(longest.size()) + 2);

    EXPECT_EQ(lines[0].Bytes(), "first!?");
    EXPECT_EQ(lines[1].Bytes(), "second###");
    EXPECT_EQ(lines[2].Bytes(), "third-and-more-than-fits");
    EXPECT_EQ(lines[3].Bytes(), "");
    EXPECT_EQ(copy.Bytes(), "fourth");
    EXPECT_EQ(lines[4].Bytes(), std::string("fi\0th\0", 6));
    EXPECT_EQ(lines[4].GetLength(), 6);
    EXPECT_EQ(lines[5].Bytes(), std::string("a\0b", 3));
    EXPECT_EQ(lines[6].Bytes(), longest + "++");
    EXPECT_EQ(lines[7].Bytes(), "last");
    EXPECT_EQ(std::string(static_cast<const char*>(lines[0])), "first!?");
}

// A short file's lines keep their block alive after the file is closed:
// only the pages that hold them may stay in memory, not the whole block
// (a huge page where the system gives one).
TEST(CStringStorage, AClosedFilesLastBlockKeepsOnlyThePagesItsLinesUse)
{
    fixtures::TempDir dir;
    const std::string path = dir.Write("short.txt", "KQR70315 one line\n");
    CString line;
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CStdioFile::typeText | CStdioFile::modeRead));
        ASSERT_TRUE(file.ReadString(line));
        file.Close();
    }
    ASSERT_NE(line.Block(), nullptr);
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(lineblock::kBlockSize / page);
    ASSERT_EQ(::mincore(line.Block(), lineblock::kBlockSize, resident.data()), 0);
    size_t pages = 0;
    for (unsigned char r : resident)
        pages += r & 1;
    EXPECT_LE(pages, 2u);
    EXPECT_EQ(line.Bytes(), "KQR70315 one line");
}

// An array lets go of its lines' blocks a run at a time: a line moved out
// of it keeps its block, and each block counts exactly the strings left
// in it, as letting go of one string at a time would leave it.
TEST(CStringStorage, AnArrayLetsGoOfItsLinesBlocksAsItsStringsWould)
{
    fixtures::TempDir dir;
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "KQR" + std::to_string(100000 + i).substr(1) + " line\n";
    const std::string path = dir.Write("lines.txt", text);
    CStringArray lines;
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CStdioFile::typeText | CStdioFile::modeRead));
        CString line;
        for (int i = 0; file.ReadString(line); ++i) {
            lines.Add(std::move(line));
            if (i % 1000 == 0)
                lines.Add(CString("on the heap"));
        }
        file.Close();
    }
    CString first = std::move(lines[0]);
    CString last = std::move(lines[lines.GetSize() - 1]);
    lineblock::Block* const firstBlock = first.Block();
    lineblock::Block* const lastBlock = last.Block();
    ASSERT_NE(firstBlock, nullptr);
    ASSERT_NE(lastBlock, nullptr);
    ASSERT_NE(firstBlock, lastBlock);
    lines.RemoveAll();
    EXPECT_EQ(firstBlock->refs.load(), 1u);
    EXPECT_EQ(lastBlock->refs.load(), 1u);
    EXPECT_EQ(first.Bytes(), "KQR00000 line");
    EXPECT_EQ(last.Bytes(), "KQR99999 line");
}

}  // namespace
