#include "store/RememberedFile.h"

#include "platform/base/CFileException.h"
#include "platform/base/CStdioFile.h"
#include "platform/base/Cp932.h"

#include "tests/platform/base/FileFixtures.h"
#include "tests/platform/base/ThrownFileException.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <filesystem>
#include <memory>
#include <optional>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using fixtures::TempDir;
using Names = std::set<std::string>;

// The directory as the program holds it: CP932, ending with the separator.
CString DirOf(const TempDir& dir)
{
    // Callers append file names directly, so the separator must already be there.
    return CString(dir.Path().c_str()) + "/";
}

using fixtures::ModeOf;
using fixtures::Report;
using fixtures::Snapshot;
using fixtures::ReportWithMessage;
using fixtures::ThrownBy;

// A save's failure as the steps below list it.
std::string Throws(const CFileException& e)
{
    // The prefix sets a failure apart from the outcomes a step reports itself, such as "saved,
    // reads ...".
    return "throws " + Report(e);
}

// An environment variable set for as long as it lives.
class SetEnv {
public:
    // Keeps the name as a pointer, so it must outlive the object; a string literal does.
    SetEnv(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid once the variable changes.
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was unset is removed again rather than set to an empty string, since a
    // reader can tell the two apart.
    ~SetEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // A copy would put the old value back twice, the second time perhaps over a newer one.
    SetEnv(const SetEnv&) = delete;
    SetEnv& operator=(const SetEnv&) = delete;

private:
    const char* m_name;
    // Empty optional means the variable was unset; an optional holding "" means it was set to
    // nothing.
    std::optional<std::string> m_old;
};


// No test reaches the real user's folder, whatever it does.
class PrivateHome : public ::testing::Environment {
public:
    // GoogleTest calls this before the first test, and child processes inherit both variables. A
    // test that needs other values sets them itself, in a child or through SetEnv.
    void SetUp() override
    {
        m_home = std::make_unique<TempDir>();
        ::setenv("HOME", m_home->Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (*m_home / "config").c_str(), 1);
    }
    void TearDown() override { m_home.reset(); }

private:
    // Created in SetUp rather than in a constructor, so no folder is made merely by registering
    // the environment.
    std::unique_ptr<TempDir> m_home;
};
// Registration happens while namespace-scope objects are initialised, before the tests run.
// GoogleTest owns the object from then on, so it must not be deleted here.
const auto* const kPrivateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

// Compares raw bytes, since the paths are CP932 and a two-byte character may contain the byte of a
// backslash.
TEST(ProgramDirOf, KeepsTheDirectoryWithItsSeparator)
{
    struct Case {
        const char* exe;
        const char* dir;
    };
    // A bare name without a folder gives "/" and not an empty string. In "/opt/\x95\x5C" the last
    // two bytes are one character of the file name, so the cut falls after "/opt/".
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
    // Folders longer than the splitter's buffers, one with 表 at the cut.
    const std::string deep = "/" + std::string(250, 'a') + "/" + std::string(300, 'b') + "\x95\x5C" + "/";
    // One short name, and one of 204 bytes with its extension, so that both the folder part and
    // the name part are long in the same path.
    for (const std::string& name : {std::string("nukito"), std::string(200, 'n') + ".exe"})
        EXPECT_EQ(ProgramDirOf(CString(deep + name)).Bytes(), deep) << name;
}

// Also serves as the body that the next test runs from a copy of the program, so renaming it means
// changing the name given to --gtest_filter there.
TEST(GetProgramDir, IsTheRunningExecutablesDirectory)
{
    // The kernel's own link to the running program gives the expected value without using the
    // function under test. It is UTF-8 here and converted to CP932 below.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetProgramDir().Bytes(), Utf8ToCp932(exe.parent_path().string()) + "/");
}

// The test above, run by a copy of this test program in a folder longer than
// any fixed path buffer, and with a file name of its own that is longer
// than the splitter's buffers would allow a folder.
TEST(GetProgramDir, TakesTheWholePathOfADeepFolder)
{
    namespace fs = std::filesystem;
    TempDir top;
    struct Case {
        size_t folderBytes;
        size_t nameBytes;
    };
    // Folder and name together stay below Linux's PATH_MAX of 4096, 3000 + 1 + 200 bytes in the
    // larger case, so the copy can still be started by its full path.
    const Case cases[] = {{600, 10}, {3000, 200}};
    for (const Case& c : cases) {
        std::string dir = top.Path();
        // Adds parts of at most 200 bytes, because one file name may hold no more than 255 on
        // common file systems. The separator is not counted in the min, so the result can pass the
        // goal by one byte: from 590 towards 600 it adds "/" and ten letters and ends at 601.
        while (dir.size() < c.folderBytes)
            dir += "/" + std::string(std::min<size_t>(200, c.folderBytes - dir.size()), 'd');
        fs::create_directories(dir);
        ASSERT_GE(dir.size(), c.folderBytes);
        const std::string copy = dir + "/" + std::string(c.nameBytes, 'p');
        // A real copy is needed: started through a link, the program would find the original's
        // folder in /proc/self/exe.
        fs::copy_file("/proc/self/exe", copy);
        fs::permissions(copy, fs::perms::owner_all);
        const std::string test = "GetProgramDir.IsTheRunningExecutablesDirectory";
        // The filter names only the other test, so the copy does not start copies of itself.
        // Standard error is joined to the output so that a failure message shows why the copy
        // could not run.
        const std::string command = "'" + copy + "' --gtest_filter=" + test + " 2>&1";
        // The deleter closes the pipe when the test leaves early, for example through an exception
        // while the output is collected.
        std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
        ASSERT_TRUE(out);
        std::string output;
        char buf[4096];
        size_t n;
        // Reads to the end before pclose, so the child cannot block on a full pipe while the
        // parent waits for it.
        while ((n = std::fread(buf, 1, sizeof buf, out.get())) > 0)
            output.append(buf, n);
        // release() takes the stream from the pointer, because the exit status is wanted here and
        // a second pclose would be an error.
        const int status = ::pclose(out.release());
        EXPECT_EQ(status, 0) << c.folderBytes << "\n" << output;
        // A zero status alone proves little, since GoogleTest can also succeed when its filter
        // matches no test. The OK line shows that the test really ran.
        EXPECT_NE(output.find("[       OK ] " + test), std::string::npos) << c.folderBytes << "\n" << output;
        fs::remove(copy);
    }
}


// Reads the record, then saves a new path into it: what each step gave.
std::string LoadThenSave(const CString& dir)
{
    // Stays empty when the load throws; loadThrew then carries the text instead. When nothing is
    // thrown, loadThrew is the empty string passed to ThrownBy, so only one of the two adds to the
    // result.
    std::string load;
    const std::string loadThrew = ThrownBy(
        [&] {
            // The starting value shows whether a load that does not open leaves the caller's
            // string alone: the result then reads "not opened, /kept.txt".
            CString file("/kept.txt");
            load = LoadRememberedFile(dir, file) ? "[" + file.Bytes() + "]" : "not opened, " + file.Bytes();
        },
        "", Throws);
    std::string save;
    const std::string saveThrew = ThrownBy(
        [&] {
            // The save runs even when the load before it failed, so one string tells how both
            // treat the same record.
            SaveRememberedFile(dir, "/home/u/new.txt");
            CString file;
            // Loading again checks the save through the reader as well. "saved, does not open" is
            // possible when the new record may not be read by this user.
            save = LoadRememberedFile(dir, file) ? "saved, reads " + file.Bytes() : "saved, does not open";
        },
        "", Throws);
    return "load: " + load + loadThrew + " | save: " + save + saveThrew;
}

// The save half of LoadThenSave's result when the save worked and the record can be read back.
const std::string kSavedOver = "saved, reads /home/u/new.txt";

// After a save that worked: the record holds the new path, and nothing else
// was left in its folder.
void ExpectOnlyTheNewRecord(const std::string& dir, const std::string& name)
{
    // Snapshot's "file " prefix also proves that the record is a regular file, and the comparison
    // covers the whole content, so a trailing line end would fail.
    EXPECT_EQ(Snapshot(dir + "/Nukito.fnm"), "file /home/u/new.txt") << name;
    EXPECT_EQ(TempDir::NamesIn(dir), std::set<std::string>{"Nukito.fnm"}) << name;
}

// A folder below top whose record's path is `length` bytes long, past what
// a fixed path buffer holds.
std::string FolderForRecordOf(const TempDir& top, size_t length)
{
    // The record's path is dir, a separator, the letters and "/Nukito.fnm" of 11 bytes. With a top
    // path of 20 bytes and a length of 259, dir is 221 bytes, 259 - 221 - 1 - 11 leaves 26
    // letters, and 221 + 1 + 26 + 11 is 259 again. The length must exceed dir.size() by more than
    // 12, because the subtraction is unsigned and would wrap.
    std::string dir = top / std::string(200, 'd');
    dir += "/" + std::string(length - dir.size() - 1 - std::strlen("/Nukito.fnm"), 'e');
    std::filesystem::create_directories(dir);
    return dir;
}

// Each record is read, then saved over, so whatever the old bytes were, they must not stop a save
// or survive it.
TEST(RememberedFile, ReadsTheFirstLineOfAnyRecordAndSavesOverIt)
{
    using namespace std::string_literals;
    // Holds the bytes 1 to 255 in order. The line feed is byte 10, so the first line is the nine
    // bytes before it, which is why the table expects substr(0, 9). Zero is left out because it
    // would end the path; it has a case of its own.
    std::string garbage;
    for (int c = 1; c < 256; ++c)
        garbage += static_cast<char>(c);

    struct Case {
        const char* name;
        std::string bytes;
        std::string read;  // the path read, or "" when the record does not open
        size_t pathLength = 0;  // of the record, when it matters
    };
    // The zero byte case needs the s suffix: a plain literal would be cut at the zero when turned
    // into a std::string. The last two cases put the record's own path at 259 and 260 bytes, on
    // both sides of a classic 260-byte buffer that must also hold a terminator.
    const Case cases[] = {
        {"no terminator", "/home/u/ids.txt", "/home/u/ids.txt"},
        {"two lines", "/home/u/ids.txt\r\n/home/u/other.txt\r\n", "/home/u/ids.txt"},
        {"LF", "/home/u/ids.txt\nrest", "/home/u/ids.txt"},
        {"empty record", "", ""},
        {"empty first line", "\r\n/home/u/ids.txt", ""},
        {"code page bytes", "/home/\x95\x5C/\xB1.txt", "/home/\x95\x5C/\xB1.txt"},
        {"garbage", garbage, garbage.substr(0, 9)},
        {"zero byte in the path", "/home/u\0/x.txt"s, "/home/u"},
        {"path of 259 bytes", "/home/u/259.txt", "/home/u/259.txt", 259},
        {"path of 260 bytes", "/home/u/260.txt", "/home/u/260.txt", 260},
    };
    for (const Case& c : cases) {
        TempDir top;
        // A length of zero means that the path's length does not matter, and the record goes
        // straight into the temporary folder.
        const std::string dir = c.pathLength ? FolderForRecordOf(top, c.pathLength) : top.Path();
        const std::string record = dir + "/Nukito.fnm";
        TempDir::WriteFile(record, c.bytes);
        // Confirms that the deep folder gives exactly the length asked for, since the case is
        // worthless one byte off. Where no length is set, the size is compared with itself.
        ASSERT_EQ(record.size(), c.pathLength ? c.pathLength : record.size()) << c.name;
        // The brackets make an empty path visible: an empty record opens and gives "load: []",
        // which differs from "load: not opened".
        EXPECT_EQ(LoadThenSave(CString(dir.c_str()) + "/"), "load: [" + c.read + "] | save: " + kSavedOver) << c.name;
        ExpectOnlyTheNewRecord(dir, c.name);
    }
}

TEST(RememberedFile, ASpecialFileIsNoRecordAndOneThatCannotBeReplacedStaysAsItWas)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // The lock is handed in from outside so that it outlives the call and is still held while
        // LoadThenSave runs.
        std::function<void(const std::string& record, std::optional<fixtures::HeldLock>& lock)> make;
        int saveCause;
    };
    // A save cause of none means that the save must work. For the others the load must neither
    // wait on the FIFO nor read from the endless device, and the save must fail with the cause
    // given.
    const Case cases[] = {
        {"a directory", [](const std::string& r, auto&) { fs::create_directory(r); }, CFileException::accessDenied},
        {"a FIFO", [](const std::string& r, auto&) { ASSERT_EQ(::mkfifo(r.c_str(), 0600), 0); },
         CFileException::accessDenied},
        {"a link to endless zeros", [](const std::string& r, auto&) { fs::create_symlink("/dev/zero", r); },
         CFileException::accessDenied},
        {"locked by another copy",
         [](const std::string& r, auto& lock) {
             TempDir::WriteFile(r, "/home/u/ids.txt");
             lock.emplace(r);
         },
         CFileException::sharingViolation},
        {"missing", [](const std::string&, auto&) {}, CFileException::none},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string record = dir / "Nukito.fnm";
        std::optional<fixtures::HeldLock> lock;
        // An ASSERT inside the lambda leaves only the lambda, so this wrapper is what stops the
        // test when the set-up fails.
        ASSERT_NO_FATAL_FAILURE(c.make(record, lock)) << c.name;
        // Taken after the set-up and before the load, so that it describes exactly what the failed
        // save must leave behind.
        const std::string before = Snapshot(record);
        const std::set<std::string> namesBefore = dir.Names();
        const std::string saved = c.saveCause == CFileException::none ? kSavedOver : "throws " + Report(c.saveCause, record);
        EXPECT_EQ(LoadThenSave(DirOf(dir)), "load: not opened, /kept.txt | save: " + saved) << c.name;
        if (c.saveCause == CFileException::none) {
            ExpectOnlyTheNewRecord(dir.Path(), c.name);
        } else {
            EXPECT_EQ(Snapshot(record), before) << c.name;
            // Comparing the folder's names as well catches a new file left behind by a save that
            // gave up.
            EXPECT_EQ(dir.Names(), namesBefore) << c.name;
        }
    }
}

