/*
 * Checks what an assistive tool learns about a list box: the role, name, state and place of the
 * list and its rows, and the events sent as selection and focus move. WithList opens a dialog,
 * fills its list, runs a script inside the modal loop and closes the dialog with Escape. Nodes are
 * read in the script and can be compared after the dialog is gone. The event tests hold a
 * Recording around the dialog and call TakeAccessibleEvents once to drop what opening and filling
 * sent, then after each step to get that step's own events. Steps in a table build on the
 * selection and focus left by the one before.
 */
#include "platform/gui/testing/AccessibilityDriver.h"
#include "tests/platform/gui/TestDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace td = testdriver;

namespace {

// Runs a dialog whose list `listId` holds `lines` (CP932), with the script
// inside it.
void WithList(UINT dialogId, int listId, const std::vector<std::string>& lines, const std::function<void()>& script)
{
    TestDlg dlg(dialogId);
    RunDialog(dlg, [&] {
        // A local wrapper attached to the control that the dialog already created, so any list can
        // be filled by its id.
        CListBox list;
        list.Attach(dlg.GetDlgItem(listId)->GetSafeHwnd());
        // Lines are passed as plain C strings, so a zero byte inside one would end it.
        for (const std::string& line : lines)
            list.AddString(line.c_str());
        script();
        // Closes the dialog for the script; a script that closed it itself would send this key to
        // whatever has the focus then.
        td::PressKey(td::Key::Escape);
    });
}

std::vector<std::string> Numbered(int count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        // Room for any count: the longest number has ten digits, and "line " with ten digits and
        // the closing zero fills the sixteen bytes exactly.
        char line[16];
        std::snprintf(line, sizeof line, "line %03d", i);
        lines.push_back(line);
    }
    return lines;
}

// Text for failure messages, such as "focus 3 (list 7); " for a focus event on row 3 of a list
// with id 7. No events give an empty text.
std::string Describe(const std::vector<td::AccessibleEvent>& events)
{
    std::string text;
    for (const td::AccessibleEvent& e : events)
        text += e.type + " " + std::to_string(e.row) + " (list " + std::to_string(e.listId) + "); ";
    return text;
}

// Events are recorded around each test and the tool switched off after it,
// so that no test leaves the process with an active tool.
struct Recording {
    // With toolActive false the recording still runs, which lets a test show that nothing is sent.
    // Declare it before the dialog opens, so that it outlives the dialog; the destructor also runs
    // when an assertion leaves the test early.
    explicit Recording(bool toolActive) { td::StartRecordingAccessibleEvents(toolActive); }
    ~Recording() { td::StopRecordingAccessibleEvents(); }
};

using Events = std::vector<td::AccessibleEvent>;

TEST(ListBoxAccessibility, TheListIsAListNamedByItsLabelWithOneChildPerRow)
{
    struct Case {
        UINT dialog;
        int list;
        int rows;
        const char* name;
    };
    // The label's text is the name whole, with its colon; a list without a label has an empty
    // name. An empty list still exists, with no children.
    const Case cases[] = {
        {IDD_LABELLED, IDC_LABELLED_LIST, 3, "名簿 :"},
        {IDD_OWNED, IDC_PLAIN_LIST, 0, ""},
        {IDD_OWNED, IDC_PLAIN_LIST, 250, ""},
    };
    for (const Case& c : cases) {
        td::AccessibleNode list;
        WithList(c.dialog, c.list, Numbered(c.rows), [&] { list = td::AccessibleList(c.list); });
        EXPECT_TRUE(list.exists) << c.rows;
        EXPECT_EQ("list", list.role) << c.rows;
        EXPECT_EQ(c.name, list.name) << c.rows;
        EXPECT_EQ(c.rows, list.childCount) << c.rows;
    }
}

