// The replacing writer (CStdioFile opened with modeCreate | modeWrite):
// which file it replaces through links, the mode the file keeps, and the
// links it refuses to follow in a sticky folder.

#include "platform/base/CFileException.h"
#include "platform/base/CStdioFile.h"

#include "tests/platform/base/FileFixtures.h"
#include "tests/platform/base/ThrownFileException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using fixtures::ModeOf;
using fixtures::Report;
using fixtures::Snapshot;
using fixtures::TempDir;
using fixtures::ThrownBy;
using Names = std::set<std::string>;

// Saves `text` as the whole of the file at `path`, as a shared saves a
// file: created for writing, written, closed. A failed open throws what it
// reports.
void Replace(const std::string& path, const char* text)
{
    CStdioFile file;
    CFileException error;
    if (!file.Open(CString(path.c_str()), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText, &error))
        throw CFileException(error.m_cause, error.m_strFileName);
    file.WriteString(text);
    file.Close();
}

TEST(ReplacingWrite, FollowsNothingItDidNotMake)
{
    // A fixed name beside the file, as a writer might take for its new
    // file: whatever is planted there is neither followed nor touched.
    TempDir dir;
    std::string victim = dir.Write("victim.txt", "precious");
    fs::create_symlink(victim, dir / "saved.txt.new");
    dir.Write("saved.txt", "/home/u/old.txt");
    Replace(dir / "saved.txt", "/home/u/new.txt");
    EXPECT_EQ(dir.Read("victim.txt"), "precious");
    EXPECT_EQ(dir.Read("saved.txt"), "/home/u/new.txt");
    EXPECT_FALSE(fs::is_symlink(dir / "saved.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "saved.txt.new"));
    EXPECT_EQ(dir.Names(), (Names{"saved.txt", "saved.txt.new", "victim.txt"}));
}

TEST(ReplacingWrite, AFileThatIsALinkStaysOneAndItsTargetIsReplaced)
{
    struct Case {
        const char* name;
        const char* link;     // the file's link text
        const char* target;   // the file it ends at, in the test's directory
        bool targetExists;
    };
    const Case cases[] = {
        {"relative link into a folder", "keep/real.fnm", "keep/real.fnm", true},
        {"link to a link", "second", "keep/real.fnm", true},
        {"dangling link", "keep/later.fnm", "keep/later.fnm", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directory(dir / "keep");
        dir.Write("keep/real.fnm", "/home/u/old.txt");
        fs::create_symlink("keep/real.fnm", dir / "second");
        fs::create_symlink(c.link, dir / "saved.txt");
        const Names keepBefore = {"real.fnm"};
        Replace(dir / "saved.txt", "/home/u/new.txt");
        EXPECT_TRUE(fs::is_symlink(dir / "saved.txt")) << c.name;
        EXPECT_EQ(fs::read_symlink(dir / "saved.txt").string(), c.link) << c.name;
        EXPECT_EQ(dir.Read(c.target), "/home/u/new.txt") << c.name;
        if (!c.targetExists) {
            EXPECT_EQ(dir.Read("keep/real.fnm"), "/home/u/old.txt") << c.name;
        }
        // No new file left in either folder.
        EXPECT_EQ(dir.Names(), (Names{"saved.txt", "keep", "second"})) << c.name;
        Names kept;
        for (const auto& e : fs::directory_iterator(dir / "keep"))
            kept.insert(e.path().filename().string());
        EXPECT_EQ(kept, c.targetExists ? keepBefore : (Names{"later.fnm", "real.fnm"})) << c.name;
    }
}

TEST(ReplacingWrite, TheFileKeepsItsModeAndANewOneGetsTheUsual)
{
    TempDir dir;
    for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                           fs::perms::owner_all | fs::perms::others_read}) {
        dir.Write("saved.txt", "/home/u/old.txt");
        fs::permissions(dir / "saved.txt", mode);
        const std::string before = ModeOf(dir / "saved.txt");
        Replace(dir / "saved.txt", "/home/u/new.txt");
        EXPECT_EQ(ModeOf(dir / "saved.txt"), before);
        EXPECT_EQ(dir.Read("saved.txt"), "/home/u/new.txt");
    }
    fs::remove(dir / "saved.txt");
    const mode_t mask = ::umask(022);
    Replace(dir / "saved.txt", "/home/u/new.txt");
    ::umask(mask);
    EXPECT_EQ(ModeOf(dir / "saved.txt"), "0644");
}

// Another unprivileged user than fixtures::DropRootInChild's.
constexpr uid_t kOtherUser = 65533;

// In a child run as root: becomes `uid` (group nogroup); a skip report when
// that cannot be done.
std::string BecomeInChild(uid_t uid)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(uid) != 0)
        return std::string(fixtures::kSkip) + "cannot become user " + std::to_string(uid) + ": " + std::strerror(errno);
    return {};
}

