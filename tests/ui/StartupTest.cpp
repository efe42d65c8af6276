/*
 * Runs the main dialog through its start-up and checks the list, fields, focus, position and error
 * report it ends up with. Where a test needs an ID file or a record, it writes them before
 * RunDialog, because OnInitDialog reads both. The lambda given to RunDialog copies what the window
 * shows into locals and then presses a key that closes the dialog. Most expectations therefore
 * compare saved values after the window has gone, while m_strFile can still be read from the
 * dialog object itself.
 */
#include "DialogFixture.h"

#include "res/ResourceIds.h"

#include <filesystem>

namespace {

enum class Record { None, NamesFile, NamesMissingFile };

struct StartCase {
    const char* name;
    Record record;
    // Null writes no file at all, while "" writes an empty one. The dialog treats these
    // differently: an empty file still opens, so its path is shown.
    const char* file;  // the ID file's text, UTF-8
    // Expected rows in display order, which is the order of the sorted list and not that of the
    // file.
    std::vector<std::string> rows;
    bool fileFieldShowsPath;
};

const StartCase kStartCases[] = {
    { "NoRecord", Record::None, nullptr, {}, false },
    // The path stays in m_strFile, but the field stays blank.
    { "RememberedFileGone", Record::NamesMissingFile, nullptr, {}, false },
    { "FirstLineBlank", Record::NamesFile, "\nABC12345 after the blank\n", {}, true },
    { "EmptyFile", Record::NamesFile, "", {}, true },
    { "IdFirstFile", Record::NamesFile, kIdFirstFile, IdFirstRows(), true },
    // Only the first line decides: later lines that begin with an ID stay.
    { "IdNotFirst", Record::NamesFile, "Taro KQR70315\nABC12345 Hanako\n", { "ABC12345 Hanako", "Taro KQR70315" }, true },
};

class StartupTest : public DialogTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartupTest, LoadsTheRememberedFileIntoTheSortedList)
{
    // NamesMissingFile comes about from two fields together: file is null, so nothing is written,
    // yet the record still names the path.
    const StartCase& c = GetParam();
    std::string path = PathIn("ids.txt");
    if (c.file)
        WriteIdFile("ids.txt", c.file);
    if (c.record != Record::None)
        WriteRecord(path);

    CNukitoDlg dlg;
    std::vector<std::string> rows;
    std::string idField, fileField, caption;
    int focus = 0;
    RunDialog(dlg, [&] {
        caption = td::TopWindowCaption();
        rows = td::ListRows(IDC_ID_LIST);
        idField = td::ControlText(IDC_ID_EDIT);
        fileField = td::ControlText(IDC_FILE_NAME);
        focus = td::FocusedControlId();
        td::PressKey(td::Key::Escape);
    });

    EXPECT_EQ(caption, "Nukito-行からIDのみをクリップボードへ転送します");
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(idField, "");
    // The field is filled by the UpdateData(FALSE) that OnInitDialog runs only when ReadIdLines
    // returns true, so a missing file leaves it blank and an empty file does not.
    EXPECT_EQ(fileField, c.fileFieldShowsPath ? path : "");
    // OnInitDialog returns TRUE, which leaves the initial focus to the framework; it goes to the
    // first tab stop, the IDOK button.
    EXPECT_EQ(focus, IDOK);
    EXPECT_EQ(dlg.m_strFile.Bytes(), c.record == Record::None ? "" : path);
    // Start-up reads the record and never writes it.
    EXPECT_EQ(RecordAsUtf8(), c.record == Record::None ? std::nullopt : std::optional<std::string>(path));
}