TEST(ListBoxAccessibility, RowsAreListItemsNamedByTheLineAsShown)
{
    // Two characters of two bytes each; in UTF-8 each takes three.
    const std::string kanji = "\x8E\x52\x93\x63";  // 山田
    struct Case {
        std::string line;  // CP932
        std::string name;  // UTF-8
    };
    // The bound is 4096 bytes, counted in CP932. After 4095 letters the first kanji would end at
    // 4097 and is left out; after 4094 it ends at 4096 and stays, while the second would end at
    // 4098. The name kept then has 4094 + 3 = 4097 bytes of UTF-8, so the bound must not be
    // applied to the converted text.
    const Case cases[] = {
        {"", ""},
        {"a", "a"},
        {kanji + " KQR70315", "山田 KQR70315"},
        {"\xB1\xB2 \x81\x60", "ｱｲ ～"},  // half-width katakana, the wave dash of CP932
        {"C:\\data", "C:\\data"},         // 0x5C is a backslash, not a yen sign
        // A long line is named by its start: whole characters, never more
        // than the bound of bytes.
        {std::string(4095, 'a') + kanji, std::string(4095, 'a')},
        {std::string(4094, 'a') + kanji, std::string(4094, 'a') + "山"},
        {std::string(4096, 'b') + "c", std::string(4096, 'b')},
        {std::string(1 << 24, 'x'), std::string(4096, 'x')},
    };
    for (const Case& c : cases) {
        td::AccessibleNode row;
        td::AccessibleNode missing;
        WithList(IDD_OWNED, IDC_PLAIN_LIST, {c.line}, [&] {
            row = td::AccessibleListRow(IDC_PLAIN_LIST, 0);
            // The list has a single row, so index 1 is the first one past its end.
            missing = td::AccessibleListRow(IDC_PLAIN_LIST, 1);
        });
        // Failures name a line by its length, as the longest has 16 MiB.
        const std::string at = "line of " + std::to_string(c.line.size()) + " bytes";
        EXPECT_TRUE(row.exists) << at;
        EXPECT_EQ("list item", row.role) << at;
        EXPECT_EQ(c.name.size(), row.name.size()) << at;
        // Compared as a plain truth value, so a mismatch does not print both texts; the sizes
        // above already show a wrong cut.
        EXPECT_TRUE(c.name == row.name) << at;
        EXPECT_FALSE(missing.exists) << at;
    }
}

TEST(ListBoxAccessibility, IndexLookupsFindRowsWithoutLosingThem)
{
    const int rows[] = {0, 1, 4, 57, 199};
    WithList(IDD_OWNED, IDC_PLAIN_LIST, Numbered(200), [&] {
        for (const int row : rows) {
            const td::AccessibleNode node = td::AccessibleListRow(IDC_PLAIN_LIST, row);
            EXPECT_EQ(row, node.indexInParent) << row;
            EXPECT_TRUE(node.parentIsList) << row;
            EXPECT_EQ(row, node.cellRow) << row;
            // The list is a table of one column to the tool, so the column is 0 for every row
            // asked for.
            EXPECT_EQ(0, node.cellColumn) << row;
            EXPECT_TRUE(td::AccessibleRowIsKept(IDC_PLAIN_LIST, row)) << row;
            // A shown row is found where it is drawn.
            const td::Rect r = td::ListRowGeometry(IDC_PLAIN_LIST, row);
            // The middle of the row, clear of the edges it shares with its neighbours.
            EXPECT_EQ(row, td::AccessibleRowAt(IDC_PLAIN_LIST, r.x + r.width / 2, r.y + r.height / 2)) << row;
        }
        const td::Rect list = td::ControlGeometry(IDC_PLAIN_LIST);
        // Five pixels to the right of the list there is no row, which is answered with -1.
        EXPECT_EQ(-1, td::AccessibleRowAt(IDC_PLAIN_LIST, list.x + list.width + 5, list.y + 5));
        // Valid indexes run from 0 to 199; these two lie just outside on either side.
        EXPECT_FALSE(td::AccessibleListRow(IDC_PLAIN_LIST, -1).exists);
        EXPECT_FALSE(td::AccessibleListRow(IDC_PLAIN_LIST, 200).exists);
    });
}

