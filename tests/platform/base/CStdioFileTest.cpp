/*
 * Runs CStdioFile against real files in a temporary directory: reading text lines, opening and its
 * failures, the exclusive hold on an open file, writing, and the bounded ReadString. The reading
 * rules are tables of file bytes and expected results; the line tables go through ReadAll, which
 * opens a path, drains it and closes it again. Failures are provoked for real, with a held lock,
 * special files, or a size limit set in a forked child. Thrown errors are compared as text,
 * ThrownBy giving what happened and Report what was expected.
 */
#include "platform/base/CStdioFile.h"
#include "platform/base/Cp932.h"

#include "tests/platform/base/FileFixtures.h"
#include "tests/platform/base/ThrownFileException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace {

using fixtures::TempDir;

constexpr UINT kRead = CStdioFile::typeText | CStdioFile::modeRead;
constexpr UINT kCreate = CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText;
// The boundary cases below are laid out around this size. They reach the edge only while it
// matches the amount CStdioFile reads at once; with another size they could still pass but would
// no longer split anything there.
constexpr size_t kBuffer = 64 * 1024;

// Every line ReadString gives until it reports the end, which must come
// with an empty string.
std::vector<std::string> ReadAll(const std::string& path)
{
    CStdioFile file;
    if (!file.Open(path.c_str(), kRead)) {
        // ASSERT_TRUE cannot be used here, because it returns void and this function returns a
        // vector.
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    std::vector<std::string> lines;
    // Starts non-empty so that the check after the loop means something for an empty file, where
    // the very first ReadString reports the end and has to clear the string itself.
    CString line("stale");
    while (file.ReadString(line))
        lines.push_back(line.Bytes());
    EXPECT_EQ(line.Bytes(), "") << "the end of the file reads as an empty line";
    file.Close();
    return lines;
}

struct TextCase {
    const char* name;
    // A std::string, so that the literals with the s suffix keep their zero bytes; a plain literal
    // would end at the first one.
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(CStdioFileRead, FollowsTheTextModeRules)
{
    using namespace std::string_literals;
    const std::string longer(200, 'x');
    // An empty list means that the first call already reports the end, unlike a list holding "",
    // which is one blank line. In "a\r\0\nb" the byte before the LF is the zero byte, so the CR is
    // not part of a CR LF and stays. Literals are split after \x1A where a hex digit follows,
    // since the escape would swallow it.
    const TextCase cases[] = {
        {"empty file", "", {}},
        {"CR LF, LF and no final line feed", "a\r\nb\nc", {"a", "b", "c"}},
        {"a lone CR stays in the line", "a\rb\r\n", {"a\rb"}},
        {"only the CR before the LF goes", "a\r\r\n", {"a\r"}},
        {"a CR at the end of the file stays", "a\r", {"a\r"}},
        {"blank lines are lines", "a\n\r\n\nb", {"a", "", "", "b"}},
        {"Ctrl-Z ends the file", "a\nb\x1A" "c\nd\n", {"a", "b"}},
        {"Ctrl-Z first", "\x1A" "abc\n", {}},
        {"a CR before Ctrl-Z stays", "a\r\x1A\n", {"a\r"}},
        {"a zero byte drops the rest of its line", "ab\0cd\r\nef\n"s, {"ab", "ef"}},
        {"a zero byte before the CR", "a\r\0\nb"s, {"a\r", "b"}},
        {"zero bytes in several lines", "a\0b\0c\nd\0e\nf\ng\0\r\n"s, {"a", "d", "f", "g"}},
        {"a line that starts with a zero byte is empty", "\0abc\nd\n"s, {"", "d"}},
        {"a zero byte in a line longer than 128 bytes", "ab\0"s + longer + "\nnext\n", {"ab", "next"}},
        {"a zero byte late in a long line", longer + "\0"s + longer + "\nnext", {longer, "next"}},
        {"bytes as they are", "\x95\x5C\xB1\x81\n", {"\x95\x5C\xB1\x81"}},
    };
    TempDir dir;
    for (const TextCase& c : cases)
        EXPECT_EQ(ReadAll(dir.Write("f.txt", c.bytes)), c.lines) << c.name;
}

TEST(CStdioFileRead, JoinsLinesAcrossTheBuffer)
{
    using namespace std::string_literals;
    // 65535 bytes, at offsets 0 to 65534. A CR LF after it puts the CR at 65535, the last byte of
    // the first buffer, and the LF at 65536, the first of the next.
    const std::string fill(kBuffer - 1, 'x');  // ends one byte before the buffer does
    // 196625 bytes: three whole buffers and 17 bytes of a fourth, so the line also ends away from
    // a boundary.
    const std::string huge(3 * kBuffer + 17, 'y');
    const TextCase cases[] = {
        {"CR LF split by the buffer end", fill + "\r\ntail\n", {fill, "tail"}},
        {"LF as the first byte of the next buffer", fill + "z\nz\n", {fill + "z", "z"}},
        {"a lone CR at the buffer end", fill + "\ry\n", {fill + "\ry"}},
        {"a line longer than the buffer", huge + "\r\nend", {huge, "end"}},
        {"a zero byte in a line longer than the buffer", "ab\0"s + huge + "\nnext\n", {"ab", "next"}},
        {"a zero byte in the next buffer", fill + "z\0"s + huge + "\nnext\n", {fill + "z", "next"}},
        {"a zero byte where a long line ends", fill + "ab\0cd\nnext\n"s, {fill + "ab", "next"}},
        {"Ctrl-Z in the next buffer", fill + "\nab\x1A" "cd\n", {fill, "ab"}},
    };
    TempDir dir;
    for (const TextCase& c : cases)
        EXPECT_EQ(ReadAll(dir.Write("f.txt", c.bytes)), c.lines) << c.name;
}

TEST(CStdioFileRead, OpensAPathGivenInTheCodePage)
{
    TempDir dir;
    // The fixture creates the file under its UTF-8 name, while Open below gets the code page
    // bytes, so it finds the file only if it converts the path.
    dir.Write("表.txt", "KQR70315\n");
    // 表 is 0x95 0x5C: its trail byte is the backslash's code.
    CString path = CString(dir.Path().c_str()) + "/\x95\x5C.txt";
    CStdioFile file;
    ASSERT_TRUE(file.Open(path, kRead));
    CString line;
    EXPECT_TRUE(file.ReadString(line));
    EXPECT_EQ(line.Bytes(), "KQR70315");
    // The path comes back in the code page, as it was given, not in the converted form.
    EXPECT_EQ(file.GetFilePath().Bytes(), path.Bytes());
}

TEST(CStdioFileRead, AReadErrorThrowsGenericWithTheFullPath)
{
    // Its first read fails with EIO: address 0 is never mapped.
    CStdioFile file;
    ASSERT_TRUE(file.Open("/proc/self/mem", kRead));
    CString line;
    EXPECT_EQ(fixtures::ThrownBy([&] { file.ReadString(line); }),
              fixtures::Report(CFileException::generic, "/proc/self/mem"));
}

TEST(CStdioFileOpen, FailsWithTheCauseAndNeverBlocks)
{
    TempDir dir;
    std::string locked = dir.Write("locked.txt", "a\n");
    // An flock belongs to the open file, not to the process, so this one conflicts with an Open in
    // the same process. It has to outlive the loop below.
    fixtures::HeldLock lock(locked);
    std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string path;
        UINT flags;
        int cause;
    };
    const Case cases[] = {
        {"missing file", dir / "missing.txt", kRead, CFileException::badPath},
        {"missing directory", dir / "no/such.txt", kRead, CFileException::badPath},
        {"creation in a missing directory", dir / "no/such.txt", kCreate, CFileException::badPath},
        {"directory", dir.Path(), kRead, CFileException::accessDenied},
        {"directory for writing", dir.Path(), kCreate, CFileException::accessDenied},
        // A FIFO with no writer would block a plain open or read.
        {"FIFO", fifo, kRead, CFileException::accessDenied},
        {"endless device", "/dev/zero", kRead, CFileException::accessDenied},
        {"locked by another holder", locked, kRead, CFileException::sharingViolation},
        {"locked, for writing", locked, kCreate, CFileException::sharingViolation},
    };
    for (const Case& c : cases) {
        CStdioFile file;
        // New for each case, so that a cause left by the previous one cannot satisfy the checks.
        CFileException error;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error)) << c.name;
        EXPECT_EQ(error.m_cause, c.cause) << c.name;
        EXPECT_EQ(error.m_strFileName.Bytes(), c.path) << c.name;
    }
    // The creation under another's lock truncated nothing.
    EXPECT_EQ(dir.Read("locked.txt"), "a\n");
}