// The kernel's protection of links in sticky folders open to all, on for
// as long as this lives; what it was before is put back.
class ProtectedSymlinks {
public:
    ProtectedSymlinks()
    {
        m_old = ReadSetting();
        if (m_old == "1")
            return;
        if (!WriteSetting("1") || ReadSetting() != "1")
            m_skip = "fs.protected_symlinks is '" + m_old + "' and cannot be set here: " + std::strerror(errno);
        else
            m_restore = true;
    }
    ~ProtectedSymlinks()
    {
        if (m_restore)
            WriteSetting(m_old);
    }
    ProtectedSymlinks(const ProtectedSymlinks&) = delete;
    ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;
    const std::string& Skip() const { return m_skip; }

private:
    static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
    static std::string ReadSetting()
    {
        std::ifstream in(kSetting);
        std::string value;
        in >> value;
        return value;
    }
    static bool WriteSetting(const std::string& value)
    {
        std::ofstream out(kSetting);
        out << value << "\n";
        out.flush();
        return static_cast<bool>(out);
    }
    std::string m_old;
    std::string m_skip;
    bool m_restore = false;
};

// A save by one user in a folder where another user may have planted the
// file as a link to a file of the first user's: the link is followed
// exactly where the kernel follows it.
TEST(ReplacingWrite, FollowsALinkOnlyWhereTheKernelWouldFollowIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a link as another user needs root";
    ProtectedSymlinks protection;
    if (!protection.Skip().empty())
        GTEST_SKIP() << protection.Skip();
    struct Case {
        const char* name;
        fs::perms folder;  // the shared folder's mode
        uid_t planter;     // who made the link
        uid_t saver;       // who saves
        bool followed;
    };
    const fs::perms open = fs::perms::all;
    const fs::perms sticky = fs::perms::all | fs::perms::sticky_bit;
    const Case cases[] = {
        {"another user's link in a sticky folder, saved by root", sticky, 65534, 0, false},
        {"another user's link in a sticky folder, saved by a user", sticky, 65534, kOtherUser, false},
        {"the saver's own link in a sticky folder", sticky, kOtherUser, kOtherUser, true},
        {"another user's link in a folder that is not sticky", open, 65534, kOtherUser, true},
    };
    for (const Case& c : cases) {
        TempDir top;
        fs::permissions(top.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const std::string shared = top / "shared";
        const std::string mine = top / "mine";
        fs::create_directory(shared);
        fs::create_directory(mine);
        fs::permissions(shared, c.folder);
        const std::string victim = mine + "/precious.txt";
        TempDir::WriteFile(victim, "precious");
        ASSERT_EQ(::chown(mine.c_str(), c.saver, 65534), 0);
        ASSERT_EQ(::chown(victim.c_str(), c.saver, 65534), 0);
        const std::string saved = shared + "/saved.txt";
        const std::string planted = fixtures::RunInChild([&] {
            std::string skip = BecomeInChild(c.planter);
            if (!skip.empty())
                return skip;
            return ::symlink(victim.c_str(), saved.c_str()) == 0 ? std::string("planted")
                                                                   : std::string("symlink: ") + std::strerror(errno);
        });
        SKIP_IF_CHILD_SKIPPED(planted);
        ASSERT_EQ(planted, "planted") << c.name;
        const std::string report = fixtures::RunInChild([&] {
            if (c.saver != 0) {
                std::string skip = BecomeInChild(c.saver);
                if (!skip.empty())
                    return skip;
            }
            return ThrownBy([&] { Replace(saved, "/home/u/chosen.txt"); }, "saved");
        });
        SKIP_IF_CHILD_SKIPPED(report);
        EXPECT_EQ(report, c.followed ? "saved" : Report(CFileException::accessDenied, saved)) << c.name;
        EXPECT_EQ(Snapshot(victim), c.followed ? "file /home/u/chosen.txt" : "file precious") << c.name;
        EXPECT_EQ(Snapshot(saved), "link to " + victim) << c.name;
        EXPECT_EQ(TempDir::NamesIn(shared), Names{"saved.txt"}) << c.name;
        EXPECT_EQ(TempDir::NamesIn(mine), Names{"precious.txt"}) << c.name;
    }
}

}  // namespace
