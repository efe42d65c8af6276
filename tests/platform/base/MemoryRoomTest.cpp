/*
 * Checks how much memory the program believes it may still take, and what reading a file does when
 * that is too little. The first test writes /proc and cgroup files below a temporary root and
 * compares MemoryRoomUnder's answer with a number worked out by hand. The second uses the real
 * kernel: the parent makes a cgroup v1 memory group, a child process joins it and sets its limit,
 * then reads a roster and reports the outcome as text. Where the machine does not allow such a
 * group, that test is skipped.
 */
#include "platform/base/CStdioFile.h"
#include "platform/base/MemoryRoom.h"

#include "tests/platform/base/FileFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fixtures::TempDir;
namespace fs = std::filesystem;

// The cases below multiply this by up to 8192; in 64 bits the product fits even where size_t has
// 32.
constexpr uint64_t MiB = 1u << 20;

// One file of a case's fake machine.
struct File {
    std::string path;  // below the fake root
    std::string bytes;
};

// A machine's /proc and cgroup files, laid out below a fake root: what the
// room is taken from, and what it comes to.
TEST(MemoryRoom, IsTheSmallestOfTheSystemsAndEveryLimitingGroupsRoom)
{
    // In a mountinfo line the fourth field is the group the mount shows as its root and the fifth
    // is the mount point; the type follows the " - ". The cpu line is a cgroup v1 mount too, so
    // the memory one has to be told by its options.
    const std::string v1Mounts = "30 23 0:29 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                                 "31 23 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n";
    const std::string v2Mounts = "40 23 0:39 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
    // 8388608 kB is 8192 MiB. MemTotal and MemFree hold quite different numbers, so taking either
    // instead of MemAvailable would show.
    const std::string meminfo8G = "MemTotal: 16000000 kB\nMemFree: 100 kB\nMemAvailable: 8388608 kB\n";
    // The group's path stands after the second colon, and a v2 line has 0 and no controller name.
    // The cpu and v2 lines name the root group, so only the memory line leads to the files of the
    // v1 cases.
    const std::string v1Group = "4:memory:/app/one\n1:cpu:/\n0::/\n";
    const std::string v2Group = "0::/user/app\n";
    // Kernel files end their number with a newline, and so do these.
    const auto n = [](uint64_t v) { return std::to_string(v) + "\n"; };
    struct Case {
        const char* name;
        std::vector<File> files;
        uint64_t room;
    };
    // Each group's room is its limit less its usage, with inactive file cache given back: 512 -
    // (200 - 50) = 362 MiB in the v2 case. The v1 case takes total_inactive_file, not
    // inactive_file: 512 - (300 - 10) = 222. Where the mount's root is /app, that part is dropped
    // from /app/one, which leaves /mnt/mem/one. With both hierarchies 512 - 12 = 500 loses to 300
    // - 100 = 200. Free swap adds 2048 kB to 1024 kB, making 3 MiB. The address space gives 1024 -
    // 256 = 768. Usage above a limit gives 0, not a wrapped difference.
    const Case cases[] = {
        {"no limits: the system's available memory",
         {{"proc/self/mountinfo", v2Mounts}, {"proc/self/cgroup", v2Group}, {"proc/meminfo", meminfo8G},
          {"sys/fs/cgroup/user/app/memory.max", "max\n"}, {"sys/fs/cgroup/user/app/memory.current", n(100 * MiB)}},
         8192 * MiB},
        {"v2: limit less usage, droppable file cache not counted",
         {{"proc/self/mountinfo", v2Mounts}, {"proc/self/cgroup", v2Group}, {"proc/meminfo", meminfo8G},
          {"sys/fs/cgroup/user/app/memory.max", n(512 * MiB)}, {"sys/fs/cgroup/user/app/memory.current", n(200 * MiB)},
          {"sys/fs/cgroup/user/app/memory.stat", "anon 100\nactive_file 9\ninactive_file " + n(50 * MiB)}},
         362 * MiB},
        {"v2: an ancestor's limit",
         {{"proc/self/mountinfo", v2Mounts}, {"proc/self/cgroup", v2Group}, {"proc/meminfo", meminfo8G},
          {"sys/fs/cgroup/user/app/memory.max", "max\n"}, {"sys/fs/cgroup/user/app/memory.current", n(300 * MiB)},
          {"sys/fs/cgroup/user/memory.max", n(1024 * MiB)}, {"sys/fs/cgroup/user/memory.current", n(924 * MiB)}},
         100 * MiB},
        {"v1: limit less usage",
         {{"proc/self/mountinfo", v1Mounts}, {"proc/self/cgroup", v1Group}, {"proc/meminfo", meminfo8G},
          {"sys/fs/cgroup/memory/app/one/memory.limit_in_bytes", n(512 * MiB)},
          {"sys/fs/cgroup/memory/app/one/memory.usage_in_bytes", n(300 * MiB)},
          {"sys/fs/cgroup/memory/app/one/memory.stat", "inactive_file 7\ntotal_inactive_file " + n(10 * MiB)}},
         222 * MiB},
        {"v1: no limit set reads as the largest number",
         {{"proc/self/mountinfo", v1Mounts}, {"proc/self/cgroup", v1Group}, {"proc/meminfo", meminfo8G},
          {"sys/fs/cgroup/memory/app/one/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/app/one/memory.usage_in_bytes", n(300 * MiB)}},
         8192 * MiB},
        {"v1 mounted at a group of its own",
         {{"proc/self/mountinfo", "30 23 0:29 /app /mnt/mem rw - cgroup cgroup rw,memory\n"},
          {"proc/self/cgroup", v1Group}, {"proc/meminfo", meminfo8G},
          {"mnt/mem/one/memory.limit_in_bytes", n(64 * MiB)}, {"mnt/mem/one/memory.usage_in_bytes", n(60 * MiB)}},
         4 * MiB},
        {"usage over the limit",
         {{"proc/self/mountinfo", v2Mounts}, {"proc/self/cgroup", v2Group}, {"proc/meminfo", meminfo8G},
          {"sys/fs/cgroup/user/app/memory.max", n(512 * MiB)}, {"sys/fs/cgroup/user/app/memory.current", n(600 * MiB)}},
         0},
        {"the system has less than the group allows",
         {{"proc/self/mountinfo", v2Mounts}, {"proc/self/cgroup", v2Group}, {"proc/meminfo", "MemAvailable: 1024 kB\n"},
          {"sys/fs/cgroup/user/app/memory.max", n(512 * MiB)}, {"sys/fs/cgroup/user/app/memory.current", n(1 * MiB)}},
         1 * MiB},
        {"the system's free swap counts with its available memory",
         {{"proc/self/mountinfo", v2Mounts}, {"proc/self/cgroup", v2Group},
          {"proc/meminfo", "MemAvailable: 1024 kB\nSwapTotal: 4096 kB\nSwapFree: 2048 kB\n"},
          {"sys/fs/cgroup/user/app/memory.max", n(512 * MiB)}, {"sys/fs/cgroup/user/app/memory.current", n(1 * MiB)}},
         3 * MiB},
        {"both hierarchies, the smaller wins",
         {{"proc/self/mountinfo", v1Mounts + "40 23 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
          {"proc/self/cgroup", "4:memory:/app/one\n0::/user/app\n"}, {"proc/meminfo", meminfo8G},
          {"sys/fs/cgroup/memory/app/one/memory.limit_in_bytes", n(512 * MiB)},
          {"sys/fs/cgroup/memory/app/one/memory.usage_in_bytes", n(12 * MiB)},
          {"sys/fs/cgroup/unified/user/app/memory.max", n(300 * MiB)},
          {"sys/fs/cgroup/unified/user/app/memory.current", n(100 * MiB)}},
         200 * MiB},
        {"the address-space limit less what the process maps",
         {{"proc/meminfo", meminfo8G},
          {"proc/self/limits", "Max stack size            8388608              unlimited            bytes\n"
                               "Max address space         1073741824           unlimited            bytes\n"},
          {"proc/self/status", "VmPeak:\t  400000 kB\nVmSize:\t  262144 kB\n"}},
         768 * MiB},
        {"an unlimited address space",
         {{"proc/meminfo", meminfo8G},
          {"proc/self/limits", "Max address space         unlimited            unlimited            bytes\n"},
          {"proc/self/status", "VmSize:\t  262144 kB\n"}},
         8192 * MiB},
        {"more mapped than the address-space limit",
         {{"proc/self/limits", "Max address space         104857600            unlimited            bytes\n"},
          {"proc/self/status", "VmSize:\t  262144 kB\n"}},
         0},
        {"nothing to read", {}, UINT64_MAX},
    };
    for (const Case& c : cases) {
        // A fresh root for each case, so that no file of an earlier one sets a limit here.
        TempDir root;
        for (const File& f : c.files) {
            fs::create_directories(fs::path(root / f.path).parent_path());
            root.Write(f.path, f.bytes);
        }
        // The room is expected to stop at the largest size_t: where that has 32 bits, 8192 MiB and
        // "nothing to read" both come to SIZE_MAX.
        const uint64_t want = c.room > SIZE_MAX ? SIZE_MAX : c.room;
        EXPECT_EQ(MemoryRoomUnder(root.Path()), want) << c.name;
    }
}

// The memory control group this process is in, of cgroup v1: its folder,
// or empty.
std::string OwnV1MemoryGroup()
{
    std::string mountPoint;
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        fields >> id >> parent >> dev >> root >> point;
        // Only a mount showing the hierarchy from its root will do, since the group's path is
        // appended to the mount point unchanged. The space after "cgroup" keeps cgroup2 mounts
        // out.
        if (root == "/" && line.find(" - cgroup ") != std::string::npos && line.find(",memory") != std::string::npos)
            mountPoint = point;
    }
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        // The eight characters of ":memory:" are skipped to reach the path: "4:memory:/app/one"
        // gives "/app/one".
        const size_t at = line.find(":memory:");
        if (at != std::string::npos && !mountPoint.empty())
            return mountPoint + line.substr(at + 8);
    }
    return {};
}