TEST(ListBoxAccessibility, RowStatesFollowTheSelectionTheCaretAndTheScrolling)
{
    // A hundred rows are more than the list shows, so the first and the last cannot both be in
    // view.
    WithList(IDD_OWNED, IDC_PLAIN_LIST, Numbered(100), [&] {
        const td::AccessibleNode first = td::AccessibleListRow(IDC_PLAIN_LIST, 0);
        const td::AccessibleNode last = td::AccessibleListRow(IDC_PLAIN_LIST, 99);
        for (const td::AccessibleNode& row : {first, last}) {
            EXPECT_TRUE(row.selectable && row.focusable) << row.name;
            EXPECT_FALSE(row.selected || row.focused) << row.name;
        }
        EXPECT_FALSE(first.invisible || first.offscreen);
        EXPECT_TRUE(last.invisible && last.offscreen);
        // No row has the focus yet.
        EXPECT_EQ(-1, td::AccessibleFocusedRow(IDC_PLAIN_LIST));

        // The click also gives the list the keyboard focus, which the End key below depends on.
        td::ClickListRow(IDC_PLAIN_LIST, 2);
        const td::AccessibleNode clicked = td::AccessibleListRow(IDC_PLAIN_LIST, 2);
        EXPECT_TRUE(clicked.selected && clicked.focused);
        EXPECT_EQ(2, td::AccessibleFocusedRow(IDC_PLAIN_LIST));
        EXPECT_EQ(std::vector<int>{2}, td::AccessibleSelectedRows(IDC_PLAIN_LIST));

        // Moves selection and caret from row 2 to row 99 and scrolls, so that row 0 goes out of
        // view.
        td::PressKey(td::Key::End);
        const td::AccessibleNode end = td::AccessibleListRow(IDC_PLAIN_LIST, 99);
        EXPECT_TRUE(end.selected && end.focused);
        EXPECT_FALSE(end.invisible || end.offscreen);
        EXPECT_FALSE(td::AccessibleListRow(IDC_PLAIN_LIST, 2).selected);
        EXPECT_TRUE(td::AccessibleListRow(IDC_PLAIN_LIST, 0).invisible);
        EXPECT_EQ(99, td::AccessibleFocusedRow(IDC_PLAIN_LIST));
        EXPECT_EQ(std::vector<int>{99}, td::AccessibleSelectedRows(IDC_PLAIN_LIST));
        // Compared after scrolling: a rectangle worked out from the row number without the scroll
        // position would lie far below the drawn row.
        const td::Rect drawn = td::ListRowGeometry(IDC_PLAIN_LIST, 99);
        EXPECT_EQ(drawn.x, end.rect.x);
        EXPECT_EQ(drawn.y, end.rect.y);
        EXPECT_EQ(drawn.width, end.rect.width);
        EXPECT_EQ(drawn.height, end.rect.height);

        // Another control takes the focus: the caret row keeps its
        // selection, not the focus.
        td::FocusControl(IDOK);
        // A node holds the state at the time it was read, so the row has to be read again; `end`
        // still says focused.
        const td::AccessibleNode unfocused = td::AccessibleListRow(IDC_PLAIN_LIST, 99);
        EXPECT_TRUE(unfocused.selected);
        EXPECT_FALSE(unfocused.focused);
    });
}

td::AccessibleEvent Ev(const char* type, int row)
{
    // The values fill the event's fields in order: type, list, row.
    return {type, IDC_PLAIN_LIST, row};
}

TEST(ListBoxAccessibility, KeysClicksAndDragsSendSelectionAndFocusEvents)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        Events events;
    };
    // Events are compared in their order, which differs by input: a click sends focus before
    // selection, a key sends it last. The drag does both: the press on row 1 takes the selection
    // from row 4, then the move to row 5 takes it from row 1, with nothing sent for the rows
    // between.
    const Step steps[] = {
        {"click on row 3", [] { td::ClickListRow(IDC_PLAIN_LIST, 3); },
         {Ev("focus", 3), Ev("selection add", 3)}},
        {"Down", [] { td::PressKey(td::Key::Down); },
         {Ev("selection add", 4), Ev("selection remove", 3), Ev("focus", 4)}},
        {"a drag from row 1 to row 5", [] { td::DragListRows(IDC_PLAIN_LIST, 1, 5); },
         {Ev("focus", 1), Ev("selection add", 1), Ev("selection remove", 4),
          Ev("selection add", 5), Ev("selection remove", 1), Ev("focus", 5)}},
        {"End", [] { td::PressKey(td::Key::End); },
         {Ev("selection add", 29), Ev("selection remove", 5), Ev("focus", 29)}},
        // The caret does not move: nothing changes, nothing is sent.
        {"End again", [] { td::PressKey(td::Key::End); }, {}},
    };
    Recording recording(true);
    WithList(IDD_OWNED, IDC_PLAIN_LIST, Numbered(30), [&] {
        // Drops what opening and filling the dialog sent, so the first step is compared with its
        // own events.
        td::TakeAccessibleEvents();
        for (const Step& step : steps) {
            step.act();
            // Taking the events also empties the record for the next step.
            const Events events = td::TakeAccessibleEvents();
            EXPECT_EQ(step.events, events) << step.what << ": " << Describe(events);
        }
    });
}

