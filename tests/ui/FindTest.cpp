#include "DialogFixture.h"

#include "res/ResourceIds.h"

#include <map>

namespace {

using FindTest = DialogTest;

// Shown sorted, the ID moved to the end:
// 0 " 佐藤　花子  XYZ00002", 1 " 田中　ソフト  GHI00004" (ソ ends in a
// backslash byte), 2 " 鈴木　一郎  DEF00003", 3 " 鈴木　太郎  ABC00001".
const char kRoster[] =
    "ABC00001 鈴木　太郎\r\n"
    "XYZ00002 佐藤　花子\r\n"
    "DEF00003 鈴木　一郎\r\n"
    "GHI00004 田中　ソフト\r\n";

const char kFindCaption[] = "検索";

void OpenFindBox()
{
    td::PressLetter('f', td::Ctrl);
    td::RunEventsFor(50);
}

// The text typed into the find box as the input method commits it (the
// driver commits every non-ASCII character so), then 次を検索 by Enter.
void FindByEnter(const std::string& text)
{
    td::TypeText(IDC_FIND_WHAT, text);
    td::PressKey(td::Key::Enter);
}

struct Step {
    const char* action;
    std::function<void()> act;
    int row;         // selected row afterwards
    const char* id;  // the ID field afterwards
};

TEST_F(FindTest, FindBoxAndF3SelectTheLinesHoldingTheTextAsAClickWould)
{
    WriteRecord(WriteIdFile("roster.txt", kRoster));
    CNukitoDlg dlg;
    const INT_PTR result = RunDialog(dlg, [&] {
        OpenFindBox();
        ASSERT_EQ(td::ActiveOwnedWindowCaption(), kFindCaption) << "Ctrl+F opened no find box";
        EXPECT_FALSE(td::ControlEnabled(IDOK)) << "次を検索 without a text";
        const std::vector<Step> steps = {
            { "鈴木 and Enter", [] { FindByEnter("鈴木"); }, 2, "DEF00003" },
            { "次を検索 again", [] { td::Click(IDOK); }, 3, "ABC00001" },
            { "F3 from the box wraps to the first hit", [] { td::PressKey(td::Key::F3); }, 2, "DEF00003" },
            { "Shift+F3 wraps up", [] { td::PressKey(td::Key::F3, td::Shift); }, 3, "ABC00001" },
            { "up in the box", [] { td::Click(IDC_FIND_UP); td::Click(IDOK); }, 2, "DEF00003" },
        };
        for (const Step& s : steps) {
            s.act();
            EXPECT_EQ(td::ListSelectedRow(IDC_ID_LIST), s.row) << s.action;
            EXPECT_EQ(td::ControlText(IDC_ID_EDIT), s.id) << s.action;
        }
        td::PressKey(td::Key::Escape);
        td::RunEventsFor(50);
        EXPECT_FALSE(td::OwnedWindowOpen(kFindCaption)) << "Esc left the find box open";

        // In the dialog: F3 goes on down, and the copy button copies the ID found.
        td::FocusControl(IDC_ID_LIST);
        td::PressKey(td::Key::F3);
        EXPECT_EQ(td::ListSelectedRow(IDC_ID_LIST), 3);
        td::Click(IDC_COPY_ID);
        EXPECT_EQ(td::ClipboardText(), "ABC00001");
        // Enter in the list still ends the program.
        td::FocusControl(IDC_ID_LIST);
        td::PressKey(td::Key::Enter);
    });
    EXPECT_EQ(result, IDOK);
}

TEST_F(FindTest, ATextNoLineHoldsIsToldOverTheFindBoxAndLeavesTheSelection)
{
    struct Case {
        const char* text;
        bool matchCase;
    };
    // ソ's trail byte is the backslash; the case option keeps "abc" off
    // ABC00001; the ID is at the line's end, after the name.
    const Case cases[] = { { "\\", false }, { "abc", true }, { "ABC00001 鈴木", false } };
    WriteRecord(WriteIdFile("roster.txt", kRoster));
    CNukitoDlg dlg;
    const INT_PTR result = RunDialog(dlg, [&] {
        td::ClickListRow(IDC_ID_LIST, 1);
        bool matchCase = false;
        for (const Case& c : cases) {
            // The box opens with the last text selected, so that typing replaces it.
            OpenFindBox();
            ASSERT_EQ(td::ActiveOwnedWindowCaption(), kFindCaption);
            if (matchCase != c.matchCase)
                td::Click(IDC_FIND_MATCH_CASE);
            matchCase = c.matchCase;
            const td::MessageBoxInfo box = ExpectMessageBox([&] { FindByEnter(c.text); });
            EXPECT_EQ(box.text, "\"" + std::string(c.text) + "\" が見つかりません。");
            EXPECT_EQ(box.caption, ExeName());
            EXPECT_EQ(box.icon, td::Icon::Information);
            EXPECT_NE(dynamic_cast<const CFindReplaceDialog*>(box.owner), nullptr) << c.text << ": not over the find box";
            EXPECT_EQ(td::ListSelectedRow(IDC_ID_LIST), 1) << c.text;
            EXPECT_EQ(td::ControlText(IDC_ID_EDIT), "GHI00004") << c.text;
            td::PressKey(td::Key::Escape);
            td::RunEventsFor(50);
            EXPECT_FALSE(td::OwnedWindowOpen(kFindCaption)) << "Esc left the find box open";
        }
        // Without the case option "abc" is ABC00001's.
        OpenFindBox();
        if (matchCase)
            td::Click(IDC_FIND_MATCH_CASE);
        FindByEnter("abc");
        EXPECT_EQ(td::ControlText(IDC_ID_EDIT), "ABC00001");
        // Esc in the dialog itself still closes it, and its find box with it.
        td::FocusControl(IDC_ID_LIST);
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(FindTest, ALineFoundFarDownIsScrolledIntoView)
{
    std::string roster;
    for (int i = 0; i < 300; ++i)
        roster += "ABC" + std::to_string(10000 + i) + " member " + std::to_string(100 + i) + (i == 250 ? " 鈴木" : "") + "\n";
    WriteRecord(WriteIdFile("roster.txt", roster));
    CNukitoDlg dlg;
    RunDialog(dlg, [&] {
        ASSERT_FALSE(td::ListRowWhollyShown(IDC_ID_LIST, 250));
        OpenFindBox();
        FindByEnter("鈴木");
        EXPECT_EQ(td::ListSelectedRow(IDC_ID_LIST), 250);
        EXPECT_EQ(td::ControlText(IDC_ID_EDIT), "ABC10250");
        EXPECT_TRUE(td::ListRowWhollyShown(IDC_ID_LIST, 250));
        td::PressKey(td::Key::Escape);
        td::RunEventsFor(50);
        td::FocusControl(IDC_ID_LIST);
        td::PressKey(td::Key::Escape);
    });
}

TEST_F(FindTest, TheFindBoxAndItsControlsAreNamedForAssistiveTools)
{
    CNukitoDlg dlg;
    RunDialog(dlg, [&] {
        OpenFindBox();
        ASSERT_EQ(td::ActiveOwnedWindowCaption(), kFindCaption);
        EXPECT_EQ(td::TopWindowAccessibleName(), kFindCaption);
        std::map<int, std::string> names;
        for (const td::ControlInfo& c : td::TopDialogControls())
            names[c.id] = c.accessibleName;
        EXPECT_EQ(names[IDC_FIND_WHAT], "検索する文字列(N):");
        EXPECT_EQ(names[IDC_FIND_MATCH_CASE], "大文字と小文字を区別する(C)");
        EXPECT_EQ(names[IDC_FIND_UP], "上へ(U)");
        EXPECT_EQ(names[IDC_FIND_DOWN], "下へ(D)");
        EXPECT_EQ(names[IDOK], "次を検索(F)");
        EXPECT_EQ(names[IDCANCEL], "キャンセル");
        // The label's access key reaches the field it names.
        td::FocusControl(IDCANCEL);
        td::PressLetter('n', td::Alt);
        EXPECT_EQ(td::FocusedControlId(), IDC_FIND_WHAT);
        td::PressKey(td::Key::Escape);
        td::RunEventsFor(50);
        td::FocusControl(IDC_ID_LIST);
        td::PressKey(td::Key::Escape);
    });
}

}  // namespace
