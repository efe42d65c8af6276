#include "store/RememberedFile.h"

#include "platform/base/CFileException.h"
#include "platform/base/Cp932.h"

#include "tests/platform/base/FileFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using fixtures::TempDir;
using Names = std::set<std::string>;

// The directory as the program holds it: CP932, ending with the separator.
CString DirOf(const TempDir& dir)
{
    return CString(dir.Path().c_str()) + "/";
}

std::string Report(const CFileException& e)
{
    return std::to_string(e.m_cause) + " " + e.m_strFileName.Bytes();
}

std::string Report(int cause, const std::string& path)
{
    return std::to_string(cause) + " " + path;
}

TEST(ProgramDirOf, KeepsTheDirectoryWithItsSeparator)
{
    struct Case {
        const char* exe;
        const char* dir;
    };
    const Case cases[] = {
        {"/opt/tools/nukito", "/opt/tools/"},
        {"/nukito", "/"},
        {"/opt/tools/NKTO.EXE", "/opt/tools/"},
        // 0x95 0x5C is 表: its trail byte is not a separator.
        {"/opt/\x95\x5C/nukito", "/opt/\x95\x5C/"},
        {"/opt/\x95\x5C", "/opt/"},
        // A directory that the splitter ends with a backslash still gets
        // this platform's separator.
        {"/opt/a\\nukito", "/opt/a\\/"},
        {"nukito", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramDirOf(c.exe).Bytes(), c.dir) << c.exe;
}

TEST(GetProgramDir, IsTheRunningExecutablesDirectory)
{
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetProgramDir().Bytes(), Utf8ToCp932(exe.parent_path().string()) + "/");
}

TEST(LoadRememberedFile, ReadsTheFirstLine)
{
    struct Case {
        const char* name;
        std::string record;
        std::string file;
    };
    const Case cases[] = {
        {"no terminator", "/home/u/ids.txt", "/home/u/ids.txt"},
        {"two lines", "/home/u/ids.txt\r\n/home/u/other.txt\r\n", "/home/u/ids.txt"},
        {"LF", "/home/u/ids.txt\nrest", "/home/u/ids.txt"},
        {"empty record", "", ""},
        {"empty first line", "\r\n/home/u/ids.txt", ""},
        {"code page bytes", "/home/\x95\x5C/\xB1.txt", "/home/\x95\x5C/\xB1.txt"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.Write("Nukito.fnm", c.record);
        CString file("stale");
        EXPECT_TRUE(LoadRememberedFile(DirOf(dir), file)) << c.name;
        EXPECT_EQ(file.Bytes(), c.file) << c.name;
    }
}

TEST(LoadRememberedFile, ARecordThatCannotBeOpenedLeavesThePath)
{
    TempDir missing;
    TempDir locked;
    fixtures::HeldLock lock(locked.Write("Nukito.fnm", "/home/u/ids.txt"));
    TempDir directory;
    std::filesystem::create_directory(directory / "Nukito.fnm");

    for (const TempDir* dir : {&missing, &locked, &directory}) {
        CString file("/kept.txt");
        EXPECT_FALSE(LoadRememberedFile(DirOf(*dir), file)) << dir->Path();
        EXPECT_EQ(file.Bytes(), "/kept.txt") << dir->Path();
    }
}

TEST(LoadRememberedFile, AReadErrorThrowsWithTheRecordsPath)
{
    TempDir dir;
    std::filesystem::create_symlink("/proc/self/mem", dir / "Nukito.fnm");
    CString file;
    try {
        LoadRememberedFile(DirOf(dir), file);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(Report(e), Report(CFileException::generic, dir / "Nukito.fnm"));
    }
}

TEST(SaveRememberedFile, ReplacesTheRecordWithExactlyThePath)
{
    struct Case {
        const char* name;
        const char* before;  // null: no record
        std::string file;
    };
    const Case cases[] = {
        {"new record", nullptr, "/home/u/ids.txt"},
        {"longer record", "/home/u/a/much/longer/path/ids.txt\r\nsecond line\r\n", "/x.txt"},
        {"empty path", "/home/u/ids.txt", ""},
        {"code page bytes", "", "/home/\x95\x5C/\xB1.txt"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.before)
            dir.Write("Nukito.fnm", c.before);
        SaveRememberedFile(DirOf(dir), CString(c.file));
        EXPECT_EQ(dir.Read("Nukito.fnm"), c.file) << c.name;
        EXPECT_EQ(dir.Names(), Names{"Nukito.fnm"}) << c.name;
        CString loaded;
        EXPECT_TRUE(LoadRememberedFile(DirOf(dir), loaded)) << c.name;
        EXPECT_EQ(loaded.Bytes(), c.file) << c.name;
    }
}

TEST(SaveRememberedFile, AMissingDirectoryIsABadPath)
{
    TempDir dir;
    CString missing = DirOf(dir) + "gone/";
    try {
        SaveRememberedFile(missing, "/home/u/ids.txt");
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(Report(e), Report(CFileException::badPath, dir / "gone/Nukito.fnm"));
        EXPECT_EQ(Cp932ToUtf8(e.GetErrorMessage().Bytes()), dir / "gone/Nukito.fnm は無効なﾊﾟｽです。");
    }
    EXPECT_EQ(dir.Names(), Names{});
}

TEST(SaveRememberedFile, ALockedRecordIsASharingViolationAndStaysWhole)
{
    TempDir dir;
    fixtures::HeldLock lock(dir.Write("Nukito.fnm", "/home/u/old.txt"));
    try {
        SaveRememberedFile(DirOf(dir), "/home/u/new.txt");
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(Report(e), Report(CFileException::sharingViolation, dir / "Nukito.fnm"));
    }
    EXPECT_EQ(dir.Read("Nukito.fnm"), "/home/u/old.txt");
    EXPECT_EQ(dir.Names(), Names{"Nukito.fnm"});
}

TEST(SaveRememberedFile, ARecordThatIsADirectoryIsDeniedAndLeavesNothing)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "Nukito.fnm");
    try {
        SaveRememberedFile(DirOf(dir), "/home/u/new.txt");
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(Report(e), Report(CFileException::accessDenied, dir / "Nukito.fnm"));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Nukito.fnm"));
    EXPECT_EQ(dir.Names(), Names{"Nukito.fnm"});
}