TEST(CStdioFileOpen, HoldsTheFileWithoutSharingUntilClosed)
{
    TempDir dir;
    std::string path = dir.Write("f.txt", "a\n");
    CStdioFile first;
    ASSERT_TRUE(first.Open(path.c_str(), kRead));
    CStdioFile second;
    CFileException error;
    // Both opens only read, and the second is still refused.
    EXPECT_FALSE(second.Open(path.c_str(), kRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    first.Close();
    // Uses the object whose Open just failed: a failure must leave it fit for another try.
    EXPECT_TRUE(second.Open(path.c_str(), kRead));
}

TEST(CStdioFileWrite, WritesExactlyTheBytesAndTruncates)
{
    TempDir dir;
    // 34 bytes, against the 8 written below, so a missing truncation would leave a visible tail.
    std::string path = dir.Write("f.txt", "an older and much longer content\r\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kCreate));
    // Although the file is opened as text, a lone LF gains no CR on writing.
    file.WriteString("a\nb\r\n\x95\x5C");
    file.WriteString("");
    file.WriteString("c");
    file.Close();
    EXPECT_EQ(dir.Read("f.txt"), "a\nb\r\n\x95\x5C" "c");
}

TEST(CStdioFileWrite, AFailedWriteThrowsDiskFullWithTheFullPath)
{
    TempDir dir;
    std::string path = dir / "f.txt";
    // The size limit holds for a whole process and is lowered for good, so it is set in a child.
    // The outcome comes back as text because a failed expectation in the child would not count in
    // this process.
    std::string report = fixtures::RunInChild([&] {
        fixtures::LimitFileSizeInChild(4);
        CStdioFile file;
        if (!file.Open(path.c_str(), kCreate))
            return std::string("open failed");
        // Close is inside as well, since a buffered write may fail only when it is flushed.
        return fixtures::ThrownBy([&] {
            file.WriteString("more than four bytes");
            file.Close();
        });
    });
    EXPECT_EQ(report, fixtures::Report(CFileException::diskFull, path));
}

TEST(CStdioFileWrite, ARelativePathIsReportedInFull)
{
    TempDir dir;
    std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.Path());
    CStdioFile file;
    bool opened = file.Open("f.txt", kCreate);
    // Restored before the assertion, which may leave the test early and would strand later tests
    // in a removed directory. It also means GetFilePath is asked from elsewhere, so the full path
    // must date from the Open.
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(opened);
    EXPECT_EQ(file.GetFilePath().Bytes(), dir / "f.txt");
}

}  // namespace

namespace {

// The bounded read: each call's bytes, zero bytes shown as '0', "|" between
// calls, until it reports the end.
TEST(CStdioFileBoundedRead, StopsAtTheLineFeedOrTheLimitWhateverTheReads)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        // Counts the terminating zero: with 4, "abcdefgh\n" comes as "abc", "def" and "gh\n".
        UINT nMax;
        const char* calls;
    };
    const Case cases[] = {
        {"lines", "ab\ncd", 8, "ab\n|cd"},
        {"CR LF reads as LF", "ab\r\ncd\r\n", 8, "ab\n|cd\n"},
        {"a lone CR stays", "a\rb\n", 8, "a\rb\n"},
        {"cut at the limit", "abcdefgh\n", 4, "abc|def|gh\n"},
        {"a CR LF just past the limit", "abc\r\n", 4, "abc|\n"},
        {"zero bytes kept", "a\0b\n"s, 8, "a0b\n"},
        {"ends at Ctrl-Z", "ab\x1A" "cd\n", 8, "ab"},
        {"empty file", "", 8, ""},
    };
    for (const Case& c : cases) {
        // Small reads put a refill between the bytes of a CR LF or just before a limit; the calls
        // must come out the same for every size.
        for (size_t readSize : {size_t{1}, size_t{2}, size_t{3}, kBuffer}) {
            TempDir dir;
            const std::string path = dir.Write("f.txt", c.bytes);
            CStdioFile file;
            ASSERT_TRUE(file.Open(path.c_str(), kRead));
            file.SetReadSizeForTesting(readSize);
            std::string calls;
            std::vector<char> buf(c.nMax + 4, 'z');
            for (;;) {
                // Refilled before each call, so that a 'z' marks a byte this call did not write.
                std::fill(buf.begin(), buf.end(), 'z');
                char* got = file.ReadString(buf.data(), c.nMax);
                if (!got)
                    break;
                EXPECT_EQ(got, buf.data());
                if (!calls.empty())
                    calls += "|";
                // A zero byte followed by 'z' is the terminator, any other is data: "a\0b\n"
                // leaves a, 0, b, LF, 0, z and shows as "a0b\n". This holds only while no case has
                // a 'z' right after a zero byte. A full buffer stops at nMax - 1, where its
                // terminator lies.
                for (const char* p = got; p < got + c.nMax - 1 && (*p != '\0' || p[1] != 'z'); ++p)
                    calls += *p == '\0' ? '0' : *p;
                // Nothing is written past the limit.
                EXPECT_EQ(buf[c.nMax], 'z') << c.name;
            }
            EXPECT_EQ(calls, c.calls) << c.name << ", reads of " << readSize;
            file.Close();
        }
    }
}

}  // namespace