// A memory control group made for the test below the process's own;
// removed when the test ends (its processes gone by then).
class LimitedGroup {
public:
    LimitedGroup()
    {
        const std::string own = OwnV1MemoryGroup();
        if (own.empty()) {
            m_skip = "no cgroup v1 memory controller here; cgroup v2 would need a group with no processes "
                     "to hand the controller down to a new one";
            return;
        }
        // The process id keeps test runs going on at the same time from sharing a group.
        m_dir = own + "/nukito-test-" + std::to_string(::getpid());
        if (::mkdir(m_dir.c_str(), 0755) != 0) {
            m_skip = "cannot make a memory control group in " + own + ": " + std::strerror(errno);
            // Cleared so that the destructor does not remove a folder this object did not make.
            m_dir.clear();
        }
    }
    ~LimitedGroup()
    {
        // The kernel removes a control group only once no process is left in it, so the child that
        // joined must have ended before this runs.
        if (!m_dir.empty())
            ::rmdir(m_dir.c_str());
    }
    LimitedGroup(const LimitedGroup&) = delete;
    LimitedGroup& operator=(const LimitedGroup&) = delete;

    const std::string& Skip() const { return m_skip; }
    // In a child: moves the calling process into the group and limits the
    // group to what it uses then and `headroom` more. Empty, or a skip
    // report.
    std::string Join(uint64_t headroom) const
    {
        {
            // Flushed before the check, because the kernel's refusal shows only when the buffered
            // text is really written. The process has to be in the group before the usage is read
            // below.
            std::ofstream procs(m_dir + "/cgroup.procs");
            procs << ::getpid() << "\n";
            procs.flush();
            if (!procs)
                return std::string(fixtures::kSkip) + "cannot join " + m_dir;
        }
        uint64_t usage = 0;
        std::ifstream(m_dir + "/memory.usage_in_bytes") >> usage;
        {
            // In a scope of its own: closing the stream writes the limit out before it is read
            // back.
            std::ofstream limit(m_dir + "/memory.limit_in_bytes");
            limit << usage + headroom << "\n";
        }
        uint64_t limit = 0;
        std::ifstream(m_dir + "/memory.limit_in_bytes") >> limit;
        // A failed read leaves 0. The kernel may round the limit to whole pages, so it is not
        // compared exactly; more than 1 MiB above the request means that it was not taken.
        if (limit == 0 || limit > usage + headroom + MiB)
            return std::string(fixtures::kSkip) + "cannot set the limit of " + m_dir;
        return {};
    }

private:
    // Empty when no group was made, and then m_skip says why.
    std::string m_dir;
    std::string m_skip;
};

