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
        m_dir = fs::temp_directory_path() / ("layer-chooser-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const char* name : {"roster", "ids.txt"})
            std::ofstream(m_dir / name) << "x\n";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The chooser as the program sets it up, opened over a dialog.
    INT_PTR Choose(const std::function<void()>& script, CString* path = nullptr)
    {
        CDialog dlg(IDD_TEST);
        INT_PTR result = -5;
        const CString filter(Utf8ToCp932("IDﾌｧｲﾙ(*.*) | *.*|"));
        td::WhileModal([&] { dlg.DoModal(); }, [&] {
            CFileDialog chooser(TRUE, "*", "*.*", OFN_HIDEREADONLY, filter);
            EXPECT_TRUE(td::WhileModal([&] { result = chooser.DoModal(); }, [&] {
                m_ownerEnabledDuring = td::IsWindowEnabled(dlg);
                m_owner = td::ActiveFileChooser().owner;
                script();
            }));
            m_ownerEnabledAfter = td::IsWindowEnabled(dlg);
            m_dialog = &dlg;
            if (path)
                *path = chooser.GetPathName();
            td::PressKey(td::Key::Escape);
        });
        return result;
    }

    fs::path m_dir;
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
        td::AcceptFileChooser(m_dir.string() + "/");
        names = td::FileChooserListedNames();
        td::CancelFileChooser();
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(info.open);
    EXPECT_TRUE(info.acceptOpen);
    EXPECT_FALSE(info.fileMustExist);
    EXPECT_EQ(std::vector<std::string>{"IDﾌｧｲﾙ(*.*) "}, info.nameFilters);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"ids.txt", "roster"}), names);
    // With no parent given, the open dialog owns the chooser and is
    // disabled while it is open.
    EXPECT_EQ(m_dialog, m_owner);
    EXPECT_FALSE(m_ownerEnabledDuring);
    EXPECT_TRUE(m_ownerEnabledAfter);
}

TEST_F(FileDialogTest, AcceptsAnyTypedNameThatFitsThePathBuffer)
{
    struct Case {
        std::string name;    // relative to the test directory
        INT_PTR result;
        std::string path;    // CP932, relative to the test directory
    };
    const std::string dir = m_dir.string() + "/";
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
        const INT_PTR result = Choose([&] { td::AcceptFileChooser(dir + c.name); }, &path);
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.result == IDOK ? Utf8ToCp932(dir) + c.path : std::string(), path.Bytes()) << c.name;
    }
    CString path;
    EXPECT_EQ(IDCANCEL, Choose([] { td::CancelFileChooser(); }, &path));
    EXPECT_TRUE(path.IsEmpty());
    // A pattern in the name field filters; it names no file.
    bool stillOpen = false;
    EXPECT_EQ(IDCANCEL, Choose([&] {
        td::AcceptFileChooser("*.*");
        stillOpen = td::ActiveFileChooser().open;
        td::CancelFileChooser();
    }));
    EXPECT_TRUE(stillOpen);
}

}  // namespace
