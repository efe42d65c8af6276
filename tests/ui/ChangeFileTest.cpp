#include "DialogFixture.h"

#include "platform/base/Cp932.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string_view>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ChangeFileTest : public DialogTest {
protected:
    // The dialog starts on file A with row 3 (" Taro  KQR70315") selected.
    // The record holds a second line, so that a rewrite shows.
    void StartOnA()
    {
        m_a = WriteIdFile("a.txt", kIdFirstFile);
        WriteBytes(RecordPath(), Utf8ToCp932(m_a) + "\r\nleftover");
    }
    std::string m_a;
};

struct ChangeCase {
    const char* name;
    const char* file;     // the chosen file's name in the test's directory; null cancels
    const char* content;  // written before choosing; null leaves it (missing or as it is)
    std::vector<std::string> rows;
};

const ChangeCase kChangeCases[] = {
    { "Cancel", nullptr, nullptr, IdFirstRows() },
    { "AnotherIdFirstFile", "名簿 b.txt", "OTA00001 Ota\nITO00002 Ito\n", { " Ito  ITO00002", " Ota  OTA00001" } },
    // A typed name of a missing file is accepted: empty list, path kept.
    { "MissingFile", "missing.txt", nullptr, {} },
    { "EmptyFile", "empty.txt", "", {} },
    // The same file is read again from disk.
    { "SameFileChanged", "a.txt", "Ueno UEN00001\n", { "Ueno UEN00001" } },
};

class ChangeFileCaseTest : public ChangeFileTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeFileCaseTest, ReloadsShowsAndRemembersTheChosenFile)
{
    const ChangeCase& c = GetParam();
    StartOnA();
    const std::string recordBefore = *ReadBytes(RecordPath());
    const std::string chosen = c.file ? PathIn(c.file) : "";

    CNukitoDlg dlg;
    std::vector<std::string> rows;
    std::string idField, fileField;
    int selected = -2;
    bool chooserRan = false;
    RunDialog(dlg, [&] {
        td::ClickListRow(IDC_ID_LIST, 3);
        if (c.content)
            WriteIdFile(c.file, c.content);
        chooserRan = td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] {
            if (c.file)
                td::AcceptFileChooser(chosen);
            else
                td::CancelFileChooser();
        });
        rows = td::ListRows(IDC_ID_LIST);
        idField = td::ControlText(IDC_ID_EDIT);
        fileField = td::ControlText(IDC_FILE_NAME);
        selected = td::ListSelectedRow(IDC_ID_LIST);
        td::PressKey(td::Key::Escape);
    });

    EXPECT_TRUE(chooserRan);
    EXPECT_EQ(rows, c.rows);
    // The ID field keeps the last extracted ID until the user selects again.
    EXPECT_EQ(idField, "KQR70315");
    if (!c.file) {
        EXPECT_EQ(fileField, m_a);
        EXPECT_EQ(selected, 3);
        EXPECT_EQ(ReadBytes(RecordPath()), recordBefore);
        return;
    }
    EXPECT_EQ(fileField, chosen);
    EXPECT_EQ(selected, -1);
    // Exactly the path's bytes, without a line end.
    EXPECT_EQ(ReadBytes(RecordPath()), Utf8ToCp932(chosen));
}

INSTANTIATE_TEST_SUITE_P(Choices, ChangeFileCaseTest, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChangeFileTest, TheNextStartLoadsTheChosenFile)
{
    StartOnA();
    std::string b = WriteIdFile("名簿.txt", "Ota OTA00001\n");
    {
        CNukitoDlg dlg;
        RunDialog(dlg, [&] {
            td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] { td::AcceptFileChooser(b); });
            td::PressKey(td::Key::Escape);
        });
    }
    CNukitoDlg next;
    std::vector<std::string> rows;
    std::string fileField;
    RunDialog(next, [&] {
        rows = td::ListRows(IDC_ID_LIST);
        fileField = td::ControlText(IDC_FILE_NAME);
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ(rows, std::vector<std::string>{ "Ota OTA00001" });
    EXPECT_EQ(fileField, b);
}

// One line of hundreds of megabytes, no line feed: chosen, it is shown,
// selected and its ID taken; the next start, from the record, shows it too.
TEST_F(ChangeFileTest, AFileOfOneVeryLongLineLoadsNowAndAtTheNextStart)
{
    for (const size_t size : {size_t{150'000'000}, size_t{300'000'000}}) {
        StartOnA();
        std::string bytes = "ABC12345 ";
        bytes.resize(size, 'x');
        const std::string path = PathIn("long.txt");
        WriteBytes(path, bytes);
        bytes.clear();
        bytes.shrink_to_fit();
        for (const bool chosen : {true, false}) {
            CNukitoDlg dlg;
            std::vector<std::string> rows;
            std::string idField;
            bool painted = false;
            RunDialog(dlg, [&] {
                if (chosen)
                    td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] { td::AcceptFileChooser(path); });
                painted = td::GrabWindow(dlg).width > 0;
                rows = td::ListRows(IDC_ID_LIST);
                td::ClickListRow(IDC_ID_LIST, 0);
                idField = td::ControlText(IDC_ID_EDIT);
                td::PressKey(td::Key::Escape);
            });
            const char* when = chosen ? "chosen" : "at the next start";
            EXPECT_TRUE(painted) << size << " " << when;
            ASSERT_EQ(rows.size(), 1u) << size << " " << when;
            // The ID moved to the line's end; the row shows its beginning.
            EXPECT_EQ(rows[0].substr(0, 4), " xxx") << size << " " << when;
            EXPECT_EQ(idField, "ABC12345") << size << " " << when;
            EXPECT_EQ(ReadBytes(RecordPath()), Utf8ToCp932(path)) << size << " " << when;
        }
    }
}

