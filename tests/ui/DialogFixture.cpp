/*
 * Gives each dialog test a clean disk state and drives modal windows from inside their own loops.
 * Set-up and tear-down bracket a test with a fresh temporary directory and, outside the read-only
 * child, the removal of the record beside the executable. Texts are written in UTF-8 in the tests
 * and converted to CP932 on their way to disk. The modal helpers pair a blocking action with
 * scripts that run while its windows are open, so results come back through captured locals. A
 * test can also run itself again in a child process with a changed environment.
 */
#include "DialogFixture.h"

#include "platform/base/Cp932.h"
#include "res/ResourceIds.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Mixes CRLF and LF endings, a line without an ID, a line with two IDs and a duplicate.
// IdFirstRows() has no row for the line after the blank one, so the list must end there.
const char kIdFirstFile[] =
    "KQR70315 Taro\r\n"
    "XYZ00001 Hanako\n"
    "memo\n"
    "ABC12345 Ueda see XYZ98765\n"
    "KQR00002 山田\n"
    "XYZ00001 Hanako\n"
    "\n"
    "DEF99999 after the blank line\n";

std::string FileUrl(const std::string& path)
{
    std::string url = "file://";
    // The byte must be unsigned: a negative char is undefined for isalnum and would print as more
    // than two hex digits. 山 is E5 B1 B1 in UTF-8 and becomes %E5%B1%B1.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            url += hex;
        }
    }
    return url;
}

const std::vector<std::string>& IdFirstRows()
{
    // The leading ID moves to the end after two spaces, so "KQR70315 Taro" becomes " Taro
    // KQR70315". A later ID stays in the text, duplicates keep their own rows, and a line without
    // an ID gets two spaces in front, which sorts it first.
    static const std::vector<std::string> rows = {
        "  memo",
        " Hanako  XYZ00001",
        " Hanako  XYZ00001",
        " Taro  KQR70315",
        " Ueda see XYZ98765  ABC12345",
        " 山田  KQR00002",
    };
    return rows;
}

