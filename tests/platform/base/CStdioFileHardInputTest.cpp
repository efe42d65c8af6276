#include "platform/base/CStdioFile.h"
#include "platform/base/LineBlock.h"
#include "platform/base/StopRequest.h"

#include "tests/platform/base/FileFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using fixtures::TempDir;
using namespace std::string_literals;

constexpr UINT kRead = CStdioFile::typeText | CStdioFile::modeRead;
constexpr unsigned long long kGiB = 1ull << 30;

// A piece of a sparse file: its bytes at an offset; what lies between the
// pieces is a hole.
struct Piece {
    unsigned long long at;
    std::string bytes;
};

// Writes the pieces into a file of `size` bytes; false when the file system
// keeps no holes (every byte is data).
bool WriteSparse(const std::string& path, const std::vector<Piece>& pieces, unsigned long long size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return false;
    for (const Piece& p : pieces) {
        if (::pwrite(fd, p.bytes.data(), p.bytes.size(), static_cast<off_t>(p.at)) != static_cast<ssize_t>(p.bytes.size()))
            return false;
    }
    ::fsync(fd);
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    ::close(fd);
    return hole >= 0 && static_cast<unsigned long long>(hole) < size;
}

struct SparseCase {
    const char* name;
    std::vector<Piece> pieces;
    unsigned long long size;  // zeros after the last piece start a line that ends loading
    std::vector<std::string> lines;
};

TEST(CStdioFileHardInput, TheRestOfALineAfterAZeroByteSkipsHolesUnread)
{
    const SparseCase cases[] = {
        {"one byte, then zeros to the end", {{0, "X"}}, 64 * kGiB, {"X"}},
        {"the next line in data far on", {{0, "X"}, {40 * kGiB, "abc\ndef\n"}}, 40 * kGiB + 8, {"X", "def"}},
        {"data without a line feed between holes", {{0, "X"}, {8 * kGiB, "abc"}, {16 * kGiB, "q\nlast"}}, 16 * kGiB + 6, {"X", "last"}},
        {"a zero byte in data before a hole", {{0, "one\nX\0yz"s}, {8 * kGiB, "\r\nlast"}}, 9 * kGiB, {"one", "X", "last"}},
    };
    TempDir dir;
    for (const SparseCase& c : cases) {
        const std::string path = dir / "sparse.bin";
        if (!WriteSparse(path, c.pieces, c.size))
            GTEST_SKIP() << "the file system of " << dir.Path() << " keeps no holes";
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), kRead)) << c.name;
        std::vector<std::string> lines;
        CString line;
        while (file.ReadString(line))
            lines.push_back(line.Bytes());
        EXPECT_EQ(lines, c.lines) << c.name;
        // Gigabytes of holes, of which only what shares a read with data
        // is read.
        EXPECT_LT(file.BytesReadForTesting(), 16ull << 20) << c.name;
        file.Close();
    }
}

TEST(CStdioFileHardInput, ZeroBytesThatAreDataAreStillReadForTheLineFeed)
{
    // Written zeros are data, not a hole: the line feed after them counts.
    const std::string zeros(3 << 20, '\0');
    TempDir dir;
    const std::string path = dir.Write("zeros.bin", "X" + zeros + "\nnext\n" + zeros + "Y\nlast");
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kRead));
    std::vector<std::string> lines;
    CString line;
    while (file.ReadString(line))
        lines.push_back(line.Bytes());
    EXPECT_EQ(lines, (std::vector<std::string>{"X", "next", "", "last"}));
}

