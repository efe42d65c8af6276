// Reading a file in parts on several threads must give the lines one
// reader gives, wherever the parts begin: in a CR LF pair, in a double-byte
// character, in the rest of a line after a zero byte, on a Ctrl-Z or on the
// empty line that ends the text.

#include "platform/base/CStdioFile.h"
#include "platform/base/Parallel.h"
#include "platform/base/StopRequest.h"

#include "tests/platform/base/FileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fixtures::TempDir;
using namespace std::string_literals;

constexpr UINT kRead = CStdioFile::typeText | CStdioFile::modeRead;

// The lines one reader gives with ReadString, up to the first that
// compares equal to "".
std::vector<std::string> ReadOneByOne(const std::string& path, bool takeMark)
{
    CStdioFile file;
    EXPECT_TRUE(file.Open(path.c_str(), kRead));
    if (takeMark)
        file.TakeByteOrderMark();
    std::vector<std::string> lines;
    CString line;
    for (;;) {
        file.ReadString(line);
        if (line == "")
            break;
        lines.push_back(line.Bytes());
    }
    return lines;
}

// The lines ReadLinesUntilEmpty gives after those already held, read in
// parts of `part` bytes on `threads` threads; what it knew of ASCII into
// *onlyAscii.
std::vector<std::string> ReadInParts(const std::string& path, bool takeMark, size_t part, unsigned threads,
                                     bool* onlyAscii = nullptr)
{
    CStdioFile::SetPartSizeForTesting(part);
    parallel::SetThreads(threads);
    CStdioFile file;
    EXPECT_TRUE(file.Open(path.c_str(), kRead));
    if (takeMark)
        file.TakeByteOrderMark();
    CStringArray lines;
    lines.Add(CString("held"));
    file.ReadLinesUntilEmpty(lines);
    if (onlyAscii)
        *onlyAscii = file.ReadOnlyAscii();
    CString after("not emptied");
    EXPECT_FALSE(file.ReadString(after)) << "the file reads as at its end";
    file.Close();
    CStdioFile::SetPartSizeForTesting(0);
    parallel::SetThreads(0);
    EXPECT_GE(lines.GetSize(), 1);
    EXPECT_EQ(lines[0].Bytes(), "held");
    std::vector<std::string> got;
    for (int i = 1; i < lines.GetSize(); ++i)
        got.push_back(lines[i].Bytes());
    return got;
}

struct PartsCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(CStdioFileParts, GiveTheLinesOfOneReaderWhereverThePartsBegin)
{
    const std::string longLine(70 * 1024, 'L');  // longer than a block takes
    const PartsCase cases[] = {
        {"CR LF, LF and no final line feed", "ab\r\ncd\nef", {"ab", "cd", "ef"}},
        {"a lone CR stays, the CR of CR LF goes", "a\rb\r\nc\r\r\nd\r", {"a\rb", "c\r", "d\r"}},
        {"an empty line ends the text", "ab\ncd\n\nef\ngh\n", {"ab", "cd"}},
        {"a CR LF line ends it too", "ab\r\n\r\ncd\r\n", {"ab"}},
        {"a line that starts with a zero byte", "ab\n\0cd\nef\n"s, {"ab"}},
        {"a lone lead byte", "ab\n\x81\r\ncd\n", {"ab"}},
        {"a lone lead byte before a zero byte", "ab\n\x81\0x\ncd\n"s, {"ab"}},
        {"a lone lead byte at the end", "ab\ncd\n\x81", {"ab", "cd"}},
        {"a lead byte and a CR make a character", "ab\n\x81\rx\ncd\n", {"ab", "\x81\rx", "cd"}},
        {"double-byte characters", "\x82\xA0\x82\xA2\n\x88\x9F\x89\x40\r\n", {"\x82\xA0\x82\xA2", "\x88\x9F\x89\x40"}},
        {"a zero byte drops the rest of its line", "ab\0c\nd\r\nef\0\r\ng\n"s, {"ab", "d", "ef", "g"}},
        {"line feeds after a zero byte still end lines", "a\0\0\0\n\nb\n"s, {"a"}},
        {"Ctrl-Z ends the text", "ab\ncd\x1A" "ef\ngh\n", {"ab", "cd"}},
        {"Ctrl-Z after a zero byte", "ab\0cd\x1A\nef\n"s, {"ab"}},
        {"Ctrl-Z at a line's start", "ab\n\x1A" "cd\n", {"ab"}},
        {"a CR before Ctrl-Z stays", "ab\ncd\r\x1A", {"ab", "cd\r"}},
        {"a line longer than a block", "ab\n" + longLine + "\r\ncd\n", {"ab", longLine, "cd"}},
        {"only line feeds", "\n\n\n", {}},
        {"empty", "", {}},
    };
    TempDir dir;
    for (const PartsCase& c : cases) {
        const std::string path = dir.Write("f.txt", c.bytes);
        ASSERT_EQ(ReadOneByOne(path, false), c.lines) << c.name;
        for (size_t part : { 1, 2, 3, 5, 8, 17, 64 }) {
            for (unsigned threads : { 1u, 3u })
                EXPECT_EQ(ReadInParts(path, false, part, threads), c.lines)
                    << c.name << ", parts of " << part << ", " << threads << " threads";
        }
    }
}