TEST(SaveRememberedFile, AReadOnlyDirectoryIsDeniedAndKeepsTheRecord)
{
    TempDir dir;
    dir.Write("Nukito.fnm", "/home/u/old.txt");
    std::string report = fixtures::RunInChild([&] {
        std::string skip = fixtures::MakeReadOnlyInChild(dir.Path());
        if (!skip.empty())
            return skip;
        try {
            SaveRememberedFile(DirOf(dir), "/home/u/new.txt");
            return std::string("no exception");
        } catch (const CFileException& e) {
            return Report(e) + "|" + Cp932ToUtf8(e.GetErrorMessage().Bytes());
        }
    });
    SKIP_IF_CHILD_SKIPPED(report);
    EXPECT_EQ(report, Report(CFileException::accessDenied, dir / "Nukito.fnm") + "|" + (dir / "Nukito.fnm")
                          + " へのｱｸｾｽは拒否されました。");
    EXPECT_EQ(dir.Read("Nukito.fnm"), "/home/u/old.txt");
    EXPECT_EQ(dir.Names(), Names{"Nukito.fnm"});
}

TEST(SaveRememberedFile, AReadOnlyRecordIsDeniedAndStaysWhole)
{
    namespace fs = std::filesystem;
    TempDir dir;
    dir.Write("Nukito.fnm", "/home/u/old.txt");
    // The directory lets anyone write, so only the record's own mode refuses.
    fs::permissions(dir.Path(), fs::perms::all);
    fs::permissions(dir / "Nukito.fnm", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string report = fixtures::RunInChild([&] {
        std::string skip = fixtures::DropRootInChild();
        if (!skip.empty())
            return skip;
        try {
            SaveRememberedFile(DirOf(dir), "/home/u/new.txt");
            return std::string("no exception");
        } catch (const CFileException& e) {
            return Report(e);
        }
    });
    SKIP_IF_CHILD_SKIPPED(report);
    EXPECT_EQ(report, Report(CFileException::accessDenied, dir / "Nukito.fnm"));
    EXPECT_EQ(dir.Read("Nukito.fnm"), "/home/u/old.txt");
    EXPECT_EQ(dir.Names(), Names{"Nukito.fnm"});
}

TEST(SaveRememberedFile, AFailedWriteIsDiskFullAndKeepsTheOldRecordWhole)
{
    TempDir dir;
    dir.Write("Nukito.fnm", "/home/u/old.txt");
    std::string report = fixtures::RunInChild([&] {
        // Room for a few bytes of the new path only.
        fixtures::LimitFileSizeInChild(5);
        try {
            SaveRememberedFile(DirOf(dir), "/home/u/a/new/and/longer/path.txt");
            return std::string("no exception");
        } catch (const CFileException& e) {
            return Report(e) + "|" + Cp932ToUtf8(e.GetErrorMessage().Bytes());
        }
    });
    EXPECT_EQ(report, Report(CFileException::diskFull, dir / "Nukito.fnm") + "|" + (dir / "Nukito.fnm")
                          + " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。");
    EXPECT_EQ(dir.Read("Nukito.fnm"), "/home/u/old.txt");
    EXPECT_EQ(dir.Names(), Names{"Nukito.fnm"});
}

} // namespace

namespace {

// The program sees a folder "café" as "caf?": its record is still found,
// and a save replaces it there.
TEST(RememberedFile, LivesInAFolderWhoseNameTheCodePageLacks)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "café");
    dir.Write("café/Nukito.fnm", "/ids/old.txt");
    const CString programDir(Utf8ToCp932(dir / "café/"));
    ASSERT_EQ(programDir.Bytes(), dir.Path() + "/caf?/");

    CString file;
    ASSERT_TRUE(LoadRememberedFile(programDir, file));
    EXPECT_EQ(file.Bytes(), "/ids/old.txt");
    SaveRememberedFile(programDir, CString("/ids/na?ve.txt"));
    EXPECT_EQ(dir.Read("café/Nukito.fnm"), "/ids/na?ve.txt");
    EXPECT_EQ(Names{ "café" }, dir.Names());
    std::set<std::string> inside;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "café"))
        inside.insert(entry.path().filename().string());
    EXPECT_EQ(Names{ "Nukito.fnm" }, inside);
}

}  // namespace
