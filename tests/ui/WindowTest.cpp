#include "DialogFixture.h"

#include "res/ResourceIds.h"
#include "res/Resources.h"

#include <algorithm>

namespace {

using WindowTest = DialogTest;

struct HelpCase {
    const char* name;
    int modifiers;
    bool shows;
};

const HelpCase kHelpCases[] = {
    { "F1", td::NoModifier, true },
    { "ShiftF1", td::Shift, false },
    { "CtrlF1", td::Ctrl, false },
    { "AltF1", td::Alt, false },
};

class HelpTest : public DialogTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTest, F1AloneReportsThatHelpCannotStart)
{
    CNukitoDlg dlg;
    td::MessageBoxInfo box;
    bool opened = false;
    RunDialog(dlg, [&] {
        // With a modifier held no box opens, the second lambda does not run, and the result is
        // false.
        opened = td::WhileModal([] { td::PressKey(td::Key::F1, GetParam().modifiers); }, [&] {
            box = td::ActiveMessageBox();
            td::PressMessageBoxOk();
        });
        td::PressKey(td::Key::Escape);
    });
    ASSERT_EQ(opened, GetParam().shows);
    // Without a box there is nothing in the saved info to check.
    if (!opened)
        return;
    EXPECT_EQ(box.text, "ﾍﾙﾌﾟの起動に失敗しました。");
    EXPECT_EQ(box.caption, ExeName());
    EXPECT_EQ(box.icon, td::Icon::Exclamation);
}

INSTANTIATE_TEST_SUITE_P(Keys, HelpTest, ::testing::ValuesIn(kHelpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, WindowMenuEndsWithTheAboutEntry)
{
    CNukitoDlg dlg;
    std::vector<td::MenuItem> items;
    bool open = false;
    RunDialog(dlg, [&] {
        td::RightClickEmptyArea();
        open = td::WindowMenuOpen();
        items = td::WindowMenuItems();
        td::ChooseWindowMenuItem(SC_CLOSE);
    });
    ASSERT_TRUE(open);
    // Guards the size() - 2 index below, which would wrap round for a shorter list.
    ASSERT_GE(items.size(), 2u);
    auto hasId = [&](UINT id) { return std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.id == id; }); };
    EXPECT_TRUE(hasId(SC_MINIMIZE));
    EXPECT_TRUE(hasId(SC_CLOSE));
    // The separator and the entry are appended last by OnInitDialog, in that order, so they are
    // the final two items.
    const td::MenuItem& separator = items[items.size() - 2];
    const td::MenuItem& about = items.back();
    EXPECT_TRUE(separator.separator);
    EXPECT_FALSE(about.separator);
    EXPECT_EQ(about.id, UINT(IDM_ABOUTBOX));
    EXPECT_EQ(about.text, "ﾊﾞｰｼﾞｮﾝ情報(NKTO) (&A)...");
}

struct AboutCase {
    const char* name;
    std::function<void()> open;
    std::function<void()> close;
};

// The menu has to be open before an item can be chosen from it.
void ChooseAboutFromWindowMenu()
{
    td::RightClickEmptyArea();
    td::ChooseWindowMenuItem(IDM_ABOUTBOX);
}

const AboutCase kAboutCases[] = {
    { "ButtonThenOk", [] { td::Click(IDC_EXPLAIN); }, [] { td::Click(IDOK); } },
    { "ButtonThenEscape", [] { td::Click(IDC_EXPLAIN); }, [] { td::PressKey(td::Key::Escape); } },
    { "ButtonThenCloseBox", [] { td::Click(IDC_EXPLAIN); }, [] { td::CloseByCloseBox(); } },
    { "WindowMenuThenOk", ChooseAboutFromWindowMenu, [] { td::PressKey(td::Key::Enter); } },
};

class AboutTest : public DialogTest, public ::testing::WithParamInterface<AboutCase> {};

