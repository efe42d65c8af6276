/*
 * Drives the file chooser behind CFileDialog with scripts that type names, accept, cancel and
 * list, and checks the result, the path handed back, the owner window and the current directory.
 * The fixture gives a test its own folder with two files, and Choose nests two modal loops: a
 * dialog, and over it the chooser, inside which the script runs. Scripts store what they see in
 * captured locals, which are compared once the loops have ended. Names are typed in UTF-8 while
 * paths come back as CP932 bytes, so the expected paths are converted. The current directory
 * belongs to the whole process: an OK can move it, and TearDown puts it back.
 */
#include "platform/base/CStdioFile.h"
#include "platform/base/Cp932.h"
#include "platform/gui/Afx.h"
#include "platform/gui/testing/TestDriver.h"
#include "tests/platform/gui/TestResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace td = testdriver;
namespace fs = std::filesystem;

namespace {

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_startDir = fs::current_path();
        // The process id keeps two test runs at the same time out of each other's folder.
        m_dir = fs::temp_directory_path() / ("layer-chooser-" + std::to_string(::getpid()));
        // A folder left behind under the same process id would add names to the listings, which
        // are compared whole.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // One name has no dot, so a "*.*" that wanted a dot would lose it. The stream is a
        // temporary: the file is written and closed by the end of the statement.
        for (const char* name : {"roster", "ids.txt"})
            std::ofstream(m_dir / name) << "x\n";
    }
    void TearDown() override
    {
        // Leave first, then delete: an accepted file may have made a folder inside m_dir the
        // current directory, and the next SetUp asks for the current directory again.
        fs::current_path(m_startDir);
        fs::remove_all(m_dir);
    }

    // The chooser as the program sets it up, opened over a dialog.
    INT_PTR Choose(const std::function<void()>& script, CString* path = nullptr, DWORD flags = OFN_HIDEREADONLY)
    {
        CDialog dlg(IDD_TEST);
        // Neither IDOK nor IDCANCEL, so a chooser that does not return a result fails the
        // comparison.
        INT_PTR result = -5;
        // One entry: the label up to the first bar, then its pattern. The space before the bar
        // belongs to the label and is expected back with it.
        const CString filter(Utf8ToCp932("IDﾌｧｲﾙ(*.*) | *.*|"));
        // The first function opens the modal window, the second runs while it is open; the chooser
        // repeats this one level deeper.
        td::WhileModal([&] { dlg.DoModal(); }, [&] {
            CFileDialog chooser(TRUE, "*", "*.*", flags, filter);
            EXPECT_TRUE(td::WhileModal([&] { result = chooser.DoModal(); }, [&] {
                // Read before the script runs, since the script may close the chooser.
                m_ownerEnabledDuring = td::IsWindowEnabled(dlg);
                m_owner = td::ActiveFileChooser().owner;
                script();
            }));
            // The chooser's loop has ended here but the dialog is still open, so this shows
            // whether it was enabled again.
            m_ownerEnabledAfter = td::IsWindowEnabled(dlg);
            // Kept for comparing addresses only: dlg is destroyed when Choose returns, so the
            // pointer must not be followed afterwards.
            m_dialog = &dlg;
            if (path)
                *path = chooser.GetPathName();
            // Closes the outer dialog, so that its DoModal returns and Choose can finish.
            td::PressKey(td::Key::Escape);
        });
        return result;
    }

    fs::path m_startDir;
    fs::path m_dir;
    // Both flags start at the opposite of what is expected, so a script that does not run cannot
    // pass.
    bool m_ownerEnabledDuring = true;
    bool m_ownerEnabledAfter = false;
    const CWnd* m_owner = nullptr;
    const CWnd* m_dialog = nullptr;
};

