// A file dropped from a file manager onto the main dialog is a change of
// file, the same steps as after the chooser; any other drop is refused and
// changes nothing.

#include "DialogFixture.h"

#include "platform/base/Cp932.h"
#include "res/ResourceIds.h"

#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

class DropFileTest : public DialogTest {
protected:
    // The dialog starts on file A with row 3 (" Taro  KQR70315") selected.
    void StartOnA()
    {
        m_a = WriteIdFile("a.txt", kIdFirstFile);
        WriteBytes(RecordPath(), Utf8ToCp932(m_a) + "\r\nleftover");
    }
    // What the dialog shows after `urls` were dropped over control `overId`
    // (0: the dialog's own area), with row 3 clicked first; `beforeDrop`
    // runs once the dialog is up.
    struct AfterDrop {
        bool accepted = false;
        std::vector<std::string> rows;
        std::string idField, fileField;
        int selected = -2;
    };
    AfterDrop Drop(const std::vector<std::string>& urls, int overId, const std::function<void()>& beforeDrop = {})
    {
        CNukitoDlg dlg;
        AfterDrop after;
        RunDialog(dlg, [&] {
            td::ClickListRow(IDC_ID_LIST, 3);
            if (beforeDrop)
                beforeDrop();
            after.accepted = td::DropUrls(urls, overId);
            td::ProcessEvents();
            after.rows = td::ListRows(IDC_ID_LIST);
            after.idField = td::ControlText(IDC_ID_EDIT);
            after.fileField = td::ControlText(IDC_FILE_NAME);
            after.selected = td::ListSelectedRow(IDC_ID_LIST);
            td::PressKey(td::Key::Escape);
        });
        return after;
    }
    std::string m_a;
};

struct AcceptedCase {
    const char* name;
    const char* file;  // in the test's directory
    const char* content;
    int overId;        // 0: the dialog's own area
    std::vector<std::string> rows;
};

const AcceptedCase kAccepted[] = {
    { "IdFirstFile", "名簿 b.txt", "OTA00001 Ota\nITO00002 Ito\n", 0, { " Ito  ITO00002", " Ota  OTA00001" } },
    // Over the ID field the drop is still the dialog's, not text for the field.
    { "OverTheIdField", "b.txt", "Ueno UEN00001\n", IDC_ID_EDIT, { "Ueno UEN00001" } },
    { "OverTheList", "b.txt", "Ueno UEN00001\n", IDC_ID_LIST, { "Ueno UEN00001" } },
    { "EmptyFile", "empty.txt", "", 0, {} },
    // The same file again is read again from disk.
    { "SameFileChanged", "a.txt", "Ueno UEN00001\n", 0, { "Ueno UEN00001" } },
};

class AcceptedDropTest : public DropFileTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedDropTest, IsAChangeOfFile)
{
    const AcceptedCase& c = GetParam();
    StartOnA();
    const std::string dropped = PathIn(c.file);

    const AfterDrop after = Drop({FileUrl(dropped)}, c.overId, [&] { WriteIdFile(c.file, c.content); });

    EXPECT_TRUE(after.accepted);
    EXPECT_EQ(after.rows, c.rows);
    EXPECT_EQ(after.idField, "KQR70315");
    EXPECT_EQ(after.fileField, dropped);
    EXPECT_EQ(after.selected, -1);
    EXPECT_EQ(ReadBytes(RecordPath()), Utf8ToCp932(dropped));
}

INSTANTIATE_TEST_SUITE_P(Drops, AcceptedDropTest, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::vector<std::string> names;  // in the test's directory, or whole addresses
    int overId;
};

const RefusedCase kRefused[] = {
    { "TwoFiles", { "b.txt", "c.txt" }, 0 },
    { "TwoFilesOverTheIdField", { "b.txt", "c.txt" }, IDC_ID_EDIT },
    { "Folder", { "folder" }, 0 },
    { "RemoteFile", { "https://example.org/ids.txt" }, 0 },
    { "RemoteFileOverTheIdField", { "sftp://host/ids.txt" }, IDC_ID_EDIT },
};

class RefusedDropTest : public DropFileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDropTest, ChangesNothing)
{
    const RefusedCase& c = GetParam();
    StartOnA();
    WriteIdFile("b.txt", "Ueno UEN00001\n");
    WriteIdFile("c.txt", "Ota OTA00001\n");
    std::filesystem::create_directory(PathIn("folder"));
    const std::string recordBefore = *ReadBytes(RecordPath());
    std::vector<std::string> urls;
    for (const std::string& name : c.names)
        urls.push_back(name.find("://") != std::string::npos ? name : FileUrl(PathIn(name)));

    const AfterDrop after = Drop(urls, c.overId);

    EXPECT_FALSE(after.accepted);
    EXPECT_EQ(after.rows, IdFirstRows());
    EXPECT_EQ(after.idField, "KQR70315");
    EXPECT_EQ(after.fileField, m_a);
    EXPECT_EQ(after.selected, 3);
    EXPECT_EQ(ReadBytes(RecordPath()), recordBefore);
}

INSTANTIATE_TEST_SUITE_P(Drops, RefusedDropTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// A dropped file that fails to read gets the chooser's report, and the
// dialog keeps the previous file, as after the chooser.
TEST_F(DropFileTest, ReadErrorKeepsThePreviousFile)
{
    StartOnA();
    const std::string recordBefore = *ReadBytes(RecordPath());

    CNukitoDlg dlg;
    td::MessageBoxInfo report;
    std::vector<std::string> rows;
    std::string fileField;
    RunDialog(dlg, [&] {
        report = ExpectMessageBox([] {
            td::DropUrls({"file:///proc/self/mem"});
            td::ProcessEvents();
        });
        rows = td::ListRows(IDC_ID_LIST);
        fileField = td::ControlText(IDC_FILE_NAME);
        td::PressKey(td::Key::Escape);
    });

    EXPECT_TRUE(report.open);
    EXPECT_EQ(report.text, GenericReport("/proc/self/mem"));
    EXPECT_EQ(report.icon, td::Icon::Stop);
    EXPECT_EQ(report.owner, &dlg);
    EXPECT_EQ(rows, IdFirstRows());
    EXPECT_EQ(fileField, m_a);
    EXPECT_EQ(dlg.m_strFile.Bytes(), m_a);
    EXPECT_EQ(ReadBytes(RecordPath()), recordBefore);
}

}  // namespace
