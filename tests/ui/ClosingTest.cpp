/*
 * Closes the main dialog in each supported way and checks two traces of it: the value DoModal
 * returned, and m_strId, which takes the typed text only when the dialog ended with IDOK. A table
 * of closing actions feeds one parameterized test. The plain tests after it cover a signal with
 * two modal windows open and which control Enter acts on.
 */
#include "DialogFixture.h"

#include "res/ResourceIds.h"

#include <csignal>

namespace {

struct CloseCase {
    const char* name;
    std::function<void()> close;
    INT_PTR result;
    const char* idAfter;  // m_strId once DoModal returned
};

// Each case types into the ID field first, so that a data exchange on
// closing shows in m_strId.
const CloseCase kCloseCases[] = {
    { "EnterInTheIdField", [] { td::FocusControl(IDC_ID_EDIT); td::PressKey(td::Key::Enter); }, IDOK, "typed" },
    { "EnterInTheList", [] { td::FocusControl(IDC_ID_LIST); td::PressKey(td::Key::Enter); }, IDOK, "typed" },
    { "ExitButton", [] { td::Click(IDOK); }, IDOK, "typed" },
    { "Escape", [] { td::PressKey(td::Key::Escape); }, IDCANCEL, "" },
    { "CloseBox", [] { td::CloseByCloseBox(); }, IDCANCEL, "" },
    // A signal from the session ends it as the close box does.
    { "Sigterm", [] { td::EndProgramOnSignals(); raise(SIGTERM); EXPECT_TRUE(td::WaitUntilTopWindowEnds(2000)); },
      IDCANCEL, "" },
};

class ClosingTest : public DialogTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTest, EndsTheDialog)
{
    // The record has to be on disk before the dialog starts, because that is when the remembered
    // file is loaded.
    WriteRecord(WriteIdFile("ids.txt", kIdFirstFile));
    CNukitoDlg dlg;
    INT_PTR result = RunDialog(dlg, [&] {
        td::TypeText(IDC_ID_EDIT, "typed");
        GetParam().close();
    });
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(dlg.m_strId.Bytes(), GetParam().idAfter);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingTest, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ClosingKeysTest = DialogTest;

TEST_F(ClosingKeysTest, ASignalWhileTheAboutBoxIsOpenEndsBothInnermostFirst)
{
    // Must come before raise: SIGHUP's default action would kill the whole test process.
    td::EndProgramOnSignals();
    CNukitoDlg dlg;
    std::vector<UINT> ended;
    const INT_PTR result = RunDialog(dlg, [&] {
        td::RightClickEmptyArea();
        EXPECT_TRUE(td::WhileModal([] { td::ChooseWindowMenuItem(IDM_ABOUTBOX); }, [&] {
            raise(SIGHUP);
            // An ID is noted only when the wait succeeds, so a window that stays open shows as a
            // missing entry in the comparison below.
            if (td::WaitUntilTopWindowEnds(2000))
                ended.push_back(td::TopDialogTemplateId());
        }));
        // The main dialog's close comes once the about box's loop has returned.
        if (td::WaitUntilTopWindowEnds(2000))
            ended.push_back(td::TopDialogTemplateId());
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(ended, (std::vector<UINT>{IDD_ABOUTBOX, IDD_NUKITO_DIALOG}));
}

TEST_F(ClosingKeysTest, EnterRightAfterStartUpEndsWithOk)
{
    CNukitoDlg dlg;
    // No focus is set first, so this depends on where the focus lies at start-up.
    EXPECT_EQ(RunDialog(dlg, [] { td::PressKey(td::Key::Enter); }), IDOK);
}

TEST_F(ClosingKeysTest, EnterOnAnotherButtonPressesThatButton)
{
    // Known contents make a button press that did nothing show up as "before".
    td::SetClipboardText("before");
    WriteRecord(WriteIdFile("ids.txt", kIdFirstFile));
    CNukitoDlg dlg;
    std::string clipboard;
    RunDialog(dlg, [&] {
        td::ClickListRow(IDC_ID_LIST, 3);
        td::FocusControl(IDC_COPY_ID);
        td::PressKey(td::Key::Enter);
        clipboard = td::ClipboardText();
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ(clipboard, "KQR70315");
}

}  // namespace
