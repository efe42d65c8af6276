#include "platform/gui/testing/TestDriver.h"
#include "tests/platform/gui/TestDialog.h"
#include "tests/platform/base/FileFixtures.h"
#include "platform/base/CStdioFile.h"
#include "platform/base/Cp932.h"
#include "platform/base/CStringArray.h"
#include "tests/platform/list/ReferenceOrder.h"
#include "platform/gui/testing/AccessibilityDriver.h"
#include "platform/list/SortBehind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <iterator>

namespace td = testdriver;

namespace {

std::vector<std::string> Texts(const CListBox& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString s;
        list.GetText(i, s);
        texts.push_back(s.Bytes());
    }
    return texts;
}

TEST(ListBox, SortedStyleOrdersLettersWithoutCaseAndAllElseByByte)
{
    struct Case {
        std::vector<std::string> added;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        // Equal but for case: the order they were added in.
        {{"b", "A", "a", "B"}, {"A", "a", "b", "B"}},
        {{"abc", "ab", "a", "AB"}, {"a", "ab", "AB", "abc"}},
        {{"x", "x", "x"}, {"x", "x", "x"}},
        // Trail bytes 0x61, 0x42 and 0x41 are halves of kanji, not letters.
        {{"\x89\x61", "\x89\x42", "\x89\x41"}, {"\x89\x41", "\x89\x42", "\x89\x61"}},
        // Lines that differ only far in.
        {{"0123456789abcdefghB", "0123456789ABCDEFGHa", "0123456789abcdefgh\x89\x61", "0123456789abcdefgh\x89\x42"},
         {"0123456789ABCDEFGHa", "0123456789abcdefghB", "0123456789abcdefgh\x89\x42", "0123456789abcdefgh\x89\x61"}},
        // ASCII, then lead bytes 0x81-0x9F, then half-width katakana.
        {{"\xB1", "\x89\x41", "z", "1"}, {"1", "z", "\x89\x41", "\xB1"}},
    };
    for (const Case& c : cases) {
        TestDlg dlg;
        std::vector<std::string> shown;
        RunDialog(dlg, [&] {
            dlg.m_list.ResetContent();
            for (const std::string& line : c.added)
                dlg.m_list.AddString(line.c_str());
            shown = Texts(dlg.m_list);
            td::PressKey(td::Key::Escape);
        });
        EXPECT_EQ(c.shown, shown) << c.added.front();
    }
}

using testing_reference::ReferenceLess;