TEST_F(ChangeFileTest, TheNextChooserOpensInTheChosenFilesFolder)
{
    StartOnA();
    std::filesystem::create_directory(PathIn("sub"));
    const std::string first = WriteIdFile("sub/first.txt", "Ota OTA00001\n");
    const std::string second = WriteIdFile("sub/second.txt", "Ito ITO00002\n");

    CNukitoDlg dlg;
    std::string shownBySecond, shownAfterCancel, fileField;
    std::vector<std::string> rows;
    RunDialog(dlg, [&] {
        td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] { td::AcceptFileChooser(first); });
        // A bare name typed in the next chooser names a file of that folder.
        td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] {
            shownBySecond = td::ActiveFileChooser().directory;
            td::AcceptFileChooser("second.txt");
        });
        rows = td::ListRows(IDC_ID_LIST);
        fileField = td::ControlText(IDC_FILE_NAME);
        td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] { td::CancelFileChooser(); });
        td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] {
            shownAfterCancel = td::ActiveFileChooser().directory;
            td::CancelFileChooser();
        });
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ(shownBySecond, PathIn("sub"));
    EXPECT_EQ(rows, std::vector<std::string>{ "Ito ITO00002" });
    EXPECT_EQ(fileField, second);
    EXPECT_EQ(ReadBytes(RecordPath()), Utf8ToCp932(second));
    EXPECT_EQ(shownAfterCancel, PathIn("sub"));
}

// The program holds "naïve.txt" as "na?ve.txt", and a name already in its
// code page (CP932 bytes on disk, not UTF-8) as those bytes: the field and
// the record hold that, the file loads, and the remembered name finds it
// again at the next start.
TEST_F(ChangeFileTest, AFileNamedOutsideUtf8OrTheCodePageLoadsNowAndAtTheNextStart)
{
    struct Case {
        const char* name;
        std::string onDisk;  // the host name's bytes
        std::string held;    // the program's
        bool typed;          // else picked in the list
    };
    const Case cases[] = {
        {"a character the code page lacks", "naïve.txt", "na?ve.txt", true},
        {"CP932 bytes", Utf8ToCp932("名簿リスト.txt"), Utf8ToCp932("名簿リスト.txt"), false},
    };
    for (const Case& c : cases) {
        StartOnA();
        WriteBytes(PathIn(c.onDisk), "Ota OTA00001\n");
        const std::string held = PathIn(c.held);
        std::vector<std::string> rows, rowsNextStart;
        std::string fileField;
        {
            CNukitoDlg dlg;
            RunDialog(dlg, [&] {
                td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] {
                    if (c.typed) {
                        td::AcceptFileChooser(PathIn(c.onDisk));
                        return;
                    }
                    td::AcceptFileChooser(m_dir + "/");
                    if (!td::AcceptFileChooserListedName(Cp932ToUtf8(c.onDisk)))
                        td::CancelFileChooser();
                });
                rows = td::ListRows(IDC_ID_LIST);
                fileField = td::ControlText(IDC_FILE_NAME);
                td::PressKey(td::Key::Escape);
            });
            EXPECT_EQ(dlg.m_strFile.Bytes(), held) << c.name;
        }
        EXPECT_EQ(fileField, Cp932ToUtf8(held)) << c.name;
        EXPECT_EQ(ReadBytes(RecordPath()), held) << c.name;
        CNukitoDlg next;
        RunDialog(next, [&] {
            rowsNextStart = td::ListRows(IDC_ID_LIST);
            td::PressKey(td::Key::Escape);
        });
        EXPECT_EQ(rows, std::vector<std::string>{ "Ota OTA00001" }) << c.name;
        EXPECT_EQ(rowsNextStart, std::vector<std::string>{ "Ota OTA00001" }) << c.name;
    }
}