// Bytes that the rules treat apart, mostly letters.
std::string RandomText(std::uint64_t& state, size_t length)
{
    static const char kBytes[] = "aaaaaaaaaaaaaaAAAAZ9 \n\n\n\n\r\r\r\0\x1A\x81\x82\xA0\xE0\x40";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto pick = static_cast<size_t>((state >> 33) % (sizeof kBytes - 1));
        // Ctrl-Z and the bytes that make empty lines come seldom, so that
        // most texts run long.
        if ((kBytes[pick] == '\x1A' || kBytes[pick] == '\0') && (state >> 20) % 4 != 0)
            text += 'b';
        else
            text += kBytes[pick];
    }
    return text;
}

// Small parts put their edges everywhere; parts of some hundred bytes
// hold whole runs that are judged at once, with each kind of line start at
// every place in a run.
TEST(CStdioFileParts, AgreeWithOneReaderOnManyTexts)
{
    const struct {
        int rounds;
        size_t lengthStep;  // a text is up to 96 steps long
        size_t leastPart;
        size_t partSpan;
    } shapes[] = {
        {400, 3, 1, 23},
        {200, 40, 100, 600},
    };
    TempDir dir;
    std::uint64_t state = 20240601;
    for (const auto& shape : shapes) {
        for (int round = 0; round < shape.rounds; ++round) {
            const bool marked = round % 5 == 0;
            const std::string text
                = (marked ? "\xEF\xBB\xBF"s : ""s) + RandomText(state, static_cast<size_t>(round % 97) * shape.lengthStep);
            const std::string path = dir.Write("f.txt", text);
            const std::vector<std::string> want = ReadOneByOne(path, marked);
            const size_t part = shape.leastPart + static_cast<size_t>(state >> 40) % shape.partSpan;
            const unsigned threads = 1 + static_cast<unsigned>(state >> 50) % 4;
            bool onlyAscii = false;
            ASSERT_EQ(ReadInParts(path, marked, part, threads, &onlyAscii), want)
                << "round " << round << ", parts of " << part << ", " << threads << " threads";
            bool ascii = true;
            for (const std::string& line : want)
                ascii = ascii && std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            EXPECT_TRUE(ascii || !onlyAscii) << "round " << round << ": a line past ASCII read as ASCII";
        }
    }
}

// The read in parts says when every line it read was ASCII (a file's
// decoding can then be skipped), and never when one was not, wherever that
// line lies: read in one run, across the end of a reader's buffer, last
// without a line feed, first in a part.
TEST(CStdioFileParts, KnowWhenEveryLineReadIsAscii)
{
    std::string ascii;
    for (int i = 0; i < 20000; ++i)
        ascii += "abc" + std::to_string(i) + "\r\n";
    const std::string across(100 * 1024, 'x');
    const struct {
        const char* name;
        std::string bytes;
        bool onlyAscii;
    } cases[] = {
        {"ASCII", ascii, true},
        {"a byte past ASCII far in", ascii + "ab\x82\xA0\r\n" + ascii, false},
        {"in a line across the buffer's end", ascii + across + "\xE9" + across + "\n" + ascii, false},
        {"in the last line, without a line feed", ascii + "\x82\xA0", false},
        {"in the first line", "\x82\xA0\n" + ascii, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("f.txt", c.bytes);
        for (size_t part : { size_t{ 4096 }, size_t{ 100000 } }) {
            bool onlyAscii = !c.onlyAscii;
            ReadInParts(path, false, part, 3, &onlyAscii);
            EXPECT_EQ(onlyAscii, c.onlyAscii) << c.name << ", parts of " << part;
        }
    }
    // One reader knows nothing of it.
    const std::string path = dir.Write("f.txt", ascii);
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kRead));
    CStringArray lines;
    file.ReadLinesUntilEmpty(lines);
    EXPECT_FALSE(file.ReadOnlyAscii());
}

TEST(CStdioFileParts, AStopRequestEndsTheReadAndKeepsNoLine)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    const std::string path = dir.Write("f.txt", text);
    CStdioFile::SetPartSizeForTesting(100);
    parallel::SetThreads(3);
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kRead));
    CStringArray lines;
    lines.Add(CString("held"));
    RequestStop();
    EXPECT_THROW(file.ReadLinesUntilEmpty(lines), CStopRequest);
    ForgetStopRequest();
    CStdioFile::SetPartSizeForTesting(0);
    parallel::SetThreads(0);
    ASSERT_EQ(lines.GetSize(), 1);
    EXPECT_EQ(lines[0].Bytes(), "held");
}

}  // namespace