TEST_P(AboutTest, OpensOverTheDialogAndReturnsToItUnchanged)
{
    std::string path = WriteIdFile("ids.txt", kIdFirstFile);
    WriteRecord(path);
    CNukitoDlg dlg;
    bool opened = false;
    UINT templateId = 0;
    std::string caption;
    // Starts as true so that the final check for false passes only if the lambda ran and found the
    // dialog disabled.
    bool dialogEnabledDuring = true;
    RunDialog(dlg, [&] {
        // Selecting a row fills the ID field, which gives the dialog a selection and a text that
        // the about box could disturb.
        td::ClickListRow(IDC_ID_LIST, 4);
        opened = td::WhileModal(GetParam().open, [&] {
            templateId = td::TopDialogTemplateId();
            caption = td::TopWindowCaption();
            dialogEnabledDuring = td::IsWindowEnabled(dlg);
            GetParam().close();
        });
        // Checked here, between the closing of the about box and the Escape, because the main
        // dialog must still be on screen.
        EXPECT_EQ(td::TopDialogTemplateId(), UINT(IDD_NUKITO_DIALOG));
        EXPECT_TRUE(td::IsWindowEnabled(dlg));
        EXPECT_EQ(td::ListRows(IDC_ID_LIST), IdFirstRows());
        EXPECT_EQ(td::ListSelectedRow(IDC_ID_LIST), 4);
        EXPECT_EQ(td::ControlText(IDC_ID_EDIT), "XYZ98765");
        EXPECT_EQ(td::ControlText(IDC_FILE_NAME), path);
        td::PressKey(td::Key::Escape);
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(templateId, UINT(IDD_ABOUTBOX));
    EXPECT_EQ(caption, "Nukitoの説明とﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_FALSE(dialogEnabledDuring);
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutTest, ::testing::ValuesIn(kAboutCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CommandCase {
    UINT id;
    // True where id & 0xFFF0 equals IDM_ABOUTBOX. 0x001F is masked to 0x0010 and matches; 0x000F
    // becomes 0, and 0x0110 keeps its higher bit, so both go to the base class.
    bool opensAbout;
};

// Only the upper twelve bits name the command.
const CommandCase kCommandCases[] = {
    { 0x0010, true }, { 0x0011, true }, { 0x001F, true },
    { 0x0000, false }, { 0x000F, false }, { 0x0020, false }, { 0x0110, false }, { SC_MOVE, false },
};

class SysCommandTest : public DialogTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(SysCommandTest, OpensTheAboutBoxForItsCommandOnly)
{
    CNukitoDlg dlg;
    bool opened = false;
    UINT templateId = 0;
    RunDialog(dlg, [&] {
        opened = td::WhileModal([&] { dlg.SendMessage(WM_SYSCOMMAND, GetParam().id, 0); }, [&] {
            templateId = td::TopDialogTemplateId();
            td::PressKey(td::Key::Escape);
        });
        // Not Esc: the move that SC_MOVE starts takes that key.
        td::CloseByCloseBox();
    });
    EXPECT_EQ(opened, GetParam().opensAbout);
    EXPECT_EQ(templateId, opened ? UINT(IDD_ABOUTBOX) : 0u);
}

// The ID appears in decimal, so 0x0010 gives Command16. The IDs in the table must differ, since
// test names have to be unique.
INSTANTIATE_TEST_SUITE_P(Ids, SysCommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return "Command" + std::to_string(info.param.id); });

TEST_F(WindowTest, OtherWindowMenuCommandsGetTheBaseHandling)
{
    CNukitoDlg dlg;
    bool minimised = false;
    INT_PTR result = RunDialog(dlg, [&] {
        td::RightClickEmptyArea();
        td::ChooseWindowMenuItem(SC_MINIMIZE);
        minimised = td::IsWindowMinimized(dlg);
        // The window is restored first so that there is an empty area to right-click again.
        dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        td::RightClickEmptyArea();
        td::ChooseWindowMenuItem(SC_CLOSE);
    });
    EXPECT_TRUE(minimised);
    // Closing from the window menu ends the dialog as a cancel.
    EXPECT_EQ(result, IDCANCEL);
}

// The 16 colours of PixelImage, as 0xAARRGGBB.
std::uint32_t PaletteColour(char c)
{
    static const std::uint32_t kPalette[16] = {
        0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
        0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
    };
    // The character is an upper-case hex digit: 'C' gives 12, the entry 0xFF0000FF. Nothing checks
    // the range, so callers must filter out other characters, as Mismatches does with '.'.
    return kPalette[c <= '9' ? c - '0' : c - 'A' + 10];
}

// Counts the pixels of `image` at (x0, y0) that differ from the opaque
// pixels of the picture.
int Mismatches(const td::Image& image, int x0, int y0, const PixelImage& picture)
{
    int bad = 0;
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            char c = picture.rows[static_cast<size_t>(y)][x];
            // A dot marks a transparent pixel, where whatever lies behind the picture may show.
            if (c == '.')
                continue;
            // The bounds are tested before At is called, and a picture pixel beyond the right or
            // bottom edge counts as a mismatch.
            if (x0 + x >= image.width || y0 + y >= image.height || image.At(x0 + x, y0 + y) != PaletteColour(c))
                bad++;
        }
    return bad;
}

TEST_F(WindowTest, WindowCarriesTheApplicationIconInBothSizes)
{
    CNukitoDlg dlg;
    td::Image big, small;
    RunDialog(dlg, [&] {
        big = td::WindowIcon(dlg, true);
        small = td::WindowIcon(dlg, false);
        td::PressKey(td::Key::Escape);
    });
    const IconResource& icon = kIcons[0];
    // The sizes are asserted first, so that a wrongly sized icon is reported as such and not as a
    // count of bad pixels.
    ASSERT_EQ(big.width, 32);
    ASSERT_EQ(small.width, 16);
    EXPECT_EQ(Mismatches(big, 0, 0, icon.big), 0);
    EXPECT_EQ(Mismatches(small, 0, 0, icon.small), 0);
}

TEST_F(WindowTest, MinimisedDialogPaintsAndDragsTheApplicationIcon)
{
    CNukitoDlg dlg;
    td::Image picture;
    LRESULT dragIcon = 0;
    int cx = 0, cy = 0;
    RunDialog(dlg, [&] {
        dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_TRUE(td::IsWindowMinimized(dlg));
        // Grabbed while the dialog is still minimised, since OnPaint draws the icon itself only
        // then.
        picture = td::GrabWindow(dlg);
        dragIcon = dlg.SendMessage(WM_QUERYDRAGICON);
        td::PressKey(td::Key::Escape);
    });
    EXPECT_NE(dragIcon, 0);
    // OnQueryDragIcon returns the handle loaded in the constructor; this expects a second load of
    // the same resource to give an equal handle.
    EXPECT_EQ(dragIcon, (LRESULT)AfxGetApp()->LoadIcon(IDR_MAINFRAME));
    cx = GetSystemMetrics(SM_CXICON);
    cy = GetSystemMetrics(SM_CYICON);
    ASSERT_EQ(cx, 32);
    ASSERT_GT(picture.width, cx);
    // The same formula as in OnPaint, so that both round alike. With a width of 101 and a 32 pixel
    // icon, x is 70 / 2 = 35, which leaves 35 pixels on the left and 34 on the right.
    int x = (picture.width - cx + 1) / 2;
    int y = (picture.height - cy + 1) / 2;
    EXPECT_EQ(Mismatches(picture, x, y, kIcons[0].big), 0);
}

}  // namespace
