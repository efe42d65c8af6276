/*
 * Runs dialogs under the test driver and checks what a user would meet: layout, focus, keys, error
 * reports, the clipboard, the window menu and the icons. A test hands RunDialog a script that acts
 * while the dialog is up and ends by closing it. The script stores what it sees in locals captured
 * by reference, and most expectations follow once the dialog has gone. Where an action opens
 * another modal window, WhileModal pairs that action with the script for the inner window, which
 * must close before the outer script can go on. The dialog's log tells which handlers ran, and in
 * what order.
 */
#include "platform/base/Cp932.h"
#include "platform/gui/testing/TestDriver.h"
#include "tests/platform/gui/TestDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace td = testdriver;

namespace {

// A point held in a Rect of no size. Halving drops half a pixel for odd sizes, so comparisons of
// centres allow a difference of 1.
td::Rect Centre(const td::Rect& r)
{
    return {r.x + r.width / 2, r.y + r.height / 2, 0, 0};
}

TEST(Dialog, SizesAndPlacesControlsInDialogUnitsOfItsFont)
{
    // IPAPGothic at 9 points and 96 dpi: 7 pixels across, 13 down per base unit.
    struct Case {
        int id;
        int x, y, cx, cy;
    };
    // Position and size in dialog units, as in the template; the expectations below turn them into
    // pixels.
    const Case cases[] = {
        {IDOK, 67, 222, 50, 14},
        {IDC_LIST, 7, 45, 173, 160},
        {IDC_EDIT, 56, 29, 60, 14},
        {IDC_TEXT, 7, 208, 173, 11},
    };
    TestDlg dlg;
    td::Rect client;
    std::vector<td::Rect> controls;
    // The controls can be measured only while the dialog is open, so the rectangles are collected
    // here and compared later.
    RunDialog(dlg, [&] {
        client = td::TopWindowGeometry();
        for (const Case& c : cases)
            controls.push_back(td::ControlGeometry(c.id));
        td::PressKey(td::Key::Escape);
    });
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height. The multiplication comes first and the division drops the fraction: 187 * 7 / 4 is
    // 327 and 243 * 13 / 8 is 394.
    EXPECT_EQ(187 * 7 / 4, client.width);
    EXPECT_EQ(243 * 13 / 8, client.height);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.x * 7 / 4, controls[i].x) << c.id;
        EXPECT_EQ(c.y * 13 / 8, controls[i].y) << c.id;
        EXPECT_EQ(c.cx * 7 / 4, controls[i].width) << c.id;
        EXPECT_EQ(c.cy * 13 / 8, controls[i].height) << c.id;
    }
}

TEST(Dialog, OpensCentredInTheWorkAreaEachTimeAndOwnedOnesOverTheirOwner)
{
    TestDlg dlg;
    // The same object is opened twice, so a position left over from the first run would show in
    // the second.
    for (int open = 0; open < 2; ++open) {
        td::Rect main, area, owned;
        RunDialog(dlg, [&] {
            main = td::TopWindowGeometry();
            area = td::ScreenWorkArea();
            TestDlg about(IDD_OWNED);
            // The owned dialog opens from inside the script of the main one, which makes the main
            // dialog its owner. Its Esc closes only itself; the Esc after this call closes the
            // main one.
            EXPECT_TRUE(td::WhileModal([&] { about.DoModal(); }, [&] {
                owned = td::TopWindowGeometry();
                td::PressKey(td::Key::Escape);
            }));
            td::PressKey(td::Key::Escape);
        });
        EXPECT_NEAR(Centre(area).x, Centre(main).x, 1) << open;
        EXPECT_NEAR(Centre(area).y, Centre(main).y, 1) << open;
        EXPECT_NEAR(Centre(main).x, Centre(owned).x, 1) << open;
        EXPECT_NEAR(Centre(main).y, Centre(owned).y, 1) << open;
    }
}

