#pragma once

// Fixture files and real failures for the tests of files: a temporary
// directory per test, advisory locks held by "another program", and
// children that run a piece of a test where the failure can be produced.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <functional>
#include <iterator>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixtures {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "nukito-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory's path, without a trailing separator.
    const std::string& Path() const { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

    std::string Write(std::string_view name, std::string_view bytes) const
    {
        std::string path = *this / name;
        WriteFile(path, bytes);
        return path;
    }
    static void WriteFile(const std::string& path, std::string_view bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write fixture " + path);
    }

    std::string Read(std::string_view name) const
    {
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The names in the directory, to see that nothing was left behind.
    std::set<std::string> Names() const { return NamesIn(m_path); }
    static std::set<std::string> NamesIn(const std::string& dir)
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    std::string m_path;
};

// Another program's exclusive lock on a file, for as long as it lives.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error("cannot lock " + path);
    }
    ~HeldLock() { ::close(m_fd); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int m_fd;
};

// A file's mode bits, as "0644".
inline std::string ModeOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    char text[8];
    std::snprintf(text, sizeof text, "%04o", st.st_mode & 07777);
    return text;
}

// A file's kind and bytes, to see that a failed save left it as it was.
inline std::string Snapshot(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    if (fs::is_symlink(status))
        return "link to " + fs::read_symlink(path).string();
    if (fs::is_directory(status))
        return "directory";
    if (fs::is_fifo(status))
        return "FIFO";
    if (!fs::is_regular_file(status))
        return "missing";
    std::ifstream in(path, std::ios::binary);
    return "file " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A report from a child that could not set up its failure.
inline constexpr std::string_view kSkip = "SKIP: ";

// Runs `body` in a forked child and returns the text it reports; a child
// that dies or exits without reporting yields a text that says so. The
// child never returns into the test framework.
inline std::string RunInChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        try {
            report = body();
        } catch (...) {
            report = "unexpected exception";
        }
        ssize_t ignored = ::write(fds[1], report.data(), report.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        report.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child died, status " + std::to_string(status) + ", report: " + report;
    return report;
}

// In a child: makes `dir` read-only for this process alone, by a read-only
// bind mount in a private mount namespace (root ignores permissions).
// Returns an empty text on success, or a skip report.
inline std::string MakeReadOnlyInChild(const std::string& dir)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string(kSkip) + "no private mount namespace: " + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0
        || ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return std::string(kSkip) + "no read-only bind mount: " + std::strerror(errno);
    return {};
}

// In a child run as root: becomes an unprivileged user, for whom file
// permissions hold again. Returns an empty text on success (also when the
// process was not root), or a skip report.
inline std::string DropRootInChild()
{
    if (::geteuid() != 0)
        return {};
    const gid_t nogroup = 65534;
    const uid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
        return std::string(kSkip) + "cannot drop to an unprivileged user: " + std::strerror(errno);
    return {};
}

// In a child: a write that would make a file longer than `bytes` fails
// (EFBIG) instead of killing the process.
inline void LimitFileSizeInChild(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The address and thread sanitizers map their own memory ahead and abort
// where an allocation of theirs fails, so an address-space limit cannot be
// tested under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryLimitHolds = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kMemoryLimitHolds = false;
#else
inline constexpr bool kMemoryLimitHolds = true;
#endif
#else
inline constexpr bool kMemoryLimitHolds = true;
#endif

// In a child: the process may take only `bytes` of memory beyond what it
// has mapped now; an allocation past that fails as out of memory.
inline void LimitMemoryInChild(size_t bytes)
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + bytes;
    rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
}

}  // namespace fixtures

// Skips the test when a child could not produce its failure.
#define SKIP_IF_CHILD_SKIPPED(report)                      \
    do {                                                   \
        if ((report).rfind(fixtures::kSkip, 0) == 0)       \
            GTEST_SKIP() << (report);                      \
    } while (0)
