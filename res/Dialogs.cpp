/*
 * Describes the program's three dialogs, its strings and its keyboard shortcuts as constant
 * tables. The controls of each dialog stand in a table of their own, which the dialog's entry in
 * kDialogs refers to, so the control tables come first. Positions and sizes are in dialog units,
 * which grow with the dialog's font, so changing a font rescales the whole layout. The ids from
 * ResourceIds.h tie an entry to the code that uses it.
 */
#include "res/Resources.h"

#include "res/ResourceIds.h"

namespace {

// BS_PUSHBUTTON is zero, so a button with this style alone is a plain push button that the Tab key
// reaches; only the default button adds a style of its own.
constexpr DWORD kButton = WS_TABSTOP;

// The rows are placed by hand and leave little room: the list ends at 45 + 160 = 205, the file
// name runs from 208 to 219, and the buttons start at 221. Making the list taller means moving
// everything below it and raising the dialog's height of 243. Controls with the id -1 are fixed
// labels that are not looked up by id.
const ControlTemplate kMainControls[] = {
    // kind                    id               text                       x    y    cx   cy   style
    { ControlKind::PushButton, IDOK,            "終了",                    67, 222,  50,  14, BS_DEFPUSHBUTTON | kButton },
    { ControlKind::PushButton, IDC_COPY_ID,     "↑IDをクリップボードへ",  26,  13, 128,  15, kButton },
    { ControlKind::PushButton, IDC_EXPLAIN,     "説明",                   130, 222,  50,  14, kButton },
    { ControlKind::PushButton, IDC_CHANGE_FILE, "ファイルの変更",           7, 221,  49,  15, kButton },
    { ControlKind::ListBox,    IDC_ID_LIST,     "",                         7,  45, 173, 160,
      LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP },
    { ControlKind::Edit,       IDC_ID_EDIT,     "",                        56,  29,  60,  14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP },
    { ControlKind::Static,     -1,              "ID :",                    42,  32,  11,  10, SS_LEFT | WS_GROUP },
    { ControlKind::Static,     IDC_FILE_NAME,   "Static",                   7, 208, 173,  11, SS_LEFT | SS_SUNKEN | WS_BORDER | WS_GROUP },
};

// Each explanation keeps its own line breaks; the texts mix half- and
// full-width forms on purpose.
const char kExplanation1[] =
    "指定行からﾊﾟｿｺﾝ通信のIDを取り出してｸﾘｯﾌﾟﾎﾞｰﾄﾞへ転送します。\n"
    "IDの判別は英文字3文字＋数字５桁です。\n"
    "選択した行からＩＤを取り出してｸﾘｯﾌﾟﾎﾞｰﾄﾞに入れられるので\n"
    "通信ｿﾌﾄで貼り付けを選べばＩＤが送信できます.ｸﾘｯﾌﾟﾎﾞｰﾄﾞへ転送のﾎﾞﾀﾝの他、\n"
    "行のﾀﾞﾌﾞﾙｸﾘｯｸでも可能.";

// At 8 dialog units a line, these four lines take 32 of the 41 units their control in the about
// box is high. That control ends at 161 + 41 = 202 and the OK button starts at 208, so a longer
// text needs the button moved too.
const char kExplanation2[] =
    "最初に ＩＤファイルを選択します。\n"
    "テキストファイルであれば、どのようなものでもかまいません。\n"
    "選択したファイルは、次回起動したとき自動的に読み込まれます。\n"
    "また、ファイルは表示する際に自動的にソートされます。";

// Only the bitmap and the icon name an image in the last column; the other rows leave it at its
// default. The explanations are 249 wide with a margin of 7 on either side, which makes up the
// dialog's width of 263.
const ControlTemplate kAboutControls[] = {
    // kind                    id         text                   x    y    cx   cy  style                                      image
    { ControlKind::Bitmap,     IDB_TITLE, "",                   43,   7, 121,  14, SS_BITMAP,                                 IDB_TITLE },
    { ControlKind::Icon,       -1,        "",                   37,  35,  18,  21, SS_ICON,                                   IDR_MAINFRAME },
    { ControlKind::Static,     -1,        "Nukito Version 1.1", 65,  32, 119,   8, SS_LEFT | SS_NOPREFIX | WS_GROUP },
    { ControlKind::Static,     -1,        kExplanation1,         7, 111, 249,  47, SS_LEFT | SS_SUNKEN | WS_BORDER | WS_GROUP },
    { ControlKind::Static,     -1,        kExplanation2,         7, 161, 249,  41, SS_LEFT | SS_SUNKEN | WS_BORDER | WS_GROUP },
    { ControlKind::PushButton, IDOK,      "OK",                 45, 208,  32,  14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP },
};

// The find box: the texts are the platform's own find box's in Japanese;
// the layout is ours.
const ControlTemplate kFindControls[] = {
    // kind                     id                   text                           x    y    cx   cy  style
    { ControlKind::Static,      -1,                  "検索する文字列(&N):",          6,   9,  62,   8, SS_LEFT },
    { ControlKind::Edit,        IDC_FIND_WHAT,       "",                            70,   7, 126,  12, ES_AUTOHSCROLL | WS_BORDER | WS_GROUP | WS_TABSTOP },
    { ControlKind::CheckBox,    IDC_FIND_MATCH_CASE, "大文字と小文字を区別する(&C)",  6,  40, 106,  12, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP },
    { ControlKind::GroupBox,    -1,                  "方向",                       114,  24,  82,  30, BS_GROUPBOX | WS_GROUP },
    { ControlKind::RadioButton, IDC_FIND_UP,         "上へ(&U)",                   120,  37,  34,  12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP },
    { ControlKind::RadioButton, IDC_FIND_DOWN,       "下へ(&D)",                   156,  37,  36,  12, BS_AUTORADIOBUTTON },
    { ControlKind::PushButton,  IDOK,                "次を検索(&F)",               202,   5,  50,  14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP },
    { ControlKind::PushButton,  IDCANCEL,            "キャンセル",                 202,  23,  50,  14, WS_TABSTOP },
};

// With FVIRTKEY the key is a virtual-key code, and a letter's code is its capital: a small 'f'
// would be the code of a key on the number pad. F3 and Shift+F3 need an entry each because the
// shift state is part of the match.
const ACCEL kMainKeys[] = {
    { FVIRTKEY | FCONTROL, 'F',   ID_EDIT_FIND },
    { FVIRTKEY,            VK_F3, ID_EDIT_REPEAT },
    { FVIRTKEY | FSHIFT,   VK_F3, IDM_FIND_PREVIOUS },
};

}  // namespace