TEST_F(ChangeFileTest, TheChooserOffersEveryFileAndOwnsTheDialog)
{
    WriteIdFile("ids.txt", "Abe ABC12345\n");
    WriteIdFile("roster", "Abe ABC12345\n");

    CNukitoDlg dlg;
    td::FileChooserInfo info;
    std::vector<std::string> names;
    std::string directory;
    bool dialogEnabledDuring = true;
    RunDialog(dlg, [&] {
        td::WhileModal([] { td::Click(IDC_CHANGE_FILE); }, [&] {
            info = td::ActiveFileChooser();
            // Confirming a directory's name enters it.
            td::AcceptFileChooser(m_dir);
            directory = td::ActiveFileChooser().directory;
            names = td::FileChooserListedNames();
            dialogEnabledDuring = td::IsWindowEnabled(dlg);
            td::CancelFileChooser();
        });
        EXPECT_TRUE(td::IsWindowEnabled(dlg));
        td::PressKey(td::Key::Escape);
    });

    EXPECT_TRUE(info.open);
    EXPECT_TRUE(info.acceptOpen);
    EXPECT_FALSE(info.fileMustExist);
    // The platform's default start: the current directory.
    EXPECT_EQ(info.directory, m_startDir);
    ASSERT_EQ(info.nameFilters.size(), 1u);
    // The description as written, its trailing blank included.
    EXPECT_EQ(info.nameFilters[0], "IDﾌｧｲﾙ(*.*) ");
    EXPECT_EQ(info.owner, &dlg);
    EXPECT_FALSE(dialogEnabledDuring);
    // "*.*" matches a name without an extension too.
    ASSERT_EQ(directory, m_dir);
    EXPECT_NE(std::find(names.begin(), names.end(), "roster"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "ids.txt"), names.end());
}

TEST_F(ChangeFileTest, ReadErrorKeepsThePreviousFile)
{
    StartOnA();
    const std::string recordBefore = *ReadBytes(RecordPath());

    CNukitoDlg dlg;
    td::MessageBoxInfo report;
    std::vector<std::string> rows;
    std::string fileField, fileFieldAfterSelection;
    INT_PTR result = RunDialog(dlg, [&] {
        report = ChooseFileExpectingReport("/proc/self/mem");
        rows = td::ListRows(IDC_ID_LIST);
        fileField = td::ControlText(IDC_FILE_NAME);
        // A selection rewrites the file field from m_strFile.
        td::ClickListRow(IDC_ID_LIST, 1);
        fileFieldAfterSelection = td::ControlText(IDC_FILE_NAME);
        td::PressKey(td::Key::Escape);
    });

    EXPECT_TRUE(report.open);
    EXPECT_EQ(report.text, GenericReport("/proc/self/mem"));
    EXPECT_EQ(report.caption, ExeName());
    EXPECT_EQ(report.icon, td::Icon::Stop);
    EXPECT_EQ(report.owner, &dlg);
    EXPECT_EQ(rows, IdFirstRows());
    EXPECT_EQ(fileField, m_a);
    EXPECT_EQ(fileFieldAfterSelection, m_a);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.m_strFile.Bytes(), m_a);
    EXPECT_EQ(ReadBytes(RecordPath()), recordBefore);
}

// Root writes into any directory, so the program's directory is made
// read-only for real: the test runs itself again in a child with its own
// mount namespace, where that directory is a read-only bind mount.
constexpr char kChildVar[] = "NUKITO_UI_READONLY_CHILD";

class ReadOnlyProgramFolderTest : public ChangeFileTest {
protected:
    // Runs this test again in such a child; false when it failed.
    void RunInReadOnlyProgramFolder()
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a private mount namespace needs root";
        const std::string dir = ExeDir();
        const int status = RunAgainInChild(kChildVar, [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                   && ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0
                   && ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        });
        ASSERT_GE(status, 0) << "the child died";
        if (status == kChildSkipped)
            GTEST_SKIP() << "no private mount namespace with a read-only bind mount here";
        EXPECT_EQ(status, 0) << "the child's test failed (its output is above)";
    }
};

