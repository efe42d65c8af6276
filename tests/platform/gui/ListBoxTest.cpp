#include "platform/gui/testing/TestDriver.h"
#include "tests/platform/gui/TestDialog.h"
#include "tests/platform/base/FileFixtures.h"
#include "platform/base/CStdioFile.h"
#include "platform/base/CStringArray.h"
#include "tests/platform/list/ReferenceOrder.h"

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
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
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

TEST(ListBox, TheFocusedListFramesItsCaretLineWithOrWithoutASelection)
{
    struct Case {
        const char* what;
        std::function<void()> act;
        int row;      // the caret line
        bool framed;
    };
    const Case cases[] = {
        {"tab in, nothing selected",
         [] {
             for (int i = 0; i < 8 && td::FocusedControlId() != IDC_LIST; ++i)
                 td::PressKey(td::Key::Tab);
         },
         0, true},
        {"selected by a click", [] { td::ClickListRow(IDC_LIST, 2); }, 2, true},
        {"selected, then the focus moves on",
         [] {
             td::ClickListRow(IDC_LIST, 2);
             td::FocusControl(IDC_EDIT);
         },
         2, false},
        {"nothing selected, focus elsewhere", [] { td::FocusControl(IDC_EDIT); }, 0, false},
    };
    for (const Case& c : cases) {
        TestDlg dlg;
        td::Image image;
        td::Rect row;
        RunDialog(dlg, [&] {
            for (const char* line : {"one", "two", "three"})
                dlg.m_list.AddString(line);
            c.act();
            row = td::ListRowGeometry(IDC_LIST, c.row);
            image = td::GrabWindow(dlg);
            td::PressKey(td::Key::Escape);
        });
        ASSERT_GT(row.height, 4) << c.what;
        const int off = EdgePixelsOffBackground(image, row);
        if (c.framed)
            EXPECT_GE(off, row.height / 3) << c.what;
        else
            EXPECT_EQ(off, 0) << c.what;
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
    std::uint32_t seed = 777;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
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