// A pipe in place of the file, whose reads wait as a pseudo file's do;
// what the test writes into it, and whether it closes the writing end.
class WaitingRead {
public:
    WaitingRead()
    {
        if (::pipe(m_pipe) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~WaitingRead()
    {
        CloseWriter();
    }
    WaitingRead(const WaitingRead&) = delete;
    WaitingRead& operator=(const WaitingRead&) = delete;

    // Opens a real file, then reads from the pipe.
    void Attach(CStdioFile& file, const std::string& path, int waitMs)
    {
        ASSERT_TRUE(file.Open(path.c_str(), kRead));
        file.ReadFromForTesting(m_pipe[0], waitMs);
    }
    void Write(const std::string& bytes) { ASSERT_EQ(::write(m_pipe[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    void CloseWriter()
    {
        if (m_pipe[1] >= 0)
            ::close(m_pipe[1]);
        m_pipe[1] = -1;
    }

private:
    int m_pipe[2] = {-1, -1};
};

struct WaitCase {
    const char* name;
    std::string written;
    std::vector<std::string> lines;  // read before the read that waits
};

TEST(CStdioFileHardInput, AReadThatBringsNothingForAWhileIsAReadError)
{
    const WaitCase cases[] = {
        {"nothing at all", "", {}},
        {"a line, then nothing", "a\r\n", {"a"}},
        {"part of a line, then nothing", "a\nbc", {"a"}},
    };
    TempDir dir;
    const std::string path = dir.Write("stand-in.txt", "");
    for (const WaitCase& c : cases) {
        WaitingRead pipe;
        CStdioFile file;
        pipe.Attach(file, path, 200);
        pipe.Write(c.written);
        std::vector<std::string> lines;
        CString line;
        try {
            while (file.ReadString(line))
                lines.push_back(line.Bytes());
            ADD_FAILURE() << c.name << ": the read ended without an error";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::generic) << c.name;
            EXPECT_EQ(e.m_strFileName.Bytes(), path) << c.name;
        }
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(CStdioFileHardInput, AReadThatBringsBytesNowAndThenRunsOn)
{
    // The bound is on a read that brings nothing, not on the whole load.
    TempDir dir;
    const std::string path = dir.Write("stand-in.txt", "");
    WaitingRead pipe;
    CStdioFile file;
    pipe.Attach(file, path, 1000);
    std::thread writer([&pipe] {
        for (const char* piece : {"a", "\nb", "b\n", "c\n"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pipe.Write(piece);
        }
        pipe.CloseWriter();
    });
    std::vector<std::string> lines;
    CString line;
    try {
        while (file.ReadString(line))
            lines.push_back(line.Bytes());
    } catch (const CFileException&) {
        ADD_FAILURE() << "a read that brought bytes gave up";
    }
    writer.join();
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "bb", "c"}));
}

TEST(CStdioFileHardInput, AStopRequestEndsTheReadWhereverItIs)
{
    TempDir dir;
    // Every line needs a read of its own.
    const std::string path = dir.Write("lines.txt", "a\nb\nc\nd\n");
    struct StopCase {
        const char* name;
        bool waiting;
    };
    for (const StopCase c : {StopCase{"a read that waits", true}, StopCase{"between reads of data", false}}) {
        WaitingRead pipe;
        CStdioFile file;
        if (c.waiting) {
            // Far longer than the test may take: only the stop ends it.
            pipe.Attach(file, path, INT_MAX);
        } else {
            ASSERT_TRUE(file.Open(path.c_str(), kRead));
            file.SetReadSizeForTesting(2);
        }
        CString line;
        std::thread stopper;
        if (c.waiting) {
            stopper = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                RequestStop();
            });
        } else {
            ASSERT_TRUE(file.ReadString(line));
            RequestStop();
        }
        bool stopped = false;
        try {
            while (file.ReadString(line)) {
            }
        } catch (const CStopRequest&) {
            stopped = true;
        }
        if (stopper.joinable())
            stopper.join();
        ForgetStopRequest();
        EXPECT_TRUE(stopped) << c.name;
    }
}

struct LimitCase {
    const char* name;
    lineblock::ListLimits limits;
    std::vector<size_t> lengths;  // of the file's lines
    size_t linesBeforeError;       // all of them: no error
};

TEST(CStdioFileHardInput, ALinePastTheListsLimitsIsAReadError)
{
    // A block of 2 MiB takes 31 lines of 65,533 bytes (each with its
    // terminator and two bytes to spare).
    constexpr size_t kFull = 65533;
    const std::vector<size_t> blockOfFull(31, kFull);
    std::vector<size_t> blockAndOne = blockOfFull;
    blockAndOne.push_back(kFull);
    const LimitCase cases[] = {
        {"lines: at the limit", {2047, 1u << 21, 3}, {1, 2, 3}, 3},
        {"lines: one more", {2047, 1u << 21, 3}, {1, 2, 3, 4}, 3},
        {"blocks: one block full", {1, 1u << 21, INT_MAX}, blockOfFull, 31},
        {"blocks: one line into the next block", {1, 1u << 21, INT_MAX}, blockAndOne, 31},
        {"blocks: the longest lines a block takes", {1, 0, INT_MAX}, {65535, 10, 65534}, 3},
        {"long lines: at the limit", {2047, 2, INT_MAX}, {70000, 3, 65536}, 3},
        {"long lines: one more", {2047, 2, INT_MAX}, {70000, 3, 65536, 65536}, 3},
    };
    TempDir dir;
    for (const LimitCase& c : cases) {
        std::string bytes;
        for (size_t n : c.lengths)
            bytes += std::string(n, 'x') + "\n";
        const std::string path = dir.Write("lines.txt", bytes);
        lineblock::SetListLimitsForTesting(&c.limits);
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), kRead));
        size_t read = 0;
        bool failed = false;
        CString line;
        try {
            while (file.ReadString(line))
                ++read;
            file.Close();
        } catch (const CFileException& e) {
            failed = true;
            EXPECT_EQ(e.m_cause, CFileException::generic) << c.name;
            EXPECT_EQ(e.m_strFileName.Bytes(), path) << c.name;
        }
        lineblock::SetListLimitsForTesting();
        EXPECT_EQ(read, c.linesBeforeError) << c.name;
        EXPECT_EQ(failed, c.linesBeforeError < c.lengths.size()) << c.name;
    }
}

}  // namespace