// A portable copy's record that cannot be written is reported.
TEST_F(ReadOnlyProgramFolderTest, RecordThatCannotBeWrittenIsReportedAndTheNewFileStays)
{
    if (std::getenv(kChildVar)) {
        const std::string recordBefore = *ReadBytes(RecordPath());
        std::string b = WriteIdFile("b.txt", "Ota OTA00001\n");
        CNukitoDlg dlg;
        td::MessageBoxInfo report;
        std::vector<std::string> rows;
        std::string fileField;
        RunDialog(dlg, [&] {
            report = ChooseFileExpectingReport(b);
            rows = td::ListRows(IDC_ID_LIST);
            fileField = td::ControlText(IDC_FILE_NAME);
            td::PressKey(td::Key::Escape);
        });
        EXPECT_EQ(report.text, RecordPath() + " へのｱｸｾｽは拒否されました。");
        EXPECT_EQ(report.caption, ExeName());
        EXPECT_EQ(report.icon, td::Icon::Stop);
        EXPECT_EQ(report.owner, &dlg);
        EXPECT_EQ(rows, std::vector<std::string>{ "Ota OTA00001" });
        EXPECT_EQ(fileField, b);
        EXPECT_EQ(dlg.m_strFile.Bytes(), b);
        EXPECT_EQ(ReadBytes(RecordPath()), recordBefore) << "the old record stays whole";
        return;
    }
    StartOnA();
    const std::string recordBefore = *ReadBytes(RecordPath());
    RunInReadOnlyProgramFolder();
    EXPECT_EQ(ReadBytes(RecordPath()), recordBefore);
}

// What an install lays down beside the program's folder, which makes the
// test program an installed copy for as long as it lives.
class InstalledMark {
public:
    explicit InstalledMark(const std::string& exeDir)
        : m_share(std::filesystem::path(exeDir).parent_path() / "share")
    {
        std::filesystem::create_directories(m_share / "applications");
        std::ofstream(m_share / "applications" / NUKITO_APP_ID ".desktop") << "[Desktop Entry]\n";
    }
    ~InstalledMark()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_share, ec);
    }
    InstalledMark(const InstalledMark&) = delete;
    InstalledMark& operator=(const InstalledMark&) = delete;

private:
    std::filesystem::path m_share;
};

// An installed copy with no record of its own beside it keeps the record in
// the user's folder, which the child points at a folder below the read-only
// one first (so that it cannot be made), then at a writable one.
TEST_F(ReadOnlyProgramFolderTest, AnInstalledCopyWithoutARecordThereKeepsItInTheUsersFolder)
{
    if (std::getenv(kChildVar)) {
        const std::string unwritable = ExeDir() + "/config";
        const std::string writable = PathIn("config");
        std::string b = WriteIdFile("b.txt", "Ota OTA00001\n");
        std::string c = WriteIdFile("c.txt", "Ueno UEN00001\n");
        CNukitoDlg dlg;
        td::MessageBoxInfo report, noReport;
        std::vector<std::string> rows;
        std::string fileField;
        RunDialog(dlg, [&] {
            ::setenv("XDG_CONFIG_HOME", unwritable.c_str(), 1);
            report = ChooseFileExpectingReport(b);
            rows = td::ListRows(IDC_ID_LIST);
            fileField = td::ControlText(IDC_FILE_NAME);
            ::setenv("XDG_CONFIG_HOME", writable.c_str(), 1);
            noReport = ChooseFileExpectingReport(c);
            td::PressKey(td::Key::Escape);
        });
        // A failure there gets the report, with the path built there.
        EXPECT_EQ(report.text, unwritable + "/nukito/Nukito.fnm へのｱｸｾｽは拒否されました。");
        EXPECT_EQ(report.caption, ExeName());
        EXPECT_EQ(report.icon, td::Icon::Stop);
        EXPECT_EQ(report.owner, &dlg);
        EXPECT_EQ(rows, std::vector<std::string>{ "Ota OTA00001" });
        EXPECT_EQ(fileField, b);
        EXPECT_FALSE(noReport.open) << noReport.text;
        EXPECT_EQ(ReadBytes(writable + "/nukito/Nukito.fnm"), c);
        EXPECT_EQ(ReadBytes(RecordPath()), std::nullopt);

        CNukitoDlg next;
        RunDialog(next, [&] {
            rows = td::ListRows(IDC_ID_LIST);
            fileField = td::ControlText(IDC_FILE_NAME);
            td::PressKey(td::Key::Escape);
        });
        EXPECT_EQ(rows, std::vector<std::string>{ "Ueno UEN00001" });
        EXPECT_EQ(fileField, c);
        ::unsetenv("XDG_CONFIG_HOME");
        return;
    }
    const InstalledMark installed(ExeDir());
    RunInReadOnlyProgramFolder();
    EXPECT_EQ(ReadBytes(RecordPath()), std::nullopt);
}

}  // namespace