// Reading a roster in a group with too little room for showing it fails as
// a read error instead of having the process killed later; with room enough
// the same roster reads.
TEST(MemoryRoom, AGroupsLimitMakesATooLargeFileAReadError)
{
    if (!fixtures::kMemoryLimitHolds)
        GTEST_SKIP() << "the sanitizer's own mappings make the group's usage unforeseeable";
    TempDir dir;
    // 15 bytes a line, 1,500,000 in all: the file itself is far smaller than even the 64 MiB of
    // the first case.
    std::string roster;
    for (int i = 0; i < 100000; ++i)
        roster += "KQR70315 Taro\r\n";
    const std::string path = dir.Write("roster.txt", roster);
    struct Case {
        const char* name;
        uint64_t headroom;
        const char* outcome;
    };
    const Case cases[] = {
        {"64 MiB to spare", 64 * MiB, "read error"},
        {"2 GiB to spare", 2048 * MiB, "100000 lines"},
    };
    for (const Case& c : cases) {
        // A new group for each case, as the limit is set once from the usage found at joining. It
        // outlives the child below, which runs inside it.
        LimitedGroup group;
        if (!group.Skip().empty())
            GTEST_SKIP() << group.Skip();
        // The limit is put on a child, so the test process itself stays outside the group and goes
        // on unlimited to the next case.
        const std::string report = fixtures::RunInChild([&] {
            const std::string skip = group.Join(c.headroom);
            if (!skip.empty())
                return skip;
            CStdioFile file;
            // Read as for a list, which keeps a few words a line.
            file.SetRoomPerLine(24);
            if (!file.Open(path.c_str(), CStdioFile::modeRead | CStdioFile::typeText))
                return std::string("not opened");
            size_t lines = 0;
            // The error may come from any read or from closing, so both are inside. Its cause is
            // reported too: only the generic one counts as the expected read error.
            try {
                CString line;
                while (file.ReadString(line))
                    ++lines;
                file.Close();
            } catch (const CFileException& e) {
                return std::string(e.m_cause == CFileException::generic ? "read error" : "other error");
            }
            return std::to_string(lines) + " lines";
        });
        // Checked before the comparison, as a skip report would match neither outcome.
        SKIP_IF_CHILD_SKIPPED(report);
        EXPECT_EQ(report, c.outcome) << c.name;
    }
}

}  // namespace
