/*
 * Drives the list of the running dialog by mouse and keyboard and checks that the ID field follows
 * the selected line and that copying takes the field's text. Each test writes an ID file and names
 * it in the record before the dialog runs, since the dialog loads it at start-up. The script then
 * acts inside the modal dialog and ends it with Escape. Row numbers are those of the sorted list,
 * not of the file.
 */
#include "DialogFixture.h"

#include "res/ResourceIds.h"

namespace {

struct Step {
    const char* action;
    std::function<void()> act;
    int row;         // selected row afterwards
    const char* id;  // the ID field afterwards
};

// Runs the steps in order inside an open dialog; each starts from the row the one before it left,
// so their order matters. A failed expectation does not stop the run, so the caller still reaches
// the Escape that closes the dialog.
void Check(const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(td::ListSelectedRow(IDC_ID_LIST), s.row) << s.action;
        EXPECT_EQ(td::ControlText(IDC_ID_EDIT), s.id) << s.action;
    }
}

using SelectionTest = DialogTest;

// Rows of kIdFirstFile: 0 "  memo", 1-2 " Hanako  XYZ00001",
// 3 " Taro  KQR70315", 4 " Ueda see XYZ98765  ABC12345", 5 " 山田  KQR00002".
TEST_F(SelectionTest, MouseAndArrowKeysShowTheSelectedLinesId)
{
    WriteRecord(WriteIdFile("ids.txt", kIdFirstFile));
    CNukitoDlg dlg;
    RunDialog(dlg, [] {
        // The path crosses row 0, which has no ID and must empty the field, and row 4, where the
        // first ID in the shown text counts: XYZ98765, not ABC12345 at its end.
        Check({
            { "click row 3", [] { td::ClickListRow(IDC_ID_LIST, 3); }, 3, "KQR70315" },
            // The moved ID is not the leftmost one any more.
            { "down", [] { td::PressKey(td::Key::Down); }, 4, "XYZ98765" },
            { "down", [] { td::PressKey(td::Key::Down); }, 5, "KQR00002" },
            { "click the line without ID", [] { td::ClickListRow(IDC_ID_LIST, 0); }, 0, "" },
            { "down", [] { td::PressKey(td::Key::Down); }, 1, "XYZ00001" },
            { "end", [] { td::PressKey(td::Key::End); }, 5, "KQR00002" },
            { "up", [] { td::PressKey(td::Key::Up); }, 4, "XYZ98765" },
            { "home", [] { td::PressKey(td::Key::Home); }, 0, "" },
        });
        td::PressKey(td::Key::Escape);
    });
}

TEST_F(SelectionTest, FirstLetterJumpsShowTheSelectedLinesId)
{
    // Sorted, the rows are Abe 0, Baba 1, Chiba 2 and Doi 3, unlike the order in the file. Chiba's
    // line has two IDs, and the field must show the first.
    WriteRecord(WriteIdFile("ids.txt",
                            "Doi DEF00001\n"
                            "Abe ABC12345\n"
                            "Chiba see XYZ98765 and KQR70315\n"
                            "Baba has none\n"));
    CNukitoDlg dlg;
    RunDialog(dlg, [] {
        td::FocusControl(IDC_ID_LIST);
        // Each letter after a pause, so that it is a group of its own.
        const auto jump = [](char letter) {
            // Without the wait, a B soon after a C could be taken as the search text "CB" instead
            // of a new jump.
            td::RunEventsFor(td::ListTypingInterval() + 300);
            td::PressLetter(letter);
        };
        Check({
            { "C", [&] { jump('C'); }, 2, "XYZ98765" },
            { "B", [&] { jump('B'); }, 1, "" },
            { "D", [&] { jump('D'); }, 3, "DEF00001" },
            { "A", [&] { jump('A'); }, 0, "ABC12345" },
        });
        td::PressKey(td::Key::Escape);
    });
}

TEST_F(SelectionTest, SelectionOverwritesTypedTextWithTheLinesId)
{
    WriteRecord(WriteIdFile("ids.txt", kIdFirstFile));
    CNukitoDlg dlg;
    RunDialog(dlg, [] {
        td::ClickListRow(IDC_ID_LIST, 3);
        td::TypeText(IDC_ID_EDIT, "XX");
        // Makes sure the typing changed the field; otherwise the check after the next click would
        // not show that typed text is overwritten.
        EXPECT_NE(td::ControlText(IDC_ID_EDIT), "KQR70315");
        td::ClickListRow(IDC_ID_LIST, 1);
        EXPECT_EQ(td::ControlText(IDC_ID_EDIT), "XYZ00001");
        td::PressKey(td::Key::Escape);
    });
}

struct CopyCase {
    const char* name;
    std::function<void()> act;
    const char* field;
    // "before", which the test puts on the clipboard first, means that nothing was copied.
    const char* clipboard;
};