// Qt announces the list itself when the focus comes into it, after the
// list's own focus-in; the row the focus lands on has to follow that, in a
// later turn of the event loop, or the tool hears only "list".
TEST(ListBoxAccessibility, FocusComingIntoTheListLandsOnItsSelectedRow)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        Events events;
    };
    // Tabbing back lands on the row selected before, 28 after End and Up, and sends focus alone
    // because the selection has not changed. Leaving the list sends nothing, so the tables for
    // those steps are empty.
    const Step steps[] = {
        // Nothing selected: the caret row, which Qt puts on the first row.
        {"Tab into the list before any selection", [] { td::PressKey(td::Key::Tab); }, {Ev("focus", 0)}},
        {"End", [] { td::PressKey(td::Key::End); }, {Ev("selection add", 29), Ev("focus", 29)}},
        {"Up", [] { td::PressKey(td::Key::Up); },
         {Ev("selection add", 28), Ev("selection remove", 29), Ev("focus", 28)}},
        {"Tab out of the list", [] { td::PressKey(td::Key::Tab); }, {}},
        {"Tab back into it", [] { td::PressKey(td::Key::Tab); }, {Ev("focus", 28)}},
        {"Shift+Tab out of the list", [] { td::PressKey(td::Key::BackTab); }, {}},
        {"Shift+Tab back into it", [] { td::PressKey(td::Key::BackTab); }, {Ev("focus", 28)}},
        // A click's row is announced by the click, once.
        {"out, then a click on row 3", [] {
             td::FocusControl(IDOK);
             // Drops whatever leaving the list sent, so that the events compared are the click's.
             td::TakeAccessibleEvents();
             td::ClickListRow(IDC_PLAIN_LIST, 3);
         },
         {Ev("focus", 3), Ev("selection add", 3), Ev("selection remove", 28)}},
        {"out, then a click on the selected row", [] {
             // Row 3 is still selected from the step before, so the click brings the focus event
             // and no selection event.
             td::FocusControl(IDOK);
             td::TakeAccessibleEvents();
             td::ClickListRow(IDC_PLAIN_LIST, 3);
         },
         {Ev("focus", 3)}},
        // The focus is gone before the row's turn: no row is announced.
        {"Tab in and straight out", [] {
             td::PressKey(td::Key::BackTab);
             td::FocusControl(IDOK);
         },
         {}},
    };
    Recording recording(true);
    WithList(IDD_OWNED, IDC_PLAIN_LIST, Numbered(30), [&] {
        // Puts the focus on a known control outside the list, from which the first Tab enters it.
        td::FocusControl(IDOK);
        td::TakeAccessibleEvents();
        for (const Step& step : steps) {
            step.act();
            const Events events = td::TakeAccessibleEvents();
            EXPECT_EQ(step.events, events) << step.what << ": " << Describe(events);
        }
        EXPECT_EQ(IDOK, td::FocusedControlId());
    });
}

TEST(ListBoxAccessibility, NothingIsSentWhileNoAssistiveToolIsActive)
{
    Recording recording(false);
    Events events;
    WithList(IDD_OWNED, IDC_PLAIN_LIST, Numbered(30), [&] {
        // The same inputs that send fourteen events in the test with an active tool.
        td::ClickListRow(IDC_PLAIN_LIST, 3);
        td::PressKey(td::Key::Down);
        td::DragListRows(IDC_PLAIN_LIST, 1, 5);
        td::PressKey(td::Key::End);
        // Taken while the dialog is still open, before WithList closes it.
        events = td::TakeAccessibleEvents();
    });
    EXPECT_TRUE(events.empty()) << Describe(events);
}

// Ten million rows: the count, the far rows and the index lookups answer
// from the row numbers alone.
TEST(ListBoxAccessibility, TenMillionRowsAreCountedAndFoundByNumber)
{
    constexpr int kRows = 10'000'000;
    TestDlg dlg(IDD_OWNED);
    RunDialog(dlg, [&] {
        CListBox list;
        // Filled directly, since WithList would first need a vector of ten million strings.
        list.Attach(dlg.GetDlgItem(IDC_PLAIN_LIST)->GetSafeHwnd());
        char line[16];
        for (int i = 0; i < kRows; ++i) {
            std::snprintf(line, sizeof line, "%d", i);
            list.AddString(line);
        }
        EXPECT_EQ(kRows, td::AccessibleList(IDC_PLAIN_LIST).childCount);
        // The plain list keeps the order of adding, so row and text are the same number. In a
        // sorted list row 2 would read "10".
        for (const int row : {0, 5'000'000, kRows - 1}) {
            const td::AccessibleNode node = td::AccessibleListRow(IDC_PLAIN_LIST, row);
            EXPECT_EQ(std::to_string(row), node.name);
            EXPECT_EQ(row, node.indexInParent);
        }
        // Read before the click, which then has to bring this row into view.
        EXPECT_TRUE(td::AccessibleListRow(IDC_PLAIN_LIST, kRows - 1).invisible);
        td::ClickListRow(IDC_PLAIN_LIST, kRows - 1);
        const td::AccessibleNode last = td::AccessibleListRow(IDC_PLAIN_LIST, kRows - 1);
        EXPECT_TRUE(last.selected && last.focused && !last.invisible);
        EXPECT_EQ(kRows - 1, td::AccessibleFocusedRow(IDC_PLAIN_LIST));
        // RunDialog is used without WithList here, so the test closes the dialog itself.
        td::PressKey(td::Key::Escape);
    });
}

}  // namespace