// Root reads anything: an unprivileged child finds the record refused by
// its mode alone. The record is its own, to write but not to read, in a
// folder it may write.
TEST(RememberedFile, ARecordItsUserMayWriteButNotReadDoesNotOpenAndStaysSo)
{
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string record = dir.Write("Nukito.fnm", "/home/u/ids.txt");
    fs::permissions(dir.Path(), fs::perms::all);
    // Mode 0200: the owner may write but not read.
    fs::permissions(record, fs::perms::owner_write);
    if (::geteuid() == 0) {
        // The record goes to the unprivileged user, so that its owner bits apply in the child and
        // not those for others.
        ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
    }
    const std::string outcome = fixtures::RunInChild([&] {
        std::string skip = fixtures::DropRootInChild();
        // A non-empty string is the reason why privileges could not be dropped. It takes the place
        // of the outcome, and the parent turns it into a skipped test.
        return skip.empty() ? LoadThenSave(DirOf(dir)) : skip;
    });
    SKIP_IF_CHILD_SKIPPED(outcome);
    // The save works because the folder lets the user put a new file in place of the old one. The
    // second load fails since the new record has taken over the mode 0200.
    EXPECT_EQ(outcome, "load: not opened, /kept.txt | save: saved, does not open");
    ExpectOnlyTheNewRecord(dir.Path(), "unreadable for its user");
    EXPECT_EQ(ModeOf(record), "0200");
}

