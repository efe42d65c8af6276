/*
 * Compares the controls of the main dialog and the about box with tables of expected kind, text,
 * position and tab behaviour. A test opens the dialog, takes a snapshot of its controls and walks
 * the focus round with Tab, then closes it and hands table and snapshot to CheckControls. That
 * function converts the table's dialog units to pixels through Pixels and compares entry by entry,
 * so the tables must list the controls in the order in which the snapshot returns them.
 */
#include "DialogFixture.h"

#include "res/ResourceIds.h"

namespace {

// The dialogs as the user meets them, from their layout in dialog units:
// the template font (IPAPGothic for "ＭＳ Ｐゴシック", 9 point) has base
// units of 7 by 13 pixels, so x and width in pixels are x * 7 / 4, y and
// height y * 13 / 8.
struct Expected {
    td::ControlKind kind;
    int id;
    const char* text;  // as shown; null where it is not checked
    int x, y, cx, cy;  // dialog units; a picture's size is in pixels
    bool tabStop;
    bool isDefault;
    // Null skips the check, as it does for text.
    const char* accessibleName;
};

// Multiplies before dividing, so the fraction is cut off only once, at the end. The list at 7, 45
// with size 173 by 160 becomes 12, 73 with size 302 by 260. A picture scales its position only:
// the title at 43, 7 lands on 75, 11 and stays 241 by 23.
td::Rect Pixels(const Expected& e)
{
    if (e.kind == td::ControlKind::Picture)
        return { e.x * 7 / 4, e.y * 13 / 8, e.cx, e.cy };
    return { e.x * 7 / 4, e.y * 13 / 8, e.cx * 7 / 4, e.cy * 13 / 8 };
}

// One string for the whole rectangle lets a single expectation cover all four numbers and print
// both rectangles when it fails.
std::string Describe(const td::Rect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

void CheckControls(const std::vector<Expected>& expected, const std::vector<td::ControlInfo>& shown)
{
    // A fatal failure returns from this function, which keeps the loop from indexing past a
    // shorter snapshot. The calling test carries on.
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const td::ControlInfo& c = shown[i];
        const std::string at = "control " + std::to_string(i + 1);
        EXPECT_EQ(c.kind, e.kind) << at;
        EXPECT_EQ(c.id, e.id) << at;
        // A null text must not reach the comparison, since comparing a std::string with a null
        // pointer is undefined.
        if (e.text) {
            EXPECT_EQ(c.text, e.text) << at;
        }
        EXPECT_EQ(Describe(c.rect), Describe(Pixels(e))) << at;
        EXPECT_EQ(c.tabStop, e.tabStop) << at;
        EXPECT_EQ(c.isDefault, e.isDefault) << at;
        if (e.accessibleName) {
            EXPECT_EQ(c.accessibleName, e.accessibleName) << at;
        }
    }
}

// Where Tab and Shift+Tab take the focus, from where the dialog puts it.
std::vector<int> FocusRound(td::Key key, int steps)
{
    // The starting control counts as the first entry, so the result holds steps + 1 IDs.
    std::vector<int> ids{ td::FocusedControlId() };
    for (int i = 0; i < steps; ++i) {
        td::PressKey(key);
        ids.push_back(td::FocusedControlId());
    }
    return ids;
}

using TemplateTest = DialogTest;

TEST_F(TemplateTest, MainDialogShowsItsControlsWhereTheTemplatePutsThem)
{
    using K = td::ControlKind;
    const std::vector<Expected> expected = {
        { K::Button, IDOK, "終了", 67, 222, 50, 14, true, true, "終了" },
        { K::Button, IDC_COPY_ID, "↑IDをクリップボードへ", 26, 13, 128, 15, true, false, "↑IDをクリップボードへ" },
        { K::Button, IDC_EXPLAIN, "説明", 130, 222, 50, 14, true, false, "説明" },
        { K::Button, IDC_CHANGE_FILE, "ファイルの変更", 7, 221, 49, 15, true, false, "ファイルの変更" },
        { K::List, IDC_ID_LIST, nullptr, 7, 45, 173, 160, true, false, nullptr },
        // The field is named by its label.
        { K::Edit, IDC_ID_EDIT, "", 56, 29, 60, 14, true, false, "ID :" },
        { K::Text, -1, "ID :", 42, 32, 11, 10, false, false, nullptr },
        // The first data exchange has replaced "Static" by the empty path.
        { K::Text, IDC_FILE_NAME, "", 7, 208, 173, 11, false, false, nullptr },
    };
    CNukitoDlg dlg;
    std::vector<td::ControlInfo> shown;
    td::Rect client;
    std::vector<int> forward, backward;
    RunDialog(dlg, [&] {
        shown = td::TopDialogControls();
        client = td::TopWindowGeometry();
        // Six tab stops, so six steps lead back to IDOK and the backward round starts from the
        // same control as the forward one.
        forward = FocusRound(td::Key::Tab, 6);
        backward = FocusRound(td::Key::BackTab, 6);
        td::PressKey(td::Key::Escape);
    });
    // 187 units give 327 pixels and 243 give 394, both rounded down as in Pixels.
    EXPECT_EQ(client.width, 187 * 7 / 4);
    EXPECT_EQ(client.height, 243 * 13 / 8);
    CheckControls(expected, shown);
    const std::vector<int> order = { IDOK, IDC_COPY_ID, IDC_EXPLAIN, IDC_CHANGE_FILE, IDC_ID_LIST, IDC_ID_EDIT, IDOK };
    EXPECT_EQ(forward, order);
    // The order begins and ends with IDOK, so read in reverse it is the round that Shift+Tab
    // makes.
    EXPECT_EQ(backward, std::vector<int>(order.rbegin(), order.rend()));
}

TEST_F(TemplateTest, AboutBoxShowsItsPicturesTextsAndButton)
{
    using K = td::ControlKind;
    const std::vector<Expected> expected = {
        { K::Picture, IDB_TITLE, nullptr, 43, 7, 241, 23, false, false, nullptr },
        { K::Picture, -1, nullptr, 37, 35, 32, 32, false, false, nullptr },
        { K::Text, -1, "Nukito Version 1.1", 65, 32, 119, 8, false, false, nullptr },
        { K::Text, -1,
          "指定行からﾊﾟｿｺﾝ通信のIDを取り出してｸﾘｯﾌﾟﾎﾞｰﾄﾞへ転送します。\n"
          "IDの判別は英文字3文字＋数字５桁です。\n"
          "選択した行からＩＤを取り出してｸﾘｯﾌﾟﾎﾞｰﾄﾞに入れられるので\n"
          "通信ｿﾌﾄで貼り付けを選べばＩＤが送信できます.ｸﾘｯﾌﾟﾎﾞｰﾄﾞへ転送のﾎﾞﾀﾝの他、\n"
          "行のﾀﾞﾌﾞﾙｸﾘｯｸでも可能.",
          7, 111, 249, 47, false, false, nullptr },
        { K::Text, -1,
          "最初に ＩＤファイルを選択します。\n"
          "テキストファイルであれば、どのようなものでもかまいません。\n"
          "選択したファイルは、次回起動したとき自動的に読み込まれます。\n"
          "また、ファイルは表示する際に自動的にソートされます。",
          7, 161, 249, 41, false, false, nullptr },
        { K::Button, IDOK, "OK", 45, 208, 32, 14, true, true, "OK" },
    };
    CNukitoDlg dlg;
    std::vector<td::ControlInfo> shown;
    td::Rect client;
    std::string caption;
    std::vector<int> forward;
    RunDialog(dlg, [&] {
        // The second lambda runs while the about box is open. Its Escape closes the about box, and
        // the one after WhileModal closes the main dialog.
        td::WhileModal([] { td::Click(IDC_EXPLAIN); }, [&] {
            shown = td::TopDialogControls();
            client = td::TopWindowGeometry();
            caption = td::TopWindowCaption();
            forward = FocusRound(td::Key::Tab, 2);
            td::PressKey(td::Key::Escape);
        });
        td::PressKey(td::Key::Escape);
    });
    EXPECT_EQ(caption, "Nukitoの説明とﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_EQ(client.width, 263 * 7 / 4);
    EXPECT_EQ(client.height, 229 * 13 / 8);
    CheckControls(expected, shown);
    // OK is the only tab stop, so Tab keeps the focus where it is.
    EXPECT_EQ(forward, (std::vector<int>{ IDOK, IDOK, IDOK }));
}

}  // namespace