// These tables are const, so they are visible to other sources only because Resources.h declares
// them extern before this point. The bound 3 is repeated there, and the two must change together
// when a dialog is added. Only the main dialog has WS_VISIBLE.
const DialogTemplate kDialogs[3] = {
    { IDD_NUKITO_DIALOG, 0, 0, 187, 243, "Nukito-行からIDのみをクリップボードへ転送します", 9, "ＭＳ Ｐゴシック",
      WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
      WS_EX_APPWINDOW, kMainControls },
    { IDD_ABOUTBOX, 0, 0, 263, 229, "Nukitoの説明とﾊﾞｰｼﾞｮﾝ情報", 9, "ＭＳ Ｐゴシック",
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
      0, kAboutControls },
    { IDD_FIND, 0, 0, 258, 62, "検索", 9, "ＭＳ Ｐゴシック",
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
      0, kFindControls },
};

// A new string needs its id in ResourceIds.h and the bound raised here and in Resources.h.
const StringResource kStrings[3] = {
    { IDS_ABOUTBOX, "ﾊﾞｰｼﾞｮﾝ情報(NKTO) (&A)..." },
    // The text to find in place of %s.
    { IDS_FIND_NOT_FOUND, "\"%s\" が見つかりません。" },
    // The chooser's filter: one entry, "description|patterns|".
    { IDS_ID_FILE_FILTER, "IDﾌｧｲﾙ(*.*) | *.*|" },
};

// IDR_MAINFRAME is also the image of the about box's icon; the same number can serve both because
// accelerators and icons are kept in separate tables.
const AcceleratorTable kAccelerators[1] = {
    { IDR_MAINFRAME, kMainKeys },
};