// Many lines, so that the sort takes its bucket passes, with prefixes that
// end on either side of its sixteen-byte steps, duplicates, letters that
// differ in case only and double-byte characters across the steps.
TEST(ListBox, ManyLinesSortLikeAStableSortOfTheSameOrder)
{
    const std::string prefixes[] = { "", "a", "0123456789abcde", "0123456789abcdef", "0123456789ABCDEFg",
                                     "\x89\x41\x89\x61 0123456789abc\x89", "0123456789abcdef0123456789ABCDEF-" };
    const char alphabet[] = { 'A', 'a', 'B', 'b', ' ', '1', '\x89', '\x41', '\x61', '\xB1' };
    testing_reference::Random next{ 12345u };
    std::vector<std::string> added;
    for (int i = 0; i < 4000; ++i) {
        std::string line = prefixes[next(std::size(prefixes))];
        const std::uint32_t tail = next(20);
        for (std::uint32_t k = 0; k < tail; ++k)
            line += alphabet[next(std::size(alphabet))];
        if (line.empty())
            line = "x";
        added.push_back(line);
    }
    std::vector<std::string> want = added;
    std::stable_sort(want.begin(), want.end(), ReferenceLess);

    TestDlg dlg;
    std::vector<std::string> shown;
    RunDialog(dlg, [&] {
        dlg.m_list.ResetContent();
        for (const std::string& line : added)
            dlg.m_list.AddString(line.c_str());
        shown = Texts(dlg.m_list);
        td::PressKey(td::Key::Escape);
    });
    ASSERT_EQ(want.size(), shown.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(want[i], shown[i]) << "row " << i;
}

TEST(ListBox, LinesAddedLaterSortInBehindEqualOnesAndTheSelectionFollowsItsLine)
{
    TestDlg dlg;
    std::vector<std::string> shown;
    int selected = -2;
    CString selectedText;
    RunDialog(dlg, [&] {
        dlg.m_list.AddString("b");
        dlg.m_list.AddString("d");
        td::ClickListRow(IDC_LIST, 1);
        dlg.m_list.AddString("D");
        dlg.m_list.AddString("a");
        shown = td::ListRows(IDC_LIST);
        selected = dlg.m_list.GetCurSel();
        dlg.m_list.GetText(selected, selectedText);
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ((std::vector<std::string>{"a", "b", "d", "D"}), shown);
    EXPECT_EQ(2, selected);
    EXPECT_EQ("d", selectedText.Bytes());
    // Only the click notified.
    EXPECT_EQ((std::vector<std::string>{"selchange", "cancel"}), dlg.log);
}

TEST(ListBox, NotifiesTheUsersSelectionChangesOnly)
{
    struct Step {
        const char* what;
        std::function<void(TestDlg&)> act;
        int selected;
        bool notified;
    };
    const Step steps[] = {
        {"click", [](TestDlg&) { td::ClickListRow(IDC_LIST, 0); }, 0, true},
        {"down", [](TestDlg&) { td::PressKey(td::Key::Down); }, 1, true},
        {"end", [](TestDlg&) { td::PressKey(td::Key::End); }, 3, true},
        {"letter b", [](TestDlg&) { td::PressLetter('b'); }, 1, true},
        {"letter b again", [](TestDlg&) { td::PressLetter('b'); }, 2, true},
        {"letter B wraps", [](TestDlg&) { td::PressLetter('B'); }, 1, true},
        {"ctrl+space keeps it", [](TestDlg&) { td::PressKey(td::Key::Space, td::Ctrl); }, 1, false},
        {"adding", [](TestDlg& d) { d.m_list.AddString("aaa"); }, 2, false},
        {"reset", [](TestDlg& d) { d.m_list.ResetContent(); }, LB_ERR, false},
        {"adding after reset", [](TestDlg& d) { d.m_list.AddString("apple"); }, LB_ERR, false},
    };
    TestDlg dlg;
    RunDialog(dlg, [&] {
        for (const char* line : {"cherry", "banana", "apple", "blue"})
            dlg.m_list.AddString(line);
        for (const Step& s : steps) {
            dlg.log.clear();
            s.act(dlg);
            EXPECT_EQ(s.selected, dlg.m_list.GetCurSel()) << s.what;
            EXPECT_EQ(s.notified ? std::vector<std::string>{"selchange"} : std::vector<std::string>{}, dlg.log)
                << s.what;
        }
        td::PressKey(td::Key::Escape);
    });
}

TEST(ListBox, DoubleClickNotifiesAndEnterInTheListIsNoDoubleClick)
{
    TestDlg dlg;
    std::vector<std::string> afterDoubleClick;
    const INT_PTR result = RunDialog(dlg, [&] {
        dlg.m_list.AddString("one");
        dlg.m_list.AddString("two");
        td::DoubleClickListRow(IDC_LIST, 1);
        afterDoubleClick = dlg.log;
        dlg.log.clear();
        td::PressKey(td::Key::Enter);
    });
    EXPECT_EQ((std::vector<std::string>{"selchange", "dblclk"}), afterDoubleClick);
    EXPECT_TRUE(dlg.log.empty());
    EXPECT_EQ(IDOK, result);
}

TEST(ListBox, WithoutTheSortedStyleKeepsTheOrderOfAdding)
{
    TestDlg dlg(IDD_OWNED);
    std::vector<std::string> shown;
    std::vector<int> indexes;
    RunDialog(dlg, [&] {
        CListBox list;
        list.Attach(dlg.GetDlgItem(IDC_PLAIN_LIST)->GetSafeHwnd());
        for (const char* line : {"b", "a", "c"})
            indexes.push_back(list.AddString(line));
        shown = td::ListRows(IDC_PLAIN_LIST);
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ((std::vector<std::string>{"b", "a", "c"}), shown);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), indexes);
}

}  // namespace

namespace {

// Rows of the sorted list the key tests fill: "a" to "f".
TEST(ListBox, AKeyInAListWithoutSelectionSelectsWhereItLandsAndNotifies)
{
    struct Case {
        const char* what;
        td::Key key;
        int selected;
    };
    const Case cases[] = {
        // The caret sits on the first line already: Home stays and selects it.
        {"home", td::Key::Home, 0},
        {"up at the first line", td::Key::Up, 0},
        {"page up at the first line", td::Key::PageUp, 0},
        {"down", td::Key::Down, 1},
        {"end", td::Key::End, 5},
        {"page down", td::Key::PageDown, 5},
        {"left at the first line", td::Key::Left, 0},
        {"right", td::Key::Right, 1},
    };
    // Tab gives the list a caret on its first line; a focus from elsewhere
    // may give it none yet.
    for (bool byTab : {true, false}) {
        for (const Case& c : cases) {
            TestDlg dlg;
            int selected = -2;
            std::vector<std::string> log;
            RunDialog(dlg, [&] {
                for (const char* line : {"d", "b", "f", "a", "e", "c"})
                    dlg.m_list.AddString(line);
                if (byTab) {
                    for (int i = 0; i < 8 && td::FocusedControlId() != IDC_LIST; ++i)
                        td::PressKey(td::Key::Tab);
                } else {
                    td::FocusControl(IDC_LIST);
                }
                ASSERT_EQ(IDC_LIST, td::FocusedControlId());
                td::PressKey(c.key);
                selected = dlg.m_list.GetCurSel();
                log = dlg.log;
                td::PressKey(td::Key::Escape);
            });
            EXPECT_EQ(c.selected, selected) << c.what << (byTab ? " after Tab" : "");
            EXPECT_EQ((std::vector<std::string>{"selchange"}), log) << c.what << (byTab ? " after Tab" : "");
        }
    }
}

TEST(ListBox, LeftAndRightMoveAsUpAndDown)
{
    struct Case {
        td::Key key;
        int from;
        int selected;
    };
    const Case cases[] = {
        {td::Key::Right, 2, 3}, {td::Key::Left, 2, 1}, {td::Key::Left, 0, 0}, {td::Key::Right, 5, 5},
    };
    for (const Case& c : cases) {
        TestDlg dlg;
        int selected = -2;
        std::vector<std::string> log;
        RunDialog(dlg, [&] {
            for (const char* line : {"d", "b", "f", "a", "e", "c"})
                dlg.m_list.AddString(line);
            td::ClickListRow(IDC_LIST, c.from);
            dlg.log.clear();
            td::PressKey(c.key);
            selected = dlg.m_list.GetCurSel();
            log = dlg.log;
            td::PressKey(td::Key::Escape);
        });
        const bool moved = c.selected != c.from;
        EXPECT_EQ(c.selected, selected) << c.from;
        EXPECT_EQ(moved ? std::vector<std::string>{"selchange"} : std::vector<std::string>{}, log) << c.from;
    }
}

// Letters typed quickly are one group, the start of the line to find; after
// a pause, a click or a caret key the next letter begins a new group.
TEST(ListBox, LettersTypedQuicklyFormOnePrefix)
{
    enum class Between { Pause, Click, Down };
    struct Case {
        std::vector<std::string> groups;  // typed quickly
        Between between;                  // what comes between two groups
        const char* selected;
    };
    const Case cases[] = {
        {{"av"}, Between::Pause, "avocado"},
        {{"yam"}, Between::Pause, "yam"},
        {{"YAM"}, Between::Pause, "yam"},
        {{"mE"}, Between::Pause, "memo header"},
        {{"memo h"}, Between::Pause, "memo header"},
        // A group that no line begins with leaves the selection where the
        // group so far put it.
        {{"avx"}, Between::Pause, "avocado"},
        {{"a", "v"}, Between::Pause, "vine"},
        {{"y", "a"}, Between::Pause, "apple"},
        // The click selects "apple", the caret key "banana".
        {{"av", "y"}, Between::Click, "yam"},
        {{"av", "m"}, Between::Down, "memo header"},
        // One letter typed again and again steps through its lines.
        {{"b"}, Between::Pause, "banana"},
        {{"bb"}, Between::Pause, "blue"},
        {{"bbb"}, Between::Pause, "bob"},
        {{"bbbb"}, Between::Pause, "banana"},
        {{"b", "b"}, Between::Pause, "blue"},
        // Double-byte characters, whose trail bytes 0x41 and 0x61 are no
        // letters of another case.
        {{"\x89\x41\x89\x61"}, Between::Pause, "\x89\x41\x89\x61"},
        {{"\x89\x61"}, Between::Pause, "\x89\x61"},
    };
    const int pause = td::ListTypingInterval() + 300;
    for (const Case& c : cases) {
        TestDlg dlg;
        std::string selected;
        RunDialog(dlg, [&] {
            for (const char* line : {"apple", "avocado", "banana", "blue", "bob", "memo header", "vine", "yam",
                                     "\x89\x41\x89\x42", "\x89\x41\x89\x61", "\x89\x61"})
                dlg.m_list.AddString(line);
            td::FocusControl(IDC_LIST);
            for (size_t g = 0; g < c.groups.size(); ++g) {
                if (g > 0 && c.between == Between::Pause)
                    td::RunEventsFor(pause);
                if (g > 0 && c.between == Between::Click)
                    td::ClickListRow(IDC_LIST, 0);
                if (g > 0 && c.between == Between::Down)
                    td::PressKey(td::Key::Down);
                td::TypeText(IDC_LIST, Cp932ToUtf8(c.groups[g]));
            }
            CString text;
            if (dlg.m_list.GetCurSel() >= 0)
                dlg.m_list.GetText(dlg.m_list.GetCurSel(), text);
            selected = text.Bytes();
            td::PressKey(td::Key::Escape);
        });
        std::string typed;
        for (const std::string& g : c.groups)
            typed += (typed.empty() ? "" : " | ") + g;
        EXPECT_EQ(c.selected, selected) << typed;
    }
}

// Sixty lines "line 00" to "line 59", more than the list shows.
std::vector<std::string> SixtyLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back((i < 10 ? "line 0" : "line ") + std::to_string(i));
    return lines;
}

// With the button held above or below the list, a timer moves the
// selection a row at a time to the row just past the visible ones, scrolls
// it into view and notifies each step, with no further move of the mouse.
TEST(ListBox, DraggingAboveOrBelowTheListStepsTheSelectionByTimer)
{
    struct Case {
        const char* what;
        int pressed;
        bool above;
        int last;  // where the steps end
    };
    const Case cases[] = {
        {"below", 0, false, 59},
        {"above", 59, true, 0},
    };
    for (const Case& c : cases) {
        TestDlg dlg;
        std::vector<int> steps;
        std::vector<int> hidden;  // steps whose row was not wholly shown when notified
        RunDialog(dlg, [&] {
            for (const std::string& line : SixtyLines())
                dlg.m_list.AddString(line.c_str());
            td::PressListRow(IDC_LIST, c.pressed);
            dlg.onSelchange = [&] {
                const int row = dlg.m_list.GetCurSel();
                steps.push_back(row);
                if (!td::ListRowWhollyShown(IDC_LIST, row))
                    hidden.push_back(row);
            };
            const td::Rect list = td::ControlGeometry(IDC_LIST);
            td::MoveHeldMouse(IDC_LIST, list.x + list.width / 2, c.above ? list.y - 20 : list.y + list.height + 20);
            // Bounded only so that a broken timer cannot hang the test.
            for (int waited = 0; waited < 20000 && dlg.m_list.GetCurSel() != c.last; waited += 50)
                td::RunEventsFor(50);
            td::ReleaseHeldMouse(IDC_LIST);
            td::PressKey(td::Key::Escape);
        });
        ASSERT_FALSE(steps.empty()) << c.what;
        EXPECT_EQ(c.last, steps.back()) << c.what;
        // One row per step, none skipped, each shown as it is reached.
        for (size_t i = 1; i < steps.size(); ++i)
            EXPECT_EQ(steps[i - 1] + (c.above ? -1 : 1), steps[i]) << c.what << " step " << i;
        EXPECT_GE(steps.size(), 40u) << c.what;
        EXPECT_TRUE(hidden.empty()) << c.what << ": " << hidden.size() << " rows selected out of view";
    }
}

// Left or right of the list the selection still follows the pointer's
// height; the release leaves it there.
TEST(ListBox, DraggingSidewaysOutOfTheListFollowsThePointersHeight)
{
    struct Case {
        const char* what;
        int dx;  // from the list's left edge
        int row;
    };
    const Case cases[] = {
        {"inside", 10, 4},
        {"left of it", -30, 6},
        {"right of it", 400, 2},
        {"at the left edge", -1, 7},
    };
    TestDlg dlg;
    std::vector<int> selected;
    std::vector<int> notified;
    RunDialog(dlg, [&] {
        for (const std::string& line : SixtyLines())
            dlg.m_list.AddString(line.c_str());
        const td::Rect list = td::ControlGeometry(IDC_LIST);
        td::PressListRow(IDC_LIST, 1);
        for (const Case& c : cases) {
            dlg.log.clear();
            const td::Rect row = td::ListRowGeometry(IDC_LIST, c.row);
            td::MoveHeldMouse(IDC_LIST, list.x + c.dx, row.y + row.height / 2);
            selected.push_back(dlg.m_list.GetCurSel());
            notified.push_back(static_cast<int>(dlg.log.size()));
        }
        td::ReleaseHeldMouse(IDC_LIST);
        selected.push_back(dlg.m_list.GetCurSel());
        td::PressKey(td::Key::Escape);
    });
    ASSERT_EQ(std::size(cases) + 1, selected.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].row, selected[i]) << cases[i].what;
        EXPECT_EQ(1, notified[i]) << cases[i].what;
    }
    EXPECT_EQ(cases[std::size(cases) - 1].row, selected.back()) << "after the release";
}