TEST(Dialog, FileErrorFromOnInitDialogIsReportedAndTheDialogStaysAtItsTemplatePosition)
{
    TestDlg dlg;
    dlg.throwInInit = true;
    td::MessageBoxInfo report;
    td::Rect where{-1, -1, 0, 0};
    // Neither IDOK nor IDCANCEL, so a result that was never assigned can be told from a real one.
    INT_PTR result = -5;
    // The scripts are taken in the order the modal windows appear. The message box comes first,
    // because the error is thrown in OnInitDialog, before the dialog starts to run.
    EXPECT_TRUE(td::WhileModals([&] { result = dlg.DoModal(); },
                                {[&] {
                                     report = td::ActiveMessageBox();
                                     td::PressMessageBoxOk();
                                 },
                                 [&] {
                                     where = td::TopWindowGeometry();
                                     // It runs on as usual.
                                     td::Click(IDC_BUTTON);
                                     td::Click(IDOK);
                                 }}));
    EXPECT_EQ("/data/roster.txt へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。", report.text);
    EXPECT_EQ("platform_gui_tests", report.caption);
    EXPECT_EQ(td::Icon::Stop, report.icon);
    EXPECT_EQ(&dlg, report.owner);
    // The template's 0,0 is the frame's corner; the client area sits inside it.
    EXPECT_LE(where.x, 8);
    EXPECT_LE(where.y, 40);
    EXPECT_EQ(IDOK, result);
    // Both entries of the button's handler are there, so the dialog still handles clicks in full
    // after the failed initialisation.
    EXPECT_EQ((std::vector<std::string>{"button", "button done"}), dlg.log);
}

