#include "platform/base/CStdioFile.h"
#include "store/RememberedFile.h"

#include "tests/platform/base/FileFixtures.h"
#include "tests/platform/base/ThrownFileException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/types.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// While on, every second call of a wrapped write fails with EINTR before
// it does anything; the count of such failures.
bool g_interrupting = false;
unsigned g_calls = 0;
unsigned g_interrupted = 0;

bool Interrupt()
{
    if (!g_interrupting || g_calls++ % 2 != 0)
        return false;
    ++g_interrupted;
    errno = EINTR;
    return true;
}

// Interrupts the writes of `body` alone: what reports its result writes
// uninterrupted.
template <class Body>
auto Interrupted(Body&& body)
{
    g_interrupting = true;
    g_calls = g_interrupted = 0;
    auto result = body();
    g_interrupting = false;
    return result;
}

}  // namespace

extern "C" {
ssize_t __real_write(int fd, const void* buf, size_t n);
ssize_t __real_pwrite(int fd, const void* buf, size_t n, off_t at);
int __real_ftruncate(int fd, off_t length);
int __real_fsync(int fd);

ssize_t __wrap_write(int fd, const void* buf, size_t n)
{
    return Interrupt() ? -1 : __real_write(fd, buf, n);
}
ssize_t __wrap_pwrite(int fd, const void* buf, size_t n, off_t at)
{
    return Interrupt() ? -1 : __real_pwrite(fd, buf, n, at);
}
int __wrap_ftruncate(int fd, off_t length)
{
    return Interrupt() ? -1 : __real_ftruncate(fd, length);
}
int __wrap_fsync(int fd)
{
    return Interrupt() ? -1 : __real_fsync(fd);
}
}

namespace {

namespace fs = std::filesystem;

// The fuzz target stops the process on a broken rule: each input runs in
// a child, which reports how many writes it saw interrupted.
TEST(InterruptedWrites, TheReaderFuzzTargetRetriesItsOwnWrites)
{
    std::vector<fs::path> inputs;
    for (const char* folder : {READER_SEEDS, READER_REGRESSIONS}) {
        if (fs::is_directory(folder)) {
            for (const auto& entry : fs::directory_iterator(folder))
                inputs.push_back(entry.path());
        }
    }
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string report = fixtures::RunInChild([&] {
            const int result = Interrupted([&] {
                return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            });
            return "returned " + std::to_string(result) + (g_interrupted > 0 ? ", interrupted" : ", never interrupted");
        });
        EXPECT_EQ(report, "returned 0, interrupted") << input;
    }
}

// A save whose writes, cut, and syncs are interrupted still saves.
TEST(InterruptedWrites, ASaveRetriesEveryWrite)
{
    const std::string path = "/home/u/a/path/of/some/length.txt";
    for (const char* before : {static_cast<const char*>(nullptr), "/o.txt", "/home/u/a/much/longer/old/path.txt"}) {
        fixtures::TempDir dir;
        if (before)
            dir.Write("Nukito.fnm", before);
        const CString program = CString(dir.Path().c_str()) + "/";
        const std::string report = Interrupted([&] {
            return fixtures::ThrownBy([&] { SaveRememberedFile(program, CString(path)); }, "saved");
        });
        EXPECT_EQ(report, "saved") << (before ? before : "no record");
        EXPECT_GT(g_interrupted, 0u);
        EXPECT_EQ(dir.Read("Nukito.fnm"), path);
    }
}

}  // namespace