// The list box puts nothing on the clipboard: Ctrl+C is no copy there.
TEST(ListBox, CtrlCInTheListLeavesTheClipboardAlone)
{
    TestDlg dlg;
    std::string clipboard;
    RunDialog(dlg, [&] {
        dlg.m_list.AddString("ABC12345 line");
        td::SetClipboardText("before");
        td::ClickListRow(IDC_LIST, 0);
        td::PressLetter('c', td::Ctrl);
        clipboard = td::ClipboardText();
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ("before", clipboard);
}

// Every row is a line of the list's font high, whatever font the first
// row's characters fall back to.
TEST(ListBox, RowsHaveOneHeightWhateverTheFirstRowHolds)
{
    const std::vector<std::string> firstRows = {
        "plain", "",
        // Not CP932: shown as the replacement character, a glyph the list's
        // font lacks.
        "\x80\xA0 odd bytes",
        "\x88\x9F\x89\x41 kanji", "\xEF\xBF\xBD", "\xB1\xB2 katakana",
    };
    std::vector<int> heights;
    for (const std::string& first : firstRows) {
        TestDlg dlg(IDD_OWNED);
        RunDialog(dlg, [&] {
            // The plain list keeps the order of adding: the first line stays first.
            CListBox plain;
            plain.Attach(dlg.GetDlgItem(IDC_PLAIN_LIST)->GetSafeHwnd());
            for (const std::string& line : {first, std::string("second"), std::string("third")})
                plain.AddString(line.c_str());
            for (int row = 0; row < 3; ++row)
                heights.push_back(td::ListRowGeometry(IDC_PLAIN_LIST, row).height);
            td::PressKey(td::Key::Escape);
        });
    }
    ASSERT_EQ(firstRows.size() * 3, heights.size());
    ASSERT_GT(heights[0], 0);
    for (size_t i = 0; i < heights.size(); ++i)
        EXPECT_EQ(heights[0], heights[i]) << "first row \"" << firstRows[i / 3] << "\", row " << i % 3;
}

// A row of any length is measured, painted, selected, searched and read
// back whole; only its visible beginning is drawn.
TEST(ListBox, RowsOfAnyLengthPaintAndMeasure)
{
    const size_t lengths[] = {0, 1, 64 * 1024, 16 * 1024 * 1024, 200 * 1024 * 1024};
    for (const size_t length : lengths) {
        // ASCII and double-byte characters, so that a cut could split one.
        std::string line;
        line.reserve(length);
        const std::string unit = "k\x88\x9F";
        while (line.size() + unit.size() <= length)
            line += unit;
        line.append(length - line.size(), 'k');
        TestDlg dlg;
        int rowHeight = -1;
        int shortRowHeight = -1;
        int selected = -2;
        int found = -2;
        size_t readBack = 0;
        bool painted = false;
        std::string shownStart;  // the row's text as shown
        RunDialog(dlg, [&] {
            dlg.m_list.AddString(line.c_str());
            dlg.m_list.AddString("z short");
            const td::Image image = td::GrabWindow(dlg);
            painted = image.width > 0;
            rowHeight = td::ListRowGeometry(IDC_LIST, 0).height;
            shortRowHeight = td::ListRowGeometry(IDC_LIST, 1).height;
            shownStart = td::ListRows(IDC_LIST).front();
            td::ClickListRow(IDC_LIST, 1);
            td::PressLetter('k');
            found = dlg.m_list.GetCurSel();
            td::ClickListRow(IDC_LIST, 0);
            selected = dlg.m_list.GetCurSel();
            CString text;
            dlg.m_list.GetText(0, text);
            readBack = static_cast<size_t>(text.GetLength());
            td::PressKey(td::Key::Escape);
        });
        EXPECT_TRUE(painted) << length;
        EXPECT_GT(shortRowHeight, 0) << length;
        EXPECT_EQ(shortRowHeight, rowHeight) << length;
        EXPECT_EQ(0, selected) << length;
        EXPECT_EQ(length > 0 ? 0 : 1, found) << length;
        EXPECT_EQ(length, readBack) << length;
        // The row shows the line's beginning, cut between characters.
        const std::string shownBytes = Utf8ToCp932(shownStart);
        EXPECT_EQ(line.substr(0, shownBytes.size()), shownBytes) << length;
        EXPECT_EQ(std::string::npos, shownStart.find("\xEF\xBF\xBD")) << length;
        EXPECT_GE(shownBytes.size(), std::min<size_t>(length, 1024)) << length;
        EXPECT_LE(shownBytes.size(), 64u * 1024) << length;
    }
}

TEST(ListBox, OnlyTheLeftButtonSelects)
{
    TestDlg dlg;
    std::vector<std::string> afterRight, afterRightOnOther;
    int selectedAfterRight = -2, selectedAfterRightOnOther = -2;
    bool windowMenu = true;
    RunDialog(dlg, [&] {
        for (const char* line : {"one", "two", "three"})
            dlg.m_list.AddString(line);
        td::RightClickListRow(IDC_LIST, 1);
        selectedAfterRight = dlg.m_list.GetCurSel();
        afterRight = dlg.log;
        // Nor does a right-click on a control open the dialog's window menu.
        windowMenu = td::WindowMenuOpen();
        td::ClickListRow(IDC_LIST, 0);
        dlg.log.clear();
        td::RightClickListRow(IDC_LIST, 2);
        selectedAfterRightOnOther = dlg.m_list.GetCurSel();
        afterRightOnOther = dlg.log;
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ(LB_ERR, selectedAfterRight);
    EXPECT_TRUE(afterRight.empty());
    EXPECT_FALSE(windowMenu);
    EXPECT_EQ(0, selectedAfterRightOnOther);
    EXPECT_TRUE(afterRightOnOther.empty());
}

}  // namespace

namespace {

// How many pixels of the row's left edge differ from its blank right end:
// the left edge is where a frame shows and text never reaches.
int EdgePixelsOffBackground(const td::Image& image, const td::Rect& row)
{
    const std::uint32_t background = image.At(row.x + row.width - 3, row.y + row.height / 2);
    int off = 0;
    for (int y = row.y; y < row.y + row.height; ++y)
        off += image.At(row.x, y) != background ? 1 : 0;
    return off;
}

// The row's top edge alternates pixel by pixel, as the classic dotted focus
// rectangle does, over nearly all of its width.
bool DottedTopEdge(const td::Image& image, const td::Rect& row)
{
    int alternating = 0;
    const int from = row.x + 2;
    const int to = row.x + row.width - 4;
    for (int x = from; x < to; ++x)
        alternating += image.At(x, row.y) != image.At(x + 1, row.y) && image.At(x, row.y) == image.At(x + 2, row.y);
    return alternating * 10 >= (to - from) * 9;
}

TEST(ListBox, TheFocusedListFramesItsCaretLineWithOrWithoutASelection)
{
    struct Case {
        const char* what;
        std::vector<const char*> lines;
        std::function<void()> act;
        int row;      // the caret line
        bool framed;
    };
    const std::vector<const char*> three = {"one", "two", "three"};
    const auto tabIn = [] {
        for (int i = 0; i < 8 && td::FocusedControlId() != IDC_LIST; ++i)
            td::PressKey(td::Key::Tab);
    };
    const Case cases[] = {
        {"tab in, nothing selected", three, tabIn, 0, true},
        {"selected by a click", three, [] { td::ClickListRow(IDC_LIST, 2); }, 2, true},
        {"a click, then a key", three, [] { td::ClickListRow(IDC_LIST, 0); td::PressKey(td::Key::Down); }, 1, true},
        {"selected, then the focus moves on",
         three,
         [] {
             td::ClickListRow(IDC_LIST, 2);
             td::FocusControl(IDC_EDIT);
         },
         2, false},
        {"nothing selected, focus elsewhere", three, [] { td::FocusControl(IDC_EDIT); }, 0, false},
        {"an empty list, tabbed into", {}, tabIn, 0, true},
        {"an empty list, clicked into", {}, [] { td::FocusControl(IDC_LIST); }, 0, true},
        {"an empty list without the focus", {}, [] { td::FocusControl(IDC_EDIT); }, 0, false},
    };
    for (const Case& c : cases) {
        TestDlg dlg;
        td::Image image;
        td::Rect row;
        td::Rect next;
        RunDialog(dlg, [&] {
            for (const char* line : c.lines)
                dlg.m_list.AddString(line);
            c.act();
            row = td::ListRowPlace(IDC_LIST, c.row);
            next = td::ListRowPlace(IDC_LIST, c.row + 1);
            image = td::GrabWindow(dlg);
            td::PressKey(td::Key::Escape);
        });
        ASSERT_GT(row.height, 4) << c.what;
        const int off = EdgePixelsOffBackground(image, row);
        if (c.framed) {
            EXPECT_GE(off, row.height / 3) << c.what;
            EXPECT_TRUE(DottedTopEdge(image, row)) << c.what;
        } else {
            EXPECT_EQ(off, 0) << c.what;
        }
        // The next row's top edge is not the frame's.
        EXPECT_FALSE(DottedTopEdge(image, next)) << c.what;
    }
}

// The list shows the bytes the program read from a file without copying
// them: whatever the program does to its strings afterwards, writing to
// them in every way or freeing them, the list keeps the lines as added.
TEST(ListBox, KeepsTheLinesAsAddedWhateverBecomesOfTheProgramsStrings)
{
    fixtures::TempDir dir;
    std::string file;
    for (int i = 0; i < 3000; ++i)
        file += "KQR" + std::to_string(10000 + i) + " \x89\x41 name " + std::to_string(i) + "\r\n";
    const std::string path = dir.Write("ids.txt", file);

    TestDlg dlg;
    std::vector<std::string> shownBefore;
    std::vector<std::string> shownAfter;
    std::vector<std::string> readLines;
    RunDialog(dlg, [&] {
        CStringArray lines;
        CStdioFile in;
        ASSERT_TRUE(in.Open(path.c_str(), CStdioFile::typeText | CStdioFile::modeRead));
        CString line;
        while (in.ReadString(line) && !line.IsEmpty())
            lines.Add(std::move(line));
        in.Close();
        for (int i = 0; i < lines.GetSize(); ++i) {
            // Written in place before the list has it, as the layout does.
            const int n = lines[i].GetLength();
            char* p = lines[i].GetBuffer(n + 2);
            p[n] = '<';
            p[n + 1] = '>';
            lines[i].ReleaseBuffer(n + 2);
            readLines.push_back(lines[i].Bytes());
            dlg.m_list.AddString(lines[i]);
        }
        shownBefore = Texts(dlg.m_list);
        for (int i = 0; i < lines.GetSize(); ++i) {
            switch (i % 5) {
            case 0: {
                char* p = lines[i].GetBuffer(4);
                p[0] = '#';
                lines[i].ReleaseBuffer(1);
                break;
            }
            case 1:
                lines[i] += "tail";
                break;
            case 2:
                lines[i] = "other";
                break;
            case 3:
                lines[i].Empty();
                break;
            default:
                lines[i].SetString("x", 1);
                break;
            }
        }
        lines.RemoveAll();
        // New lines read into new blocks must not land on the list's bytes.
        CStringArray again;
        ASSERT_TRUE(in.Open(path.c_str(), CStdioFile::typeText | CStdioFile::modeRead));
        while (in.ReadString(line) && !line.IsEmpty())
            again.Add(std::move(line));
        in.Close();
        for (int i = 0; i < again.GetSize(); ++i)
            again[i].GetBuffer(1)[0] = '!';
        shownAfter = Texts(dlg.m_list);
        td::PressKey(td::Key::Escape);
    });
    std::vector<std::string> want = readLines;
    std::stable_sort(want.begin(), want.end(), ReferenceLess);
    ASSERT_EQ(3000u, want.size());
    EXPECT_EQ(want, shownBefore);
    EXPECT_EQ(want, shownAfter);
}

// A list large enough to show its first rows before its sort is done:
// whatever the user or the program does to it as soon as it shows, or once
// its first rows are painted and the sort runs behind them, sees the
// finished order, from its first rows to its last.
TEST(ListBox, AnActionAsSoonAsALargeListShowsSeesItsFinishedOrder)
{
    // Letters first, few enough words that most lines come back several
    // times, some in other case.
    const char* const words[] = { "mika", "Mika", "kazu", "zen", "abe", "\x89\x41\x89\x61", "ken_7", "MIKA", "m" };
    testing_reference::Random next{ 777u };
    std::vector<std::string> added;
    for (int i = 0; i < 200000; ++i) {
        std::string line = words[next(std::size(words))];
        for (std::uint32_t k = next(3); k > 0; --k) {
            line += ' ';
            line += words[next(std::size(words))];
        }
        added.push_back(line);
    }
    std::vector<std::string> want = added;
    std::stable_sort(want.begin(), want.end(), ReferenceLess);
    const int last = static_cast<int>(want.size()) - 1;
    const int firstM = static_cast<int>(
        std::find_if(want.begin(), want.end(), [](const std::string& l) { return l[0] == 'm' || l[0] == 'M'; }) -
        want.begin());

    struct Case {
        const char* what;
        std::function<void()> act;
        int selected;  // LB_ERR: none
        std::vector<std::string> log;
    };
    const Case cases[] = {
        { "End", [] { td::FocusControl(IDC_LIST); td::PressKey(td::Key::End); }, last, { "selchange" } },
        { "a letter", [] { td::FocusControl(IDC_LIST); td::PressLetter('m'); }, firstM, { "selchange" } },
        { "a click", [] { td::ClickListRow(IDC_LIST, 3); }, 3, { "selchange" } },
        { "the program's reads", [] {}, LB_ERR, {} },
    };
    for (bool painted : { false, true })
    for (const Case& c : cases) {
        const std::string what = std::string(c.what) + (painted ? " after the first paint" : " at once");
        TestDlg dlg;
        int selected = -2;
        CString selectedText, middleText;
        std::vector<std::string> log;
        std::vector<std::string> shown;
        RunDialog(dlg, [&] {
            for (const std::string& line : added)
                dlg.m_list.AddString(line.c_str());
            if (painted) {
                const int before = td::ListPaintCount(IDC_LIST);
                for (int i = 0; i < 200 && td::ListPaintCount(IDC_LIST) == before; ++i)
                    td::ProcessEvents();
                ASSERT_GT(td::ListPaintCount(IDC_LIST), before) << what;
                // The sort begins behind the painted rows.
                td::ProcessEvents();
            }
            c.act();
            selected = dlg.m_list.GetCurSel();
            if (selected >= 0)
                dlg.m_list.GetText(selected, selectedText);
            dlg.m_list.GetText(last / 2, middleText);
            log = dlg.log;
            shown = Texts(dlg.m_list);
            td::PressKey(td::Key::Escape);
        });
        EXPECT_EQ(c.selected, selected) << what;
        if (c.selected >= 0) {
            EXPECT_EQ(want[static_cast<size_t>(c.selected)], selectedText.Bytes()) << what;
        }
        EXPECT_EQ(want[static_cast<size_t>(last / 2)], middleText.Bytes()) << what;
        EXPECT_EQ(c.log, log) << what;
        EXPECT_TRUE(want == shown) << what;
    }
}

// Memory that runs out after a large list shows its first rows, behind them
// or where an action asks for a row, never ends the program: the list
// empties and tells its dialog, once, whether or not it notifies the user's
// changes. A list filled anew meanwhile keeps its new lines.
TEST(ListBox, AFailureAfterTheFirstRowsEmptiesTheListAndTellsTheDialog)
{
    using Failure = listorder::SortBehind::Failure;
    std::vector<std::string> added;
    testing_reference::Random next{ 31u };
    for (int i = 0; i < 200000; ++i)
        added.push_back((i % 2 ? "m" : "z") + std::to_string(next(100000)) + (i % 3 ? " Mika" : " ken"));
    const int last = static_cast<int>(added.size()) - 1;
    struct Case {
        const char* what;
        Failure where;
        std::function<void(TestDlg&)> act;
        std::vector<std::string> rows;  // shown at the end
        int told;  // how often the dialog heard of it
        bool closes = false;
    };
    const Case cases[] = {
        { "a click", Failure::Behind, [](TestDlg&) { td::ClickListRow(IDC_LIST, 3); }, {}, 1 },
        { "End", Failure::Asked, [](TestDlg&) { td::FocusControl(IDC_LIST); td::PressKey(td::Key::End); }, {}, 1 },
        { "a letter", Failure::Asked, [](TestDlg&) { td::FocusControl(IDC_LIST); td::PressLetter('z'); }, {}, 1 },
        { "a scroll-bar drag", Failure::Asked, [&](TestDlg&) { td::DragListScrollBarTo(IDC_LIST, last / 2); }, {}, 1 },
        { "an accessible name", Failure::Asked, [&](TestDlg&) { td::AccessibleListRow(IDC_LIST, last); }, {}, 1 },
        { "the program's read", Failure::Asked, [&](TestDlg& dlg) {
              CString text;
              dlg.m_list.GetText(last, text);
          }, {}, 1 },
        { "new lines", Failure::Asked, [&](TestDlg& dlg) {
              CString text;
              dlg.m_list.GetText(last, text);
              dlg.m_list.ResetContent();
              dlg.m_list.AddString("b");
              dlg.m_list.AddString("A");
          }, { "A", "b" }, 0 },
        { "a close", Failure::Behind, [](TestDlg&) { td::PressKey(td::Key::Escape); }, {}, 0, true },
    };
    for (const Case& c : cases) {
        TestDlg dlg;
        std::vector<std::string> rows{ "not read" };
        // A row is asked for before the sort behind can be done.
        listorder::SortBehind::HoldPlacingForTests(c.where == Failure::Asked);
        const INT_PTR result = RunDialog(dlg, [&] {
            listorder::SortBehind::FailNextForTests(c.where);
            for (const std::string& line : added)
                dlg.m_list.AddString(line.c_str());
            // Shown, as the first rows of a file are.
            td::ProcessEvents();
            c.act(dlg);
            if (c.closes)
                return;
            for (int i = 0; i < 100 && std::count(dlg.log.begin(), dlg.log.end(), "errspace") < c.told; ++i)
                td::RunEventsFor(10);
            td::ProcessEvents();
            rows = Texts(dlg.m_list);
            td::PressKey(td::Key::Escape);
        });
        EXPECT_EQ(IDCANCEL, result) << c.what;
        if (!c.closes) {
            EXPECT_EQ(c.rows, rows) << c.what;
            EXPECT_EQ(c.told, std::count(dlg.log.begin(), dlg.log.end(), "errspace")) << c.what;
        }
        // Whatever did not fail does not stay armed for the next case.
        listorder::SortBehind::FailNextForTests(Failure::None);
        listorder::SortBehind::HoldPlacingForTests(false);
    }
}

// A string with a zero byte inside shows up to it, as its plain text would.
TEST(ListBox, ShowsAStringUpToItsFirstZeroByte)
{
    TestDlg dlg;
    std::vector<std::string> shown;
    RunDialog(dlg, [&] {
        dlg.m_list.AddString(CString("ab\0cd", 5));
        dlg.m_list.AddString(CString("b"));
        shown = Texts(dlg.m_list);
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ((std::vector<std::string>{ "ab", "b" }), shown);
}

}  // namespace