// Bytes this process has read so far, through any descriptor.
size_t BytesReadSoFar()
{
    // The rchar field counts the bytes handed over by read calls, whether they came from the disk
    // or from the page cache. Reading the field adds a little to the count itself.
    std::ifstream io("/proc/self/io");
    std::string key;
    size_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// The reader takes at most PATH_MAX + 1 bytes of the first line. The extra byte keeps an overlong
// line recognisable as too long instead of cutting it to a length that might be valid.
TEST(LoadRememberedFile, AFirstLineLongerThanAnyPathIsReadNoFurther)
{
    using namespace std::string_literals;
    const size_t limit = PATH_MAX;
    const std::string longest(limit, 'p');
    struct Case {
        const char* name;
        std::string head;  // the record's bytes, before `tail`
        size_t tail;       // bytes of 'x' after them, no line feed
        std::string read;  // the path the record gives
    };
    // With a PATH_MAX of 4096, a line of 4097 bytes comes back whole, and one of 4098 is cut to
    // 4097. The "/" with 32 MiB of 'x' gives "/" and 4096 letters, again 4097. A zero byte ends
    // the path however long the line goes on.
    const Case cases[] = {
        {"the longest line taken whole", longest + "\r\nnext", 0, longest},
        {"a line feed just past the limit", longest + "q\n", 0, longest + "q"},
        {"one byte too long", longest + "qq", 0, longest + "q"},
        {"a long line of 32 MiB", "/", 32u << 20, "/" + std::string(limit, 'x')},
        {"a zero byte early in a long line", "/home/u\0"s, 32u << 20, "/home/u"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        {
            // The stream lives in a block of its own, so it is flushed and closed before the
            // record is loaded.
            std::ofstream out(dir / "Nukito.fnm", std::ios::binary);
            out << c.head << std::string(c.tail, 'x');
        }
        CString file("/kept.txt");
        // The difference between two counts is what the load itself read. The bound of 2 MiB below
        // is far under the 32 MiB of the long records, so a reader that searched on for the line's
        // end would fail here.
        const size_t before = BytesReadSoFar();
        ASSERT_TRUE(LoadRememberedFile(DirOf(dir), file)) << c.name;
        const size_t read = BytesReadSoFar() - before;
        EXPECT_EQ(file.Bytes(), c.read) << c.name;
        // The reader's buffer is filled once, or twice around a CR LF.
        EXPECT_LE(read, 2u << 20) << c.name;
        // Applies to the cut lines of 4097 bytes: opening such a path must fail as a bad path, so
        // a shortened line cannot end up opening some other file.
        if (file.GetLength() > static_cast<int>(limit)) {
            CFileException error;
            CStdioFile opened;
            EXPECT_FALSE(opened.Open(file, CStdioFile::modeRead | CStdioFile::typeText, &error)) << c.name;
            EXPECT_EQ(error.m_cause, CFileException::badPath) << c.name;
        }
    }
}

TEST(LoadRememberedFile, AReadErrorThrowsWithTheRecordsPath)
{
    TempDir dir;
    // The process's own memory can be opened, but reading at address zero fails because nothing is
    // mapped there. That gives a read error after an open that worked.
    std::filesystem::create_symlink("/proc/self/mem", dir / "Nukito.fnm");
    CString file;
    // The error must name the record, not the target of the link. A failed read is thrown, unlike
    // a record that cannot be opened, for which the load returns false.
    EXPECT_EQ(ThrownBy([&] { LoadRememberedFile(DirOf(dir), file); }),
              Report(CFileException::generic, dir / "Nukito.fnm"));
}

TEST(SaveRememberedFile, ReplacesTheRecordWithExactlyThePath)
{
    struct Case {
        const char* name;
        const char* before;  // null: no record
        std::string file;
    };
    // The null and the empty string differ: the first means that no record exists, the second an
    // empty one. The longer record has bytes past the new path's end that must be gone afterwards.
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
        // The record holds the bare path with no line end after it.
        EXPECT_EQ(dir.Read("Nukito.fnm"), c.file) << c.name;
        EXPECT_EQ(dir.Names(), Names{"Nukito.fnm"}) << c.name;
        CString loaded;
        // An empty path is a valid record: the load still returns true and gives an empty string.
        EXPECT_TRUE(LoadRememberedFile(DirOf(dir), loaded)) << c.name;
        EXPECT_EQ(loaded.Bytes(), c.file) << c.name;
    }
}

// The record gives back its first line as the path, up to its line feed
// (with a carriage return before it), its Ctrl-Z or one byte past the
// longest path: a path it could not give back whole is refused, naming the
// path, and the record stays; one just inside every bound is saved.
TEST(SaveRememberedFile, APathTheRecordCannotGiveBackIsRefusedAndTheRecordStays)
{
    struct Case {
        const char* name;
        std::string file;
        bool saved;
    };
    const Case cases[] = {
        {"a line feed", "/home/u/new\nline.txt", false},
        {"a line feed alone", "\n", false},
        {"a carriage return at the end", "/home/u/new.txt\r", false},
        {"a Ctrl-Z", "/home/u/\x1A.txt", false},
        {"as long as the system's limit", "/" + std::string(PATH_MAX - 1, 'n'), false},
        {"a carriage return inside", "/home/u/new\r.txt", true},
        {"one byte short of the limit", "/" + std::string(PATH_MAX - 2, 'n'), true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("Nukito.fnm", "/home/u/old.txt");
        const std::string report = ThrownBy([&] { SaveRememberedFile(DirOf(dir), CString(c.file)); }, "saved");
        EXPECT_EQ(report, c.saved ? "saved" : Report(CFileException::generic, c.file)) << c.name;
        CString loaded;
        EXPECT_TRUE(LoadRememberedFile(DirOf(dir), loaded)) << c.name;
        EXPECT_EQ(loaded.Bytes(), c.saved ? c.file : "/home/u/old.txt") << c.name;
        EXPECT_EQ(RecordCanHold(CString(c.file)), c.saved) << c.name;
    }
}

// A save that fails reports the record's path with its cause and message,
// and leaves the record as it was: none where there was none.
TEST(SaveRememberedFile, AFailedSaveReportsItsCauseAndKeepsTheOldRecordWhole)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* folder;   // the record's folder below the test's
        bool record;          // a record "/home/u/old.txt" there to begin with
        // Makes the save fail, in the child that saves: a skip report, or
        // nothing.
        std::string (*failure)(const TempDir& dir);
        const char* file;
        int cause;
        const char* message;
    };
    const Case cases[] = {
        {"a missing directory is a bad path", "gone/", false, [](const TempDir&) { return std::string(); },
         "/home/u/ids.txt", CFileException::badPath, " は無効なﾊﾟｽです。"},
        {"a read-only directory is denied", "", true,
         [](const TempDir& dir) { return fixtures::MakeReadOnlyInChild(dir.Path()); }, "/home/u/new.txt",
         CFileException::accessDenied, " へのｱｸｾｽは拒否されました。"},
        {"a read-only record is denied", "", true,
         [](const TempDir& dir) {
             // The directory lets anyone write, so only the record's own mode refuses.
             fs::permissions(dir.Path(), fs::perms::all);
             fs::permissions(dir / "Nukito.fnm", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return fixtures::DropRootInChild();
         },
         "/home/u/new.txt", CFileException::accessDenied, " へのｱｸｾｽは拒否されました。"},
        {"a failed write is disk full", "", true,
         [](const TempDir&) {
             // Room for a few bytes of the new path only.
             fixtures::LimitFileSizeInChild(5);
             return std::string();
         },
         "/home/u/a/new/and/longer/path.txt", CFileException::diskFull, " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        TempDir dir;
        if (c.record)
            dir.Write("Nukito.fnm", "/home/u/old.txt");
        const std::string record = dir / (std::string(c.folder) + "Nukito.fnm");
        const std::string report = fixtures::RunInChild([&] {
            std::string skip = c.failure(dir);
            if (!skip.empty())
                return skip;
            return ThrownBy([&] { SaveRememberedFile(DirOf(dir) + c.folder, c.file); }, "no exception",
                            ReportWithMessage);
        });
        if (report.rfind(fixtures::kSkip, 0) == 0) {
            skipped += std::string(c.name) + ": " + report + "\n";
            continue;
        }
        EXPECT_EQ(report, Report(c.cause, record) + "|" + record + c.message) << c.name;
        if (c.record) {
            EXPECT_EQ(dir.Read("Nukito.fnm"), "/home/u/old.txt") << c.name;
        }
        EXPECT_EQ(dir.Names(), c.record ? Names{"Nukito.fnm"} : Names{}) << c.name;
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

}  // namespace

namespace {

// The program sees a folder "café" as "caf?": its record is still found,
// and a save replaces it there.
TEST(RememberedFile, LivesInAFolderWhoseNameTheCodePageLacks)
{
    TempDir dir;
    // CP932 has no é, so the conversion puts a question mark in its place and the program cannot
    // spell the folder's real name.
    std::filesystem::create_directory(dir / "café");
    dir.Write("café/Nukito.fnm", "/ids/old.txt");
    const CString programDir(Utf8ToCp932(dir / "café/"));
    // Makes sure that the conversion really lost the letter; otherwise the test would pass without
    // testing anything.
    ASSERT_EQ(programDir.Bytes(), dir.Path() + "/caf?/");

    CString file;
    ASSERT_TRUE(LoadRememberedFile(programDir, file));
    EXPECT_EQ(file.Bytes(), "/ids/old.txt");
    // A question mark inside the remembered path is plain content and is stored as it stands.
    SaveRememberedFile(programDir, CString("/ids/na?ve.txt"));
    EXPECT_EQ(dir.Read("café/Nukito.fnm"), "/ids/na?ve.txt");
    // Shows that the save did not create a second folder literally named "caf?".
    EXPECT_EQ(Names{ "café" }, dir.Names());
    std::set<std::string> inside;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "café"))
        inside.insert(entry.path().filename().string());
    // The record was replaced in the real folder, with nothing left beside it.
    EXPECT_EQ(Names{ "Nukito.fnm" }, inside);
}

}  // namespace

namespace {

namespace fs = std::filesystem;




// A program folder laid out as an install lays one down, in a prefix of
// its own: bin/ for the program and, for an installed copy, its menu entry
// in share/applications/.
class Prefix {
public:
    // The entry's name matters because a menu entry of another program in the same prefix must not
    // make this copy count as installed.
    explicit Prefix(bool installed = true, const std::string& entry = NUKITO_APP_ID ".desktop")
    {
        fs::create_directories(m_top / "bin");
        if (installed) {
            fs::create_directories(m_top / "share/applications");
            m_top.Write("share/applications/" + entry, "[Desktop Entry]\n");
        }
    }
    std::string Bin() const { return m_top / "bin"; }
    // The same folder as Bin(), but as the program holds it, with the separator at its end.
    CString Dir() const { return CString(Bin().c_str()) + "/"; }
    Names BinNames() const { return TempDir::NamesIn(Bin()); }

private:
    TempDir m_top;
};

// The program folder read-only for this process alone, in a child.
std::string InReadOnlyProgramFolder(const std::string& program, const std::function<std::string()>& body)
{
    // The body runs only after the folder has become read-only; otherwise the reason to skip is
    // returned in its place.
    return fixtures::RunInChild([&] {
        std::string skip = fixtures::MakeReadOnlyInChild(program);
        return skip.empty() ? body() : skip;
    });
}

// Where the record goes, by what the copy is: whoever runs it (the tests
// run as root in CI, where every folder is writable) and whether or not its
// folder can be written. A record beside the program always counts; else an
// installed copy, and one whose folder cannot be written, keep it in the
// user's folder.
TEST(RememberedFileLocation, ARecordBesideTheProgramCountsElseOnlyAWritableCopyNotInstalledKeepsItThere)
{
    struct Case {
        const char* name;
        bool installed;
        const char* entry;  // the menu entry's file name
        bool readOnly;
        bool recordBeside;
        bool inUsersFolder;
    };
    const Case cases[] = {
        {"installed", true, NUKITO_APP_ID ".desktop", false, false, true},
        {"installed, its folder read-only", true, NUKITO_APP_ID ".desktop", true, false, true},
        {"installed, with a record beside it", true, NUKITO_APP_ID ".desktop", false, true, false},
        {"beside another program's entry", true, "org.example.Other.desktop", false, false, false},
        {"not installed", false, "", false, false, false},
        {"not installed, its folder read-only", false, "", true, false, true},
        {"not installed, read-only, with a record beside it", false, "", true, true, false},
    };
    std::string skipped;
    for (const Case& c : cases) {
        Prefix program(c.installed, c.entry);
        TempDir home;
        const std::string config = home / "made/on/save";
        if (c.recordBeside)
            TempDir::WriteFile(program.Bin() + "/Nukito.fnm", "/media/ids.txt");
        const Names binBefore = program.BinNames();
        auto body = [&] {
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            std::string steps = RecordDirFor(program.Dir()).Bytes();
            auto load = [&] {
                CString file;
                bool read = LoadRememberedFile(program.Dir(), file);
                steps += std::string(read ? "|read " : "|none ") + file.Bytes();
            };
            load();
            steps += ThrownBy([&] { SaveRememberedFile(program.Dir(), "/home/u/new.txt"); }, "",
                              [](const CFileException& e) { return "|" + Throws(e); });
            load();
            return steps;
        };
        const std::string report = c.readOnly ? InReadOnlyProgramFolder(program.Bin(), body) : fixtures::RunInChild(body);
        if (report.rfind(fixtures::kSkip, 0) == 0) {
            skipped += std::string(c.name) + ": " + report + "\n";
            continue;
        }
        std::string want;
        if (c.inUsersFolder) {
            want = config + "/nukito/|none |read /home/u/new.txt";
        } else if (c.readOnly) {
            // The record beside it cannot be replaced, nor written in place
            // on a read-only medium: it stays, and is reported.
            want = program.Bin() + "/|read /media/ids.txt|throws "
                   + Report(CFileException::accessDenied, program.Bin() + "/Nukito.fnm") + "|read /media/ids.txt";
        } else {
            want = program.Bin() + "/" + (c.recordBeside ? "|read /media/ids.txt" : "|none ") + "|read /home/u/new.txt";
        }
        EXPECT_EQ(report, want) << c.name;
        if (c.inUsersFolder) {
            EXPECT_EQ(home.Read("made/on/save/nukito/Nukito.fnm"), "/home/u/new.txt") << c.name;
            EXPECT_EQ(ModeOf(config + "/nukito"), "0700") << c.name;
            EXPECT_EQ(program.BinNames(), binBefore) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(config)) << c.name;
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

TEST(RememberedFileLocation, AReadOnlyProgramFolderThatHoldsARecordKeepsIt)
{
    // A portable copy on a read-only medium, even one that carries its menu
    // entry: its own record counts, not one in the user's folder.
    Prefix program;
    TempDir config;
    TempDir::WriteFile(program.Bin() + "/Nukito.fnm", "/media/ids.txt");
    std::filesystem::create_directory(config / "nukito");
    // A rival record in the user's folder. Its path differs from the one beside the program, so
    // the result tells which of the two was read.
    config.Write("nukito/Nukito.fnm", "/home/u/users.txt");
    std::string report = InReadOnlyProgramFolder(program.Bin(), [&] {
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        CString file;
        bool read = LoadRememberedFile(program.Dir(), file);
        return RecordDirFor(program.Dir()).Bytes() + (read ? "|read " : "|none ") + file.Bytes();
    });
    SKIP_IF_CHILD_SKIPPED(report);
    EXPECT_EQ(report, program.Bin() + "/|read /media/ids.txt");
}

TEST(RememberedFileLocation, TheUsersFolderComesFromTheEnvironment)
{
    Prefix program;
    TempDir home;
    struct Case {
        const char* name;
        const char* xdg;  // null: unset
        std::string dir;
    };
    // An unset, an empty and a relative XDG_CONFIG_HOME all lead to .config below HOME. With or
    // without a final separator, the result holds exactly one before "nukito".
    const Case cases[] = {
        {"XDG_CONFIG_HOME", "/cfg/x", "/cfg/x/nukito/"},
        {"XDG_CONFIG_HOME with its separator", "/cfg/x/", "/cfg/x/nukito/"},
        {"unset", nullptr, home / ".config/nukito/"},
        {"empty", "", home / ".config/nukito/"},
        {"relative, which does not count", "cfg", home / ".config/nukito/"},
    };
    // The cases share one child, so the variable has to be read anew at each call; a value
    // remembered from the first case would fail the later ones.
    std::string report = fixtures::RunInChild([&] {
        ::setenv("HOME", home.Path().c_str(), 1);
        std::string dirs;
        for (const Case& c : cases) {
            if (c.xdg)
                ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
            else
                ::unsetenv("XDG_CONFIG_HOME");
            dirs += RecordDirFor(program.Dir()).Bytes() + "\n";
        }
        return dirs;
    });
    std::string want;
    for (const Case& c : cases)
        want += c.dir + "\n";
    EXPECT_EQ(report, want);
}

TEST(RememberedFileLocation, AWritableProgramFolderKeepsTheRecordBesideTheProgram)
{
    // A plain folder without share/applications beside it, so the copy does not count as
    // installed.
    TempDir program;
    TempDir config;
    config.Write("nukito", "");
    fs::remove(config / "nukito");
    fs::create_directory(config / "nukito");
    config.Write("nukito/Nukito.fnm", "/home/u/users.txt");
    // Set in this process and not in a child, and put back when the test ends.
    SetEnv xdg("XDG_CONFIG_HOME", config.Path());

    CString file("/kept.txt");
    // The record in the user's folder exists but must not be used as a fallback for the one absent
    // here.
    EXPECT_FALSE(LoadRememberedFile(DirOf(program), file));
    EXPECT_EQ(file.Bytes(), "/kept.txt");
    SaveRememberedFile(DirOf(program), "/home/u/new.txt");
    EXPECT_EQ(program.Read("Nukito.fnm"), "/home/u/new.txt");
    // The save goes to the program's folder and leaves the user's record as it was.
    EXPECT_EQ(config.Read("nukito/Nukito.fnm"), "/home/u/users.txt");
}

TEST(RememberedFileLocation, AFailureInTheUsersFolderIsReportedWithItsPath)
{
    Prefix program;
    TempDir home;
    home.Write("plain-file", "");
    struct Case {
        const char* name;
        std::string config;
        int cause;
        const char* text;
    };
    // The first folder cannot be created because its parent is read-only; the second runs through
    // a regular file, so the path itself is wrong. The two need different causes and messages.
    const Case cases[] = {
        // The program folder is read-only, and so is all below it.
        {"folder cannot be made", program.Bin() + "/config", CFileException::accessDenied, " へのｱｸｾｽは拒否されました。"},
        {"a file where a folder must be", home / "plain-file", CFileException::badPath, " は無効なﾊﾟｽです。"},
    };
    std::string report = InReadOnlyProgramFolder(program.Bin(), [&] {
        std::string reports;
        for (const Case& c : cases) {
            ::setenv("XDG_CONFIG_HOME", c.config.c_str(), 1);
            reports += ThrownBy([&] { SaveRememberedFile(program.Dir(), "/home/u/new.txt"); }, "no exception",
                                ReportWithMessage)
                       + "\n";
        }
        return reports;
    });
    SKIP_IF_CHILD_SKIPPED(report);
    std::string want;
    for (const Case& c : cases) {
        // The reported path is that of the record, although what failed is creating a folder above
        // it.
        const std::string record = c.config + "/nukito/Nukito.fnm";
        want += Report(c.cause, record) + "|" + record + c.text + "\n";
    }
    EXPECT_EQ(report, want);
    EXPECT_EQ(program.BinNames(), Names{});
}

}  // namespace

namespace {

namespace fs = std::filesystem;



// The inode number of a file, to tell a replaced file from one written in
// place.
ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    // Zero when the file cannot be examined. Links are followed, so it is the inode of the file
    // that holds the content.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A portable copy's folder that its user cannot write, holding a record the
// user can write: the record is written in place; where the folder can be
// written it is replaced whole, as ever.
TEST(SaveRememberedFile, ARecordThatCannotBeReplacedIsWrittenInPlace)
{
    struct Case {
        const char* name;
        fs::perms folder;
        fs::perms record;
        const char* outcome;  // "in place", "replaced", or the failure
    };
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms writable = readable | fs::perms::owner_write;
    // Mode 0555: the folder can be listed and entered, but no name in it can be added, removed or
    // renamed.
    const fs::perms locked = readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const Case cases[] = {
        {"folder closed, record writable", locked, writable, "in place"},
        {"folder closed, record read-only", locked, readable, "denied"},
        {"folder open, record writable", fs::perms::all, writable, "replaced"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        TempDir dir;
        // The old path is longer than the new one, so writing in place has to shorten the file;
        // otherwise the old ending would stay behind the new path.
        const std::string record = dir.Write("Nukito.fnm", "/home/u/a/longer/old/path.txt");
        // Taken before the save. Writing in place keeps this number, while putting a new file
        // under the name changes it.
        const ino_t before = InodeOf(record);
        if (::geteuid() == 0) {
            // The child's user owns the record, so the owner bits decide whether it may be
            // written.
            ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
        }
        fs::permissions(record, c.record);
        fs::permissions(dir.Path(), c.folder);
        const std::string report = fixtures::RunInChild([&] {
            std::string skip = fixtures::DropRootInChild();
            if (!skip.empty())
                return skip;
            return ThrownBy([&] { SaveRememberedFile(DirOf(dir), "/home/u/new.txt"); }, "saved");
        });
        // Opens the folder to its owner again, so the checks below and the removal of the folder
        // do not fail on its mode.
        fs::permissions(dir.Path(), fs::perms::owner_all);
        if (report.rfind(fixtures::kSkip, 0) == 0) {
            skipped += std::string(c.name) + ": " + report + "\n";
            continue;
        }
        const std::string outcome = c.outcome;
        EXPECT_EQ(report, outcome == "denied" ? Report(CFileException::accessDenied, record) : "saved") << c.name;
        EXPECT_EQ(dir.Read("Nukito.fnm"), outcome == "denied" ? "/home/u/a/longer/old/path.txt" : "/home/u/new.txt")
            << c.name;
        if (outcome == "replaced") {
            // Old and new file exist side by side until the rename, so they cannot share an inode
            // number.
            EXPECT_NE(InodeOf(record), before) << c.name;
        } else {
            EXPECT_EQ(InodeOf(record), before) << c.name;
        }
        EXPECT_EQ(dir.Names(), Names{"Nukito.fnm"}) << c.name;
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// What a save killed before its rename left beside the record is removed
// by the next save; anything else there stays, and so does a new file that
// another running save holds.
TEST(SaveRememberedFile, RemovesOnlyTheNewFilesThatEarlierSavesLeftBehind)
{
    enum class Kind { File, Directory, Link };
    struct Case {
        const char* name;
        Kind kind;
        bool old;
        bool locked;
        bool otherUser;
        bool removed;
    };
    // A leftover is named ".Nukito.fnm." and exactly eight letters or digits, is a regular file of
    // the saving user, is not recent and is not locked. The first two cases meet all of this and
    // go. Each of the others misses one condition: "Short" has five characters, "TooLong12" nine,
    // "Bad-Char" a hyphen.
    const Case cases[] = {
        {".Nukito.fnm.Ab3dEf9h", Kind::File, true, false, false, true},
        {".Nukito.fnm.zzzzzzzz", Kind::File, true, false, false, true},
        {".Nukito.fnm.HeLdLoCk", Kind::File, true, true, false, false},
        {".Nukito.fnm.Fresh123", Kind::File, false, false, false, false},
        {".Nukito.fnm.OtherUsr", Kind::File, true, false, true, false},
        {".Nukito.fnm.Short", Kind::File, true, false, false, false},
        {".Nukito.fnm.TooLong12", Kind::File, true, false, false, false},
        {".Nukito.fnm.Bad-Char", Kind::File, true, false, false, false},
        {"Nukito.fnm.NoDotAAA", Kind::File, true, false, false, false},
        {".Other.fnm.AAAAAAAA", Kind::File, true, false, false, false},
        {".Nukito.fnm.FolderAA", Kind::Directory, true, false, false, false},
        {".Nukito.fnm.LinkAAAA", Kind::Link, true, false, false, false},
    };
    TempDir dir;
    dir.Write("Nukito.fnm", "/home/u/old.txt");
    const std::string elsewhere = dir.Write("elsewhere.txt", "kept");
    // Keeps the locks held until after the save, as a running save would hold its own new file.
    std::vector<std::unique_ptr<fixtures::HeldLock>> locks;
    std::string skipped;
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        switch (c.kind) {
        case Kind::File:
            TempDir::WriteFile(path, "");
            break;
        case Kind::Directory:
            fs::create_directory(path);
            break;
        case Kind::Link:
            // Points to a file with content, so a clean-up that followed the link would show in
            // elsewhere.txt.
            fs::create_symlink(elsewhere, path);
            break;
        }
        if (c.otherUser) {
            if (::geteuid() != 0 || ::lchown(path.c_str(), 65534, 65534) != 0)
                skipped += std::string(c.name) + ": a file of another user needs root\n";
        }
        if (c.locked)
            locks.push_back(std::make_unique<fixtures::HeldLock>(path));
        if (c.old) {
            // One hour back for both access and modification time. This comes after the file is
            // written, which would set its time to now. AT_SYMLINK_NOFOLLOW dates the link itself
            // and not elsewhere.txt.
            const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << c.name;
        }
    }
    // A single save meets the leftovers together, so removing one must not stop it at another that
    // it has to leave.
    SaveRememberedFile(DirOf(dir), "/home/u/new.txt");
    EXPECT_EQ(dir.Read("Nukito.fnm"), "/home/u/new.txt");
    EXPECT_EQ(dir.Read("elsewhere.txt"), "kept");
    Names want = {"Nukito.fnm", "elsewhere.txt"};
    for (const Case& c : cases) {
        if (!c.removed)
            want.insert(c.name);
    }
    // Comparing the full set of names catches both a leftover that stayed and a file removed by
    // mistake, and also a new file of this save left behind.
    EXPECT_EQ(dir.Names(), want);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}


using SaveStep = CStdioFile::SaveStep;

// The step at which KillAtStep ends the process, as kill -9 would.
SaveStep g_killAt = SaveStep::Opened;

void KillAtStep(SaveStep step)
{
    if (step == g_killAt)
        ::raise(SIGKILL);
}

// A save killed at any moment leaves a record that reads back as the old
// path or the new one, never as nothing or a mix of both, whether it is
// written in place (a folder that takes no new file) or replaced; once the
// new path is in, the record holds it alone.
TEST(SaveRememberedFile, AKillAtAnyStepLeavesTheOldPathOrTheNew)
{
    struct Case {
        const char* name;
        bool inPlace;
        SaveStep step;
        const char* reads;  // "old" or "new"
        bool exact;         // the record's bytes are the new path alone
    };
    const Case cases[] = {
        {"in place, opened", true, SaveStep::Opened, "old", false},
        {"in place, written", true, SaveStep::Written, "new", false},
        {"in place, cut to length", true, SaveStep::LengthSet, "new", true},
        {"in place, synced", true, SaveStep::Synced, "new", true},
        {"replaced, opened", false, SaveStep::Opened, "old", false},
        {"replaced, written", false, SaveStep::Written, "old", false},
        {"replaced, cut to length", false, SaveStep::LengthSet, "old", false},
        {"replaced, synced", false, SaveStep::Synced, "old", false},
        {"replaced, before its rename", false, SaveStep::Naming, "old", false},
    };
    struct Paths {
        const char* name;
        std::string before, after;
    };
    const Paths pathPairs[] = {
        {"shorter", "/home/u/a/much/longer/old/path.txt", "/home/u/new.txt"},
        {"longer", "/o.txt", "/home/u/a/much/longer/new/path.txt"},
        {"longest", std::string(2000, 'o'), "/" + std::string(PATH_MAX - 2, 'n')},
    };
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms closed = readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    std::string skipped;
    for (const Case& c : cases) {
        for (const Paths& p : pathPairs) {
            const std::string name = std::string(c.name) + ", " + p.name;
            TempDir dir;
            const std::string record = dir.Write("Nukito.fnm", p.before);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
            }
            fs::permissions(record, readable | fs::perms::owner_write);
            fs::permissions(dir.Path(), c.inPlace ? closed : fs::perms::all);
            const ino_t inode = InodeOf(record);
            const std::string report = fixtures::RunInChild([&] {
                std::string skip = fixtures::DropRootInChild();
                if (!skip.empty())
                    return skip;
                g_killAt = c.step;
                CStdioFile::SetSaveStepHookForTesting(KillAtStep);
                return ThrownBy([&] { SaveRememberedFile(DirOf(dir), CString(p.after)); }, "saved, never killed");
            });
            fs::permissions(dir.Path(), fs::perms::owner_all);
            if (report.rfind(fixtures::kSkip, 0) == 0) {
                skipped += name + ": " + report + "\n";
                continue;
            }
            EXPECT_EQ(report, "child died, status " + std::to_string(SIGKILL) + ", report: ") << name;
            EXPECT_EQ(InodeOf(record) == inode, c.inPlace || std::string(c.reads) == "old") << name;
            CString loaded;
            EXPECT_TRUE(LoadRememberedFile(DirOf(dir), loaded)) << name;
            EXPECT_EQ(loaded.Bytes(), std::string(c.reads) == "old" ? p.before : p.after) << name;
            if (c.exact) {
                EXPECT_EQ(dir.Read("Nukito.fnm"), p.after) << name;
            }
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// What the save whose new file OtherSaveAtNaming meets does meanwhile.
std::string g_recordDir;
std::string g_otherSave;

// At the first save's last moment, its new file looks abandoned (old,
// nameless) to another instance, which saves meanwhile.
void OtherSaveAtNaming(SaveStep step)
{
    if (step != SaveStep::Naming || !g_otherSave.empty())
        return;
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const std::string& name : TempDir::NamesIn(g_recordDir)) {
        if (name.rfind(".Nukito.fnm.", 0) == 0)
            ::utimensat(AT_FDCWD, (g_recordDir + "/" + name).c_str(), old, 0);
    }
    g_otherSave = fixtures::RunInChild([] {
        CStdioFile::SetSaveStepHookForTesting(nullptr);
        return ThrownBy([] { SaveRememberedFile(CString(g_recordDir.c_str()) + "/", "/home/u/other.txt"); }, "saved");
    });
}

// Another instance's clean-up of the new files that killed saves left never
// takes the new file of a save still running: it stays locked until it has
// the record's name (a first save, with no record to lock yet).
TEST(SaveRememberedFile, ANewFileStaysLockedUntilItHasTheRecordsName)
{
    TempDir dir;
    g_recordDir = dir.Path();
    g_otherSave.clear();
    CStdioFile::SetSaveStepHookForTesting(OtherSaveAtNaming);
    const std::string report = ThrownBy([&] { SaveRememberedFile(DirOf(dir), "/home/u/first.txt"); }, "saved");
    CStdioFile::SetSaveStepHookForTesting(nullptr);
    EXPECT_EQ(g_otherSave, "saved");
    EXPECT_EQ(report, "saved");
    EXPECT_EQ(dir.Read("Nukito.fnm"), "/home/u/first.txt");
    EXPECT_EQ(dir.Names(), Names{"Nukito.fnm"});
}

}  // namespace