TEST(Dialog, FileErrorFromAHandlerIsReportedAndTheDialogRunsOn)
{
    TestDlg dlg;
    dlg.throwInButton = true;
    td::MessageBoxInfo report;
    const INT_PTR result = RunDialog(dlg, [&] {
        // The click doesn't return until the message box is closed, so the box has to be answered
        // from the second script.
        EXPECT_TRUE(td::WhileModal([] { td::Click(IDC_BUTTON); }, [&] {
            report = td::ActiveMessageBox();
            td::PressMessageBoxOk();
        }));
        // With the exception switched off, the second click can reach the end of the handler and
        // log "button done".
        dlg.throwInButton = false;
        td::Click(IDC_BUTTON);
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ("/data/Nukito.fnm へのｱｸｾｽは拒否されました。", report.text);
    EXPECT_EQ("platform_gui_tests", report.caption);
    EXPECT_EQ(td::Icon::Stop, report.icon);
    EXPECT_EQ(&dlg, report.owner);
    EXPECT_EQ(IDCANCEL, result);
    // The first click's handler was abandoned at the error.
    EXPECT_EQ((std::vector<std::string>{"button", "button", "button done", "cancel"}), dlg.log);
}

TEST(Dialog, KeysAndCloseBoxEndItAsTheDialogManagerDoes)
{
    struct Case {
        const char* what;
        int focus;  // 0: leave the focus where the dialog put it
        std::function<void()> act;
        INT_PTR result;
        std::vector<std::string> log;
    };
    // Enter presses the focused button if there is one, here giving 77, and otherwise the default
    // button. Esc goes straight to cancel, while the close box first sends the system command
    // 61536, SC_CLOSE, which then leads to cancel.
    const Case cases[] = {
        {"Enter at start", 0, [] { td::PressKey(td::Key::Enter); }, IDOK, {}},
        {"Enter in the list", IDC_LIST, [] { td::PressKey(td::Key::Enter); }, IDOK, {}},
        {"Enter in the edit", IDC_EDIT, [] { td::PressKey(td::Key::Enter); }, IDOK, {}},
        {"Enter on another button", IDC_SECOND, [] { td::PressKey(td::Key::Enter); }, 77, {}},
        {"Esc", IDC_EDIT, [] { td::PressKey(td::Key::Escape); }, IDCANCEL, {"cancel"}},
        {"close box", 0, [] { td::CloseByCloseBox(); }, IDCANCEL, {"sys 61536", "cancel"}},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so that neither focus nor log carries over.
        TestDlg dlg;
        const INT_PTR result = RunDialog(dlg, [&] {
            if (c.focus)
                td::FocusControl(c.focus);
            c.act();
        });
        EXPECT_EQ(c.result, result) << c.what;
        EXPECT_EQ(c.log, dlg.log) << c.what;
    }
}

TEST(Dialog, FocusStartsOnTheFirstTabStopAndTabFollowsTemplateOrder)
{
    TestDlg dlg;
    std::vector<int> seen;
    RunDialog(dlg, [&] {
        seen.push_back(td::FocusedControlId());
        // Five tabs visit the other four stops and wrap round to the first. The step back after
        // them then has to cross the same wrap the other way.
        for (int i = 0; i < 5; ++i) {
            td::PressKey(td::Key::Tab);
            seen.push_back(td::FocusedControlId());
        }
        td::PressKey(td::Key::BackTab);
        seen.push_back(td::FocusedControlId());
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ((std::vector<int>{IDOK, IDC_BUTTON, IDC_SECOND, IDC_LIST, IDC_EDIT, IDOK, IDC_EDIT}), seen);
}

TEST(Dialog, OkPullsTheControlsIntoTheMembersAndCancelDoesNot)
{
    const std::string typed = "山田 ABC12345";
    for (const bool ok : {true, false}) {
        TestDlg dlg;
        // Set before the dialog opens, to show that members reach the controls at the start. The
        // member holds CP932, while the driver gives and takes UTF-8.
        dlg.m_strText = CString(Utf8ToCp932("ﾌｧｲﾙ名"));
        std::string shown;
        RunDialog(dlg, [&] {
            shown = td::ControlText(IDC_TEXT);
            td::TypeText(IDC_EDIT, typed);
            td::PressKey(ok ? td::Key::Enter : td::Key::Escape);
        });
        EXPECT_EQ("ﾌｧｲﾙ名", shown);
        // After Esc the member is still empty although the text was typed, as only OK copies the
        // controls back.
        EXPECT_EQ(ok ? Utf8ToCp932(typed) : std::string(), dlg.m_strEdit.Bytes()) << ok;
    }
}

TEST(Help, F1AloneShowsThatTheHelpViewerCannotStart)
{
    struct Case {
        int modifiers;
        bool shown;
    };
    // The modifier cases differ only in the key held with F1, and with any of the three no box may
    // appear.
    for (const Case c : {Case{td::NoModifier, true}, Case{td::Shift, false}, Case{td::Ctrl, false}, Case{td::Alt, false}}) {
        TestDlg dlg;
        td::MessageBoxInfo box;
        bool opened = false;
        RunDialog(dlg, [&] {
            td::FocusControl(IDC_LIST);
            // The result tells whether a box came up at all. When none did, the box keeps its
            // initial values, so its contents are compared only in the case that shows one.
            opened = td::WhileModal([&] { td::PressKey(td::Key::F1, c.modifiers); }, [&] {
                box = td::ActiveMessageBox();
                td::PressMessageBoxOk();
            });
            td::PressKey(td::Key::Escape);
        });
        EXPECT_EQ(c.shown, opened) << c.modifiers;
        if (c.shown) {
            EXPECT_EQ("ﾍﾙﾌﾟの起動に失敗しました。", box.text);
            EXPECT_EQ("platform_gui_tests", box.caption);
            EXPECT_EQ(td::Icon::Exclamation, box.icon);
        }
    }
}

TEST(Edit, CopyPutsTheSelectionOnTheClipboardAndAnEmptyOneLeavesIt)
{
    TestDlg dlg;
    dlg.m_strEdit = CString(Utf8ToCp932("山田 ABC12345"));
    std::string all, firstChar, afterCopy, afterEmptyCopy;
    RunDialog(dlg, [&] {
        CWnd* edit = dlg.GetDlgItem(IDC_EDIT);
        // A known text, so that the first copy is seen to replace it.
        td::SetClipboardText("before");
        // Offsets count bytes: the first two are one double-byte character.
        edit->SendMessage(EM_SETSEL, 0, 2);
        firstChar = td::ControlSelectedText(IDC_EDIT);
        // From 0 to -1 selects the whole text, whatever its length.
        edit->SendMessage(EM_SETSEL, 0, -1);
        edit->SendMessage(EM_SCROLLCARET);
        all = td::ControlSelectedText(IDC_EDIT);
        edit->SendMessage(WM_COPY);
        afterCopy = td::ClipboardText();
        // Clears the edit through its member: UpdateData(FALSE) copies members to controls.
        // Selecting everything then selects nothing, and the copy that follows must leave the
        // earlier text on the clipboard.
        dlg.m_strEdit.Empty();
        dlg.UpdateData(FALSE);
        edit->SendMessage(EM_SETSEL, 0, -1);
        edit->SendMessage(WM_COPY);
        afterEmptyCopy = td::ClipboardText();
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ("山", firstChar);
    EXPECT_EQ("山田 ABC12345", all);
    EXPECT_EQ("山田 ABC12345", afterCopy);
    EXPECT_EQ("山田 ABC12345", afterEmptyCopy);
}

// The edit's pixels inside its frame.
std::vector<std::uint32_t> EditPixels(const td::Image& image, const td::Rect& r)
{
    std::vector<std::uint32_t> pixels;
    // Row by row, leaving off two pixels on each side: an edit of 60 by 20 gives 56 * 16, or 896
    // values. One of four pixels or fewer in either direction gives an empty list.
    for (int y = r.y + 2; y < r.y + r.height - 2; ++y)
        for (int x = r.x + 2; x < r.x + r.width - 2; ++x)
            pixels.push_back(image.At(x, y));
    return pixels;
}

// Without the focus the edit draws its selected text as unselected text,
// whether the selection was made before the focus left (it stays, hidden)
// or after (as the copy button selects the text), and with the focus back
// it shows the selection again.
TEST(Edit, HidesItsSelectionWhileItLacksTheFocus)
{
    struct Case {
        const char* what;
        std::function<void()> moveFocus;
    };
    const Case cases[] = {
        {"focus to the list", [] { td::FocusControl(IDC_LIST); }},
        {"focus to a button by Tab", [] { td::PressKey(td::Key::Tab); }},
        {"a button clicked", [] { td::Click(IDC_BUTTON); }},
    };
    for (const Case& c : cases) {
        TestDlg dlg;
        dlg.m_strEdit = "ABC12345";
        std::vector<std::uint32_t> unselected, keptUnfocused, selectedUnfocused, selectedFocused;
        std::string kept;
        RunDialog(dlg, [&] {
            CWnd* edit = dlg.GetDlgItem(IDC_EDIT);
            const td::Rect r = td::ControlGeometry(IDC_EDIT);
            td::FocusControl(IDC_EDIT);
            edit->SendMessage(EM_SETSEL, 0, -1);
            // Taken while the edit still has the focus; this is the one picture that must differ
            // from the others.
            selectedFocused = EditPixels(td::GrabWindow(dlg), r);
            c.moveFocus();
            keptUnfocused = EditPixels(td::GrabWindow(dlg), r);
            kept = td::ControlSelectedText(IDC_EDIT);
            // A start of -1 removes the selection. The picture after it is the reference for
            // unselected text, taken without the focus like the two it is compared with.
            edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), 0);
            unselected = EditPixels(td::GrabWindow(dlg), r);
            // Selects again while the focus is elsewhere, the second way a selection can come
            // about.
            edit->SendMessage(EM_SETSEL, 0, -1);
            selectedUnfocused = EditPixels(td::GrabWindow(dlg), r);
            td::PressKey(td::Key::Escape);
        });
        // Two empty lists would be equal, and the comparisons below would then prove nothing.
        ASSERT_FALSE(unselected.empty()) << c.what;
        EXPECT_EQ("ABC12345", kept) << c.what;
        EXPECT_TRUE(unselected == keptUnfocused) << c.what;
        EXPECT_TRUE(unselected == selectedUnfocused) << c.what;
        // The comparison can tell: with the focus the selection shows.
        EXPECT_FALSE(unselected == selectedFocused) << c.what;
    }
}

TEST(WindowMenu, OpensOnRightClickAndAltSpaceAndSendsItsCommandsThroughTheMap)
{
    TestDlg dlg;
    dlg.appendMenuEntry = true;
    std::vector<td::MenuItem> items;
    bool openedByRightClick = false, openedByAltSpace = false, minimised = false;
    const INT_PTR result = RunDialog(dlg, [&] {
        td::RightClickEmptyArea();
        openedByRightClick = td::WindowMenuOpen();
        // Read while the menu is open and before the dialog is minimised, so the list shows the
        // states of a normal window: Restore is disabled and Minimise enabled.
        items = td::WindowMenuItems();
        EXPECT_TRUE(td::ChooseWindowMenuItemText("項目(&A)..."));
        td::PressKey(td::Key::Space, td::Alt);
        openedByAltSpace = td::WindowMenuOpen();
        EXPECT_TRUE(td::ChooseWindowMenuItem(SC_MINIMIZE));
        minimised = td::IsWindowMinimized(dlg);
        td::RightClickEmptyArea();
        EXPECT_TRUE(td::ChooseWindowMenuItem(SC_CLOSE));
    });
    EXPECT_TRUE(openedByRightClick);
    EXPECT_TRUE(openedByAltSpace);
    EXPECT_TRUE(minimised);
    EXPECT_EQ(IDCANCEL, result);
    // The 16 is 0x0010, the id of the appended entry: the program's own commands and the system's
    // arrive by the same handler. SC_CLOSE is followed by cancel, as with the close box.
    EXPECT_EQ((std::vector<std::string>{"sys 16", "sys " + std::to_string(SC_MINIMIZE), "sys " + std::to_string(SC_CLOSE),
                                        "cancel"}),
              dlg.log);
    // The classic entries of a fixed-size dialog's window menu, then what
    // the program appended.
    const std::vector<td::MenuItem> expected = {
        {false, SC_RESTORE, "元のサイズに戻す(&R)", false},
        {false, SC_MOVE, "移動(&M)", true},
        {false, SC_SIZE, "サイズ変更(&S)", false},
        {false, SC_MINIMIZE, "最小化(&N)", true},
        {false, SC_MAXIMIZE, "最大化(&X)", false},
        {true, 0, "", true},
        {false, SC_CLOSE, "閉じる(&C)\tAlt+F4", true},
        {true, 0, "", true},
        {false, 0x0010, "項目(&A)...", true},
    };
    // Stops the test on a different count, since the loop indexes both lists.
    ASSERT_EQ(expected.size(), items.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].separator, items[i].separator) << i;
        EXPECT_EQ(expected[i].id, items[i].id) << i;
        EXPECT_EQ(expected[i].text, items[i].text) << i;
        EXPECT_EQ(expected[i].enabled, items[i].enabled) << i;
    }
}

TEST(WindowMenu, OfADialogWithoutMinimiseBoxMovesAndCloses)
{
    TestDlg dlg(IDD_OWNED);
    std::vector<td::MenuItem> items;
    RunDialog(dlg, [&] {
        td::RightClickEmptyArea();
        items = td::WindowMenuItems();
        td::ChooseWindowMenuItem(SC_CLOSE);
    });
    // Only Move and Close are left, without separators. The count has to be right before the
    // entries are indexed.
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(SC_MOVE, items[0].id);
    EXPECT_TRUE(items[0].enabled);
    EXPECT_EQ(SC_CLOSE, items[1].id);
    EXPECT_EQ("閉じる(&C)\tAlt+F4", items[1].text);
}

// The window menu's move where no window manager takes it: each arrow key
// moves the window 8 pixels, Return leaves it there, Esc puts it back, and
// every key until then is the move's: Tab keeps the focus in the list,
// Down its selection, Space presses no button, and Esc after the move is
// the dialog's again.
TEST(WindowMenu, MoveTakesEveryKeyUntilReturnOrEsc)
{
    using K = td::Key;
    struct Case {
        const char* name;
        std::vector<K> keys;
        int dx, dy;
    };
    // The offsets are 8 times the net key presses. In "each arrow", one Left against three Right
    // gives 16 across, and two Up against one Down gives -8 down.
    const Case cases[] = {
        {"Return keeps the place", {K::Right, K::Right, K::Right, K::Down, K::Down, K::Enter}, 24, 16},
        {"each arrow", {K::Left, K::Up, K::Up, K::Right, K::Right, K::Right, K::Down, K::Enter}, 16, -8},
        {"Esc puts it back", {K::Right, K::Down, K::Down, K::Escape}, 0, 0},
        {"other keys do nothing", {K::Tab, K::Space, K::Home, K::Down, K::Enter}, 0, 8},
    };
    for (const Case& c : cases) {
        TestDlg dlg;
        td::Rect before, after;
        int focus = 0, selected = -2;
        const INT_PTR result = RunDialog(dlg, [&] {
            dlg.m_list.AddString("ABC00001 one");
            dlg.m_list.AddString("ABC00002 two");
            // Puts both focus and selection on the first row. The second row is there so that a
            // Down that leaked through to the list would have somewhere to go and be noticed.
            td::ClickListRow(IDC_LIST, 0);
            // Drops what the preparation may have logged, so that the final comparison covers the
            // move and the closing only.
            dlg.log.clear();
            before = td::TopWindowGeometry();
            td::RightClickEmptyArea();
            EXPECT_TRUE(td::ChooseWindowMenuItem(SC_MOVE));
            for (K key : c.keys)
                td::PressKey(key);
            // Lets outstanding events run first, so that the position read next is the final one.
            td::ProcessEvents();
            after = td::TopWindowGeometry();
            focus = td::FocusedControlId();
            selected = td::ListSelectedRow(IDC_LIST);
            // The move has ended by now, so this Esc reaches the dialog and closes it with
            // IDCANCEL.
            td::PressKey(K::Escape);
        });
        EXPECT_EQ(before.x + c.dx, after.x) << c.name;
        EXPECT_EQ(before.y + c.dy, after.y) << c.name;
        EXPECT_EQ(IDC_LIST, focus) << c.name;
        EXPECT_EQ(0, selected) << c.name;
        EXPECT_EQ(IDCANCEL, result) << c.name;
        EXPECT_EQ((std::vector<std::string>{"sys " + std::to_string(SC_MOVE), "cancel"}), dlg.log) << c.name;
    }
}

// The classic move keeps the pointer, which holds the title bar by its
// middle, on the screen: at each edge the window stops there, within a step.
TEST(WindowMenu, MoveStopsWithTheTitleBarsMiddleOnTheWorkArea)
{
    struct Case {
        td::Key key;
        // One of the two is zero and the other gives the sign, which later picks the edge to
        // measure against.
        int across, down;  // the direction of the key
    };
    const Case cases[] = {{td::Key::Left, -1, 0}, {td::Key::Right, 1, 0}, {td::Key::Up, 0, -1}, {td::Key::Down, 0, 1}};
    for (const Case& c : cases) {
        TestDlg dlg;
        td::Rect area, after;
        RunDialog(dlg, [&] {
            area = td::ScreenWorkArea();
            td::RightClickEmptyArea();
            EXPECT_TRUE(td::ChooseWindowMenuItem(SC_MOVE));
            // At 8 pixels a step this covers up to 1600 pixels. If that were too few to reach the
            // edge, the check of the gap at the end would fail.
            for (int i = 0; i < 200; ++i)
                td::PressKey(c.key);
            td::PressKey(td::Key::Enter);
            td::ProcessEvents();
            after = td::TopWindowGeometry();
            td::PressKey(td::Key::Escape);
        });
        // The point that has to stay on the work area: the middle of the window across, its top
        // edge down.
        const int x = after.x + after.width / 2, y = after.y;
        // The right limit is the last column of the area, while the bottom limit is the row just
        // under it.
        const int right = area.x + area.width - 1, bottom = area.y + area.height;
        EXPECT_GE(x, area.x) << c.across;
        EXPECT_LE(x, right) << c.across;
        EXPECT_GE(y, area.y) << c.down;
        EXPECT_LE(y, bottom) << c.down;
        // The distance left to the edge the key was heading for. It must be under 8, less than one
        // more step; with Left, for instance, the middle may stand 0 to 7 pixels from the left
        // edge.
        const int gap = c.across < 0 ? x - area.x : c.across > 0 ? right - x : c.down < 0 ? y - area.y : bottom - y;
        EXPECT_LT(gap, 8) << c.across << "," << c.down;
    }
}

TEST(Paint, MinimisedDialogPaintsItsIconCentredOverTheErasedBackground)
{
    TestDlg dlg(IDD_BLANK);
    td::Image normal, minimised;
    HICON dragIcon = nullptr;
    RunDialog(dlg, [&] {
        normal = td::GrabWindow(dlg);
        // Goes through the system command, as a choice from the window menu does.
        dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
        EXPECT_TRUE(dlg.IsIconic());
        minimised = td::GrabWindow(dlg);
        dragIcon = reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON));
        td::CloseByCloseBox();
    });
    // Ensures a margin beside the 32-pixel icon: even at a width of 41 it starts at column 5, so
    // the sample at column 1 is background.
    ASSERT_GT(minimised.width, 40);
    // The 1 rounds an odd remainder up: a width of 101 leaves 69 pixels and puts the icon at 35, a
    // width of 100 leaves 68 and puts it at 34.
    const int x = (minimised.width - 32 + 1) / 2;
    const int y = (minimised.height - 32 + 1) / 2;
    const std::uint32_t background = minimised.At(1, 1);
    EXPECT_EQ(kIconBlue, minimised.At(x, y));
    EXPECT_EQ(kIconRed, minimised.At(x + 1, y + 1));
    EXPECT_EQ(kIconRed, minimised.At(x + 30, y + 31));
    // The icon's transparent corner shows the erased background.
    EXPECT_EQ(background, minimised.At(x + 31, y + 31));
    EXPECT_EQ(background, minimised.At(x - 1, y));
    EXPECT_EQ(background, minimised.At(x, y - 1));
    // The same spot in the picture taken before minimising, to show that the icon is painted only
    // in the minimised state.
    EXPECT_NE(kIconRed, normal.At(x + 1, y + 1));
    EXPECT_EQ(dlg.m_hIcon, dragIcon);
}

TEST(Icons, WmSetIconGivesTheWindowItsBigAndSmallPictures)
{
    TestDlg dlg;
    td::Image before, big, small;
    RunDialog(dlg, [&] {
        // Taken before any icon is set; a width of 0 stands for no picture.
        before = td::WindowIcon(dlg, true);
        // TRUE sets the big icon and FALSE the small one, both from the same handle.
        dlg.SetIcon(dlg.m_hIcon, TRUE);
        dlg.SetIcon(dlg.m_hIcon, FALSE);
        big = td::WindowIcon(dlg, true);
        small = td::WindowIcon(dlg, false);
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ(0, before.width);
    ASSERT_EQ(32, big.width);
    ASSERT_EQ(16, small.width);
    EXPECT_EQ(kIconBlue, big.At(0, 0));
    EXPECT_EQ(kIconRed, big.At(5, 5));
    EXPECT_EQ(kIconBlue, small.At(0, 0));
    // Green here, where the big picture is red at the same place: the small one is a picture of
    // its own, not the big one scaled down.
    EXPECT_EQ(0xFF00FF00u, small.At(5, 5));
}

}  // namespace