TEST_F(FileDialogTest, OffersOneEntryThatListsFilesWithAndWithoutADot)
{
    td::FileChooserInfo info;
    std::vector<std::string> names;
    const INT_PTR result = Choose([&] {
        info = td::ActiveFileChooser();
        // A folder with a slash at its end is entered and leaves the chooser open, which is why
        // the script still has to cancel.
        td::AcceptFileChooser(m_dir.string() + "/");
        names = td::FileChooserListedNames();
        td::CancelFileChooser();
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(info.open);
    EXPECT_TRUE(info.acceptOpen);
    EXPECT_FALSE(info.fileMustExist);
    EXPECT_EQ(std::vector<std::string>{"IDﾌｧｲﾙ(*.*) "}, info.nameFilters);
    // The order of the listing is not under test.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"ids.txt", "roster"}), names);
    // With no parent given, the open dialog owns the chooser and is
    // disabled while it is open.
    EXPECT_EQ(m_dialog, m_owner);
    EXPECT_FALSE(m_ownerEnabledDuring);
    EXPECT_TRUE(m_ownerEnabledAfter);
}

// The chosen file is read and shown before the chooser is torn down: it
// stays, hidden, until its owner has painted again, and then goes.
TEST_F(FileDialogTest, GoesOnceItsOwnerHasPaintedAgain)
{
    for (const bool accept : { true, false }) {
        SCOPED_TRACE(accept);
        CDialog dlg(IDD_TEST);
        int keptAfter = -1;
        int keptPainted = -1;
        td::WhileModal([&] { dlg.DoModal(); }, [&] {
            CFileDialog chooser(TRUE, "*", "*.*", OFN_HIDEREADONLY, CString("*.*|*.*|"));
            td::WhileModal([&] { chooser.DoModal(); }, [&] {
                if (accept)
                    td::AcceptFileChooser(m_dir.string() + "/roster");
                else
                    td::CancelFileChooser();
            });
            // The chooser object stays in scope across both counts, so the drop from 1 to 0 comes
            // from the repaint and not from its destructor.
            keptAfter = td::FileChoosersKeptBy(dlg);
            td::RepaintWindow(dlg);
            keptPainted = td::FileChoosersKeptBy(dlg);
            td::PressKey(td::Key::Escape);
        });
        EXPECT_EQ(1, keptAfter);
        EXPECT_EQ(0, keptPainted);
    }
}

TEST_F(FileDialogTest, AcceptsAnyTypedNameThatFitsThePathBuffer)
{
    struct Case {
        std::string name;    // relative to the test directory
        INT_PTR result;
        std::string path;    // CP932, relative to the test directory
    };
    const std::string dir = m_dir.string() + "/";
    // Together with dir this makes exactly _MAX_PATH bytes, which leaves no room for the closing
    // zero. With a limit of 260 and a dir of 30 bytes it is 230 letters long: 260 bytes are
    // refused, while substr(1) gives 259 and fits.
    const std::string longName(_MAX_PATH - dir.size(), 'n');
    const Case cases[] = {
        {"roster", IDOK, "roster"},
        {"missing.txt", IDOK, "missing.txt"},
        {"山田.txt", IDOK, Utf8ToCp932("山田.txt")},
        // What CP932 cannot hold reaches the program as '?'.
        {"café", IDOK, "caf?"},
        {longName.substr(1), IDOK, longName.substr(1)},
        {longName, IDCANCEL, ""},
    };
    for (const Case& c : cases) {
        CString path;
        // The script does not cancel: for the name that is too long, IDCANCEL has to come from the
        // accept itself.
        const INT_PTR result = Choose([&] { td::AcceptFileChooser(dir + c.name); }, &path);
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.result == IDOK ? Utf8ToCp932(dir) + c.path : std::string(), path.Bytes()) << c.name;
    }
    CString path;
    EXPECT_EQ(IDCANCEL, Choose([] { td::CancelFileChooser(); }, &path));
    EXPECT_TRUE(path.IsEmpty());
    // A pattern in the name field filters; it names no file.
    bool stillOpen = false;
    // The pattern leaves the chooser open, so the script cancels to end it.
    EXPECT_EQ(IDCANCEL, Choose([&] {
        td::AcceptFileChooser("*.*");
        stillOpen = td::ActiveFileChooser().open;
        td::CancelFileChooser();
    }));
    EXPECT_TRUE(stillOpen);
}

TEST_F(FileDialogTest, OkMakesTheChosenFilesFolderTheCurrentDirectory)
{
    const fs::path sub = m_dir / "sub";
    fs::create_directories(sub);
    // Starts outside sub, so that the first step's move into it can be seen.
    fs::current_path(m_dir);
    struct Step {
        const char* what;
        std::function<void()> script;
        DWORD flags;
        std::string path;          // the path chosen, empty for a cancel
        fs::path currentAfter;
        std::string shownNext;     // where the next chooser opens
    };
    // The steps run in order, each from the directory the one before left. The first moves to sub;
    // "new.txt" then resolves there, and the last picks a file in m_dir yet leaves sub current.
    const Step steps[] = {
        {"a file in another folder", [&] { td::AcceptFileChooser((sub / "roster").string()); }, OFN_HIDEREADONLY,
         (sub / "roster").string(), sub, sub.string()},
        // A bare name resolves in the folder the last OK chose.
        {"a bare name", [] { td::AcceptFileChooser("new.txt"); }, OFN_HIDEREADONLY, (sub / "new.txt").string(), sub,
         sub.string()},
        {"cancel", [] { td::CancelFileChooser(); }, OFN_HIDEREADONLY, "", sub, sub.string()},
        {"the keep-directory flag", [&] { td::AcceptFileChooser((m_dir / "ids.txt").string()); },
         OFN_HIDEREADONLY | OFN_NOCHANGEDIR, (m_dir / "ids.txt").string(), sub, sub.string()},
    };
    for (const Step& s : steps) {
        CString path;
        const INT_PTR result = Choose(s.script, &path, s.flags);
        // An empty path marks the step that cancels.
        EXPECT_EQ(s.path.empty() ? IDCANCEL : IDOK, result) << s.what;
        EXPECT_EQ(s.path, path.Bytes()) << s.what;
        EXPECT_EQ(s.currentAfter, fs::current_path()) << s.what;
        std::string shown;
        // A second chooser, cancelled at once, tells where the next one opens.
        Choose([&] {
            shown = td::ActiveFileChooser().directory;
            td::CancelFileChooser();
        });
        EXPECT_EQ(s.shownNext, shown) << s.what;
    }
}

TEST_F(FileDialogTest, ATypedFolderOpensAndAPatternFiltersInItsFolder)
{
    fs::create_directories(m_dir / "data");
    for (const char* name : {"data/a.py", "data/b.txt", "x.py"})
        std::ofstream(m_dir / name) << "x\n";
    const std::string dir = m_dir.string();
    struct Case {
        std::string typed;
        std::string directory;              // where the chooser then is
        bool nameCleared;                   // the name field is emptied
        std::vector<std::string> listed;    // sorted
    };
    const Case cases[] = {
        {dir + "/data", dir + "/data", true, {"a.py", "b.txt"}},
        {"data", dir + "/data", true, {"a.py", "b.txt"}},
        {"data/", dir + "/data", true, {"a.py", "b.txt"}},
        {"*.py", dir, false, {"data", "x.py"}},
        {"data/*.py", dir + "/data", false, {"a.py"}},
        {dir + "/data/*.txt", dir + "/data", false, {"b.txt"}},
    };
    for (const Case& c : cases) {
        // The case before ended with an OK, which may have made "data" current; a relative "data"
        // would then be looked for inside itself.
        fs::current_path(m_dir);
        td::FileChooserInfo info;
        std::string typedAfter;
        std::vector<std::string> listed;
        CString path;
        const INT_PTR result = Choose([&] {
            td::AcceptFileChooser(c.typed);
            info = td::ActiveFileChooser();
            typedAfter = td::FileChooserTypedName();
            listed = td::FileChooserListedNames();
            // A name typed next is one in the folder opened.
            td::AcceptFileChooser("nosuch.txt");
        }, &path);
        std::sort(listed.begin(), listed.end());
        EXPECT_TRUE(info.open) << c.typed;
        EXPECT_EQ(c.directory, info.directory) << c.typed;
        // For a pattern, what the name field holds afterwards is left open.
        if (c.nameCleared) {
            EXPECT_EQ("", typedAfter) << c.typed;
        }
        EXPECT_EQ(c.listed, listed) << c.typed;
        EXPECT_EQ(IDOK, result) << c.typed;
        EXPECT_EQ(c.directory + "/nosuch.txt", path.Bytes()) << c.typed;
    }
}

TEST_F(FileDialogTest, ListsAndChoosesFilesWhoseNamesAreNotUtf8)
{
    // CP932 bytes on disk: "テスト.txt", and "メモ.txt", whose bytes look like
    // UTF-8 continuation bytes.
    for (const std::string name : {"\x83\x65\x83\x58\x83\x67.txt", "\x83\x81\x83\x82.txt"}) {
        // The file holds its own name, so its first line tells which file was opened.
        std::ofstream(m_dir / name) << name << "\n";
        std::vector<std::string> listed;
        CString path;
        const INT_PTR result = Choose([&] {
            td::AcceptFileChooser(m_dir.string() + "/");
            listed = td::FileChooserListedNames();
            // The one name listed beside the fixture's two, as shown.
            const auto shown = std::find_if(listed.begin(), listed.end(),
                                            [](const std::string& l) { return l != "roster" && l != "ids.txt"; });
            // Without a row to choose, cancelling ends the modal loop and the IDOK check below
            // reports the failure.
            if (shown == listed.end() || !td::AcceptFileChooserListedName(*shown))
                td::CancelFileChooser();
        }, &path);
        // Listed under its CP932 reading.
        std::sort(listed.begin(), listed.end());
        // The converted name sorts last, because its UTF-8 bytes lie above the ASCII letters.
        EXPECT_EQ((std::vector<std::string>{"ids.txt", "roster", Cp932ToUtf8(name)}), listed) << name;
        ASSERT_EQ(IDOK, result) << name;
        // A name that is not UTF-8 is already in the program's code page:
        // the path holds its exact bytes.
        EXPECT_EQ(Utf8ToCp932(m_dir.string()) + "/" + name, path.Bytes()) << name;
        // The program's path opens the file on disk.
        CStdioFile file;
        CString line;
        ASSERT_TRUE(file.Open(path, CStdioFile::modeRead | CStdioFile::typeText)) << path.Bytes();
        EXPECT_TRUE(file.ReadString(line));
        EXPECT_EQ(name, line.Bytes());
        file.Close();
        // The next pass expects one name beside the fixture's two.
        fs::remove(m_dir / name);
    }
}

}  // namespace