const CopyCase kCopyCases[] = {
    { "DoubleClickFillsAndCopies", [] { td::DoubleClickListRow(IDC_ID_LIST, 4); }, "XYZ98765", "XYZ98765" },
    { "ButtonCopiesTheSelectedLinesId", [] {
          td::ClickListRow(IDC_ID_LIST, 5);
          td::Click(IDC_COPY_ID);
      }, "KQR00002", "KQR00002" },
    // The field's text is copied as it is, not the last extracted ID.
    { "ButtonCopiesTypedText", [] {
          td::TypeText(IDC_ID_EDIT, "ABC99999 typed");
          td::Click(IDC_COPY_ID);
      }, "ABC99999 typed", "ABC99999 typed" },
    // An empty field copies nothing: the clipboard keeps its text.
    { "EmptyFieldLeavesTheClipboard", [] {
          // Row 3 first fills the field with KQR70315 and row 0 empties it again, so a copy of the
          // earlier ID would show on the clipboard.
          td::ClickListRow(IDC_ID_LIST, 3);
          td::ClickListRow(IDC_ID_LIST, 0);
          td::Click(IDC_COPY_ID);
      }, "", "before" },
    { "DoubleClickOnALineWithoutId", [] { td::DoubleClickListRow(IDC_ID_LIST, 0); }, "", "before" },
};

class CopyTest : public DialogTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, PutsTheFieldsTextOnTheClipboard)
{
    WriteRecord(WriteIdFile("ids.txt", kIdFirstFile));
    // The clipboard outlives a single dialog, so each case starts from a known text that no line
    // of the file contains.
    td::SetClipboardText("before");
    CNukitoDlg dlg;
    std::string clipboard, field, selected;
    RunDialog(dlg, [&] {
        GetParam().act();
        // Controls can be read only while the dialog is up, so the results are taken before Escape
        // and compared afterwards.
        clipboard = td::ClipboardText();
        field = td::ControlText(IDC_ID_EDIT);
        selected = td::ControlSelectedText(IDC_ID_EDIT);
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ(field, GetParam().field);
    EXPECT_EQ(clipboard, GetParam().clipboard);
    // The copy leaves the field's whole text selected.
    EXPECT_EQ(selected, field);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ways, CopyTest, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// From the exit button, where the dialog opens, Tab visits the copy, the
// explanation and the change-file buttons, then the list.
void TabIntoTheList()
{
    // Four presses for four stops, the list being the last; a change in the dialog's tab order
    // changes this count.
    for (int i = 0; i < 4; ++i)
        td::PressKey(td::Key::Tab);
}

TEST_F(SelectionTest, KeyboardAloneSelectsFromAFreshListAndCopies)
{
    WriteRecord(WriteIdFile("ids.txt", kIdFirstFile));
    td::SetClipboardText("before");
    CNukitoDlg dlg;
    std::string clipboard;
    int focusAfterTab = 0;
    RunDialog(dlg, [&] {
        TabIntoTheList();
        focusAfterTab = td::FocusedControlId();
        // Nothing is selected yet, so Home must select row 0 by itself. Down then moves to row 1,
        // whose ID is the one copied below.
        Check({
            { "home", [] { td::PressKey(td::Key::Home); }, 0, "" },
            { "down", [] { td::PressKey(td::Key::Down); }, 1, "XYZ00001" },
        });
        // Back round to the copy button: the ID field, then the exit button.
        for (int i = 0; i < 3; ++i)
            td::PressKey(td::Key::Tab);
        EXPECT_EQ(td::FocusedControlId(), IDC_COPY_ID);
        // Space presses the focused button, so the copy is made without the mouse.
        td::PressKey(td::Key::Space);
        clipboard = td::ClipboardText();
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ(focusAfterTab, IDC_ID_LIST);
    EXPECT_EQ(clipboard, "XYZ00001");
}

TEST_F(SelectionTest, EndInAFreshListShowsTheLastLinesId)
{
    WriteRecord(WriteIdFile("ids.txt", kIdFirstFile));
    CNukitoDlg dlg;
    RunDialog(dlg, [] {
        TabIntoTheList();
        // End comes as the very first key, with no row selected before it, unlike in the arrow key
        // test.
        Check({ { "end", [] { td::PressKey(td::Key::End); }, 5, "KQR00002" } });
        td::PressKey(td::Key::Escape);
    });
}

TEST_F(SelectionTest, RightClickChangesNeitherTheSelectionNorTheIdField)
{
    WriteRecord(WriteIdFile("ids.txt", kIdFirstFile));
    CNukitoDlg dlg;
    RunDialog(dlg, [] {
        // Row 3 is right-clicked with nothing selected, then row 5 while row 3 is selected. Had
        // the second click selected its line, the field would show KQR00002.
        Check({
            { "right-click in a list without selection", [] { td::RightClickListRow(IDC_ID_LIST, 3); }, -1, "" },
            { "click", [] { td::ClickListRow(IDC_ID_LIST, 3); }, 3, "KQR70315" },
            { "right-click another line", [] { td::RightClickListRow(IDC_ID_LIST, 5); }, 3, "KQR70315" },
        });
        td::PressKey(td::Key::Escape);
    });
}

}  // namespace
