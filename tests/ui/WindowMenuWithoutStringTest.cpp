// Built with the program's resources except its string table, which the
// tests here empty or leave without entry 101.

#include "DialogFixture.h"

#include "res/ResourceIds.h"
#include "res/Resources.h"

#include <algorithm>

namespace {

const StringResource kEmptyAboutString[] = { { IDS_ABOUTBOX, "" } };

// One shared, changeable set: a test swaps its strings, and AfxGetResourceSet hands out the same
// object, so the next lookup sees the change.
ResourceSet& Resources()
{
    static ResourceSet resources = { kDialogs, {}, kIcons, kBitmaps };
    return resources;
}

struct StringCase {
    const char* name;
    // A span owns nothing; the entries it refers to must outlive the dialog, which the
    // namespace-level array does.
    std::span<const StringResource> strings;
};

const StringCase kStringCases[] = {
    { "Missing", {} },
    { "Empty", kEmptyAboutString },
};

class WindowMenuWithoutStringTest : public DialogTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(WindowMenuWithoutStringTest, GetsNeitherSeparatorNorEntry)
{
    // Must come before RunDialog, because OnInitDialog loads the string and decides there whether
    // to extend the menu.
    Resources().strings = GetParam().strings;
    CNukitoDlg dlg;
    std::vector<td::MenuItem> items;
    RunDialog(dlg, [&] {
        td::RightClickEmptyArea();
        items = td::WindowMenuItems();
        td::ChooseWindowMenuItem(SC_CLOSE);
    });
    // Calling back() on an empty vector is undefined, so the test stops here if there are no
    // items.
    ASSERT_FALSE(items.empty()) << "the window menu did not open";
    EXPECT_FALSE(items.back().separator);
    EXPECT_TRUE(std::none_of(items.begin(), items.end(), [](const auto& i) { return i.id == IDM_ABOUTBOX; }));
}

INSTANTIATE_TEST_SUITE_P(Strings, WindowMenuWithoutStringTest, ::testing::ValuesIn(kStringCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

const ResourceSet& AfxGetResourceSet()
{
    return Resources();
}
