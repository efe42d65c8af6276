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
            CFileDialog chooser(TRUE, "*", "*.*", OFN_HIDEREADONLY, filter, &dlg);
            td::WhileModal([&] { result = chooser.DoModal(); }, script);
            if (path)
                *path = chooser.GetPathName();
            td::PressKey(td::Key::Escape);
        });
        return result;
    }

    fs::path m_dir;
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
    EXPECT_TRUE(info.acceptOpen);
    EXPECT_FALSE(info.fileMustExist);
    EXPECT_EQ(std::vector<std::string>{"IDﾌｧｲﾙ(*.*) "}, info.nameFilters);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"ids.txt", "roster"}), names);
}

}  // namespace