INSTANTIATE_TEST_SUITE_P(Files, StartupTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

using StartupFromRecordTest = DialogTest;

TEST_F(StartupFromRecordTest, ReadsOnlyTheRecordsFirstLine)
{
    std::string path = WriteIdFile("ids.txt", "Abe ABC12345\n");
    // The CR before the first line feed must be dropped as well: if it stayed in the path, the
    // comparison with the file field would fail.
    WriteBytes(RecordPath(), path + "\r\n" + PathIn("other.txt") + "\n");

    CNukitoDlg dlg;
    std::vector<std::string> rows;
    std::string fileField;
    RunDialog(dlg, [&] {
        rows = td::ListRows(IDC_ID_LIST);
        fileField = td::ControlText(IDC_FILE_NAME);
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ(rows, std::vector<std::string>{ "Abe ABC12345" });
    EXPECT_EQ(fileField, path);
}

TEST_F(StartupFromRecordTest, FindsTheRecordBesideTheExecutableNotInTheWorkingDirectory)
{
    std::string path = WriteIdFile("ids.txt", "Abe ABC12345\n");
    WriteRecord(path);
    // A decoy record in the directory that is about to become the working directory. If the dialog
    // took this one, the field could not show the path of ids.txt.
    WriteBytes(PathIn("Nukito.fnm"), PathIn("elsewhere.txt"));
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);

    CNukitoDlg dlg;
    std::string fileField;
    RunDialog(dlg, [&] {
        fileField = td::ControlText(IDC_FILE_NAME);
        td::PressKey(td::Key::Escape);
    });
    // The working directory belongs to the whole process, so it is put back before the expectation
    // and later tests start from the usual one.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(fileField, path);
}

TEST_F(StartupFromRecordTest, OpensCentredInTheWorkArea)
{
    CNukitoDlg dlg;
    td::Rect window, screen;
    RunDialog(dlg, [&] {
        window = td::TopWindowGeometry();
        screen = td::ScreenWorkArea();
        td::PressKey(td::Key::Escape);
    });
    // Centred up to the frame the window system may add around the client area.
    EXPECT_NEAR(window.x + window.width / 2, screen.x + screen.width / 2, 10);
    EXPECT_NEAR(window.y + window.height / 2, screen.y + screen.height / 2, 30);
}

struct ReadErrorCase {
    const char* name;
    // Selects which of the two start-up reads fails: LoadRememberedFile when true, ReadIdLines
    // when false.
    bool recordIsTheFaultyFile;  // else the record names the faulty file
};

class StartupReadErrorTest : public DialogTest, public ::testing::WithParamInterface<ReadErrorCase> {};

// /proc/self/mem opens as a file, and its first read fails.
TEST_P(StartupReadErrorTest, IsReportedAndLeavesTheListAndFieldsEmpty)
{
    std::string faulty = "/proc/self/mem";
    if (GetParam().recordIsTheFaultyFile) {
        std::filesystem::create_symlink(faulty, RecordPath());
        // The report must name the record's own path, not the target of the link.
        faulty = RecordPath();
    } else {
        WriteRecord(faulty);
    }

    CNukitoDlg dlg;
    td::MessageBoxInfo report;
    std::vector<std::string> rows;
    std::string idField, fileField;
    td::Rect window, screen;
    // The read error leaves OnInitDialog before RefreshList and UpdateData, so the controls are
    // still empty when the lambda looks at them after the report.
    INT_PTR result = RunDialogAfterReport(dlg, report, [&] {
        rows = td::ListRows(IDC_ID_LIST);
        idField = td::ControlText(IDC_ID_EDIT);
        fileField = td::ControlText(IDC_FILE_NAME);
        window = td::TopWindowGeometry();
        screen = td::ScreenWorkArea();
        // The dialog runs on as usual.
        td::PressKey(td::Key::Enter);
    });

    EXPECT_EQ(report.text, GenericReport(faulty));
    EXPECT_EQ(report.caption, ExeName());
    EXPECT_EQ(report.icon, td::Icon::Stop);
    EXPECT_EQ(report.owner, &dlg);
    EXPECT_EQ(rows, std::vector<std::string>{});
    EXPECT_EQ(idField, "");
    EXPECT_EQ(fileField, "");
    // Left where the template puts it, not centred.
    EXPECT_LT(window.x - screen.x, 20);
    EXPECT_LT(window.y - screen.y, 40);
    // Enter activates the default button, so IDOK shows that the dialog still took input after the
    // error; Escape would have ended it with IDCANCEL.
    EXPECT_EQ(result, IDOK);
}

const ReadErrorCase kReadErrorCases[] = {
    { "InTheIdFile", false },
    { "InTheRecord", true },
};

INSTANTIATE_TEST_SUITE_P(Files, StartupReadErrorTest, ::testing::ValuesIn(kReadErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