void DialogTest::SetUp()
{
    // A chooser's OK moves the current directory into the test's directory,
    // which goes at the end of the test.
    m_startDir = fs::current_path().string();
    // The read-only-record test re-runs itself in a child whose record
    // directory is mounted read-only; the parent prepared the record there.
    if (!std::getenv("NUKITO_UI_READONLY_CHILD"))
        fs::remove(RecordPath());
    // mkdtemp overwrites the X's in place, so it needs this writable string, which then holds the
    // real name.
    std::string pattern = (fs::temp_directory_path() / "nukito-ui-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_dir = pattern;
}

void DialogTest::TearDown()
{
    // A test that ended the dialog by a signal leaves the next one its own.
    td::ForgetProgramEnding();
    std::error_code ec;
    // Leaves the test's directory before it is removed. The error_code overloads keep a failed
    // clean-up from throwing out of the tear-down.
    fs::current_path(m_startDir, ec);
    if (!std::getenv("NUKITO_UI_READONLY_CHILD"))
        fs::remove(RecordPath(), ec);
    fs::remove_all(m_dir, ec);
}

std::string DialogTest::ExeDir()
{
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

std::string DialogTest::RecordPath()
{
    return ExeDir() + "/Nukito.fnm";
}

std::string DialogTest::ExeName()
{
    return fs::read_symlink("/proc/self/exe").stem().string();
}

void DialogTest::WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> DialogTest::ReadBytes(const std::string& path)
{
    // A file that cannot be opened gives nullopt, while an empty one gives an empty string, so a
    // test can tell a missing record from an empty one.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DialogTest::WriteIdFile(const std::string& name, const std::string& utf8)
{
    std::string path = PathIn(name);
    WriteBytes(path, Utf8ToCp932(utf8));
    return path;
}

void DialogTest::WriteRecord(const std::string& utf8Path)
{
    WriteBytes(RecordPath(), Utf8ToCp932(utf8Path));
}

std::optional<std::string> DialogTest::RecordAsUtf8()
{
    auto bytes = ReadBytes(RecordPath());
    if (!bytes)
        return std::nullopt;
    return Cp932ToUtf8(*bytes);
}

INT_PTR DialogTest::RunDialog(CNukitoDlg& dlg, const std::function<void()>& script)
{
    // As the application does: the main dialog owns the chooser and boxes.
    AfxGetApp()->m_pMainWnd = &dlg;
    // Stays -100 if DoModal never returns a result.
    INT_PTR result = -100;
    // EXPECT lets control go on after a failure, so m_pMainWnd is still cleared and does not
    // outlive the caller's dialog.
    EXPECT_TRUE(td::WhileModal([&] { result = dlg.DoModal(); }, script)) << "the dialog did not run, or stayed open";
    AfxGetApp()->m_pMainWnd = nullptr;
    return result;
}

td::MessageBoxInfo DialogTest::ExpectMessageBox(const std::function<void()>& trigger)
{
    td::MessageBoxInfo info;
    bool opened = td::WhileModal(trigger, [&] {
        // The box must be read before OK closes it.
        info = td::ActiveMessageBox();
        td::PressMessageBoxOk();
    });
    EXPECT_TRUE(opened) << "no message box opened";
    return info;
}

std::string DialogTest::GenericReport(const std::string& path)
{
    return path + " へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。";
}

INT_PTR DialogTest::RunDialogAfterReport(CNukitoDlg& dlg, td::MessageBoxInfo& report,
                                         const std::function<void()>& script)
{
    AfxGetApp()->m_pMainWnd = &dlg;
    INT_PTR result = -100;
    auto readReport = [&] {
        report = td::ActiveMessageBox();
        td::PressMessageBoxOk();
    };
    // The scripts are matched to windows in the order they open: the report first, then the
    // dialog.
    bool ran = td::WhileModals([&] { result = dlg.DoModal(); }, { readReport, script });
    EXPECT_TRUE(ran) << "expected a report, then the dialog";
    EXPECT_TRUE(report.open) << "no report before the dialog";
    AfxGetApp()->m_pMainWnd = nullptr;
    return result;
}

td::MessageBoxInfo DialogTest::ChooseFileExpectingReport(const std::string& name)
{
    td::MessageBoxInfo report;
    auto choose = [&] { td::AcceptFileChooser(name); };
    auto readReport = [&] {
        report = td::ActiveMessageBox();
        td::PressMessageBoxOk();
    };
    // The result is not checked, because a change of file without a report is a valid outcome that
    // callers read from report.open.
    td::WhileModals([] { td::Click(IDC_CHANGE_FILE); }, { choose, readReport });
    return report;
}

int DialogTest::RunAgainInChild(const char* childVar, const std::function<bool()>& prepare,
                                const std::vector<std::string>& moreEnv)
{
    // There is a current test only while one runs, so call this from a test body. That test must
    // check childVar and not call this again in the child, or it would start children without end.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
            envStrings.emplace_back(*e);
    }
    envStrings.push_back(std::string(childVar) + "=1");
    envStrings.push_back("XDG_CONFIG_HOME=" + ExeDir() + "/config");
    // Placed in front because getenv finds the first match: a LANG=C given here wins over an
    // inherited LANG.
    envStrings.insert(envStrings.begin(), moreEnv.begin(), moreEnv.end());
    // Pointers are taken only once envStrings is complete, since a later insertion could move the
    // strings.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    char* argv[] = { self.data(), filter.data(), nullptr };

    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Runs after the fork, so what it does to its own process leaves the parent alone. _exit
        // skips the exit handlers and stdio buffers copied from the parent.
        if (!prepare())
            ::_exit(kChildSkipped);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    // A child ended by a signal has no exit status and gives -1, as does a failed fork. A failed
    // execve shows up as 127.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
