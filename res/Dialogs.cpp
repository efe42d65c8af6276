/*
 * Describes the program's two dialogs and its one string as constant tables. Each dialog entry
 * carries its own size, caption, font and styles and names an array of control rows, which stays
 * private here. The two public tables get external linkage from the header's extern declarations,
 * so that include must stay and the array sizes must match it.
 */
#include "res/Resources.h"

#include "res/ResourceIds.h"

namespace {

// A style with no button type bits is a plain push button; the default one adds BS_DEFPUSHBUTTON.
constexpr DWORD kButton = WS_TABSTOP;

// Rectangles are in dialog units relative to the dialog: the list ends at 7 + 173 = 180, leaving a
// margin of 7 in the 187-wide dialog.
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

const char kExplanation2[] =
    "最初に ＩＤファイルを選択します。\n"
    "テキストファイルであれば、どのようなものでもかまいません。\n"
    "選択したファイルは、次回起動したとき自動的に読み込まれます。\n"
    "また、ファイルは表示する際に自動的にソートされます。";

// The last column names an image and is left out for text rows. The panels are stacked: the first
// ends at 111 + 47 = 158, three units above the second.
const ControlTemplate kAboutControls[] = {
    // kind                    id         text                   x    y    cx   cy  style                                      image
    { ControlKind::Bitmap,     IDB_TITLE, "",                   43,   7, 121,  14, SS_BITMAP,                                 IDB_TITLE },
    { ControlKind::Icon,       -1,        "",                   37,  35,  18,  21, SS_ICON,                                   IDR_MAINFRAME },
    { ControlKind::Static,     -1,        "Nukito Version 1.1", 65,  32, 119,   8, SS_LEFT | SS_NOPREFIX | WS_GROUP },
    { ControlKind::Static,     -1,        kExplanation1,         7, 111, 249,  47, SS_LEFT | SS_SUNKEN | WS_BORDER | WS_GROUP },
    { ControlKind::Static,     -1,        kExplanation2,         7, 161, 249,  41, SS_LEFT | SS_SUNKEN | WS_BORDER | WS_GROUP },
    { ControlKind::PushButton, IDOK,      "OK",                 45, 208,  32,  14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP },
};

}  // namespace

// The main dialog alone has WS_VISIBLE, a minimize box and WS_EX_APPWINDOW.
const DialogTemplate kDialogs[2] = {
    { IDD_NUKITO_DIALOG, 0, 0, 187, 243, "Nukito-行からIDのみをクリップボードへ転送します", 9, "ＭＳ Ｐゴシック",
      WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
      WS_EX_APPWINDOW, kMainControls },
    { IDD_ABOUTBOX, 0, 0, 263, 229, "Nukitoの説明とﾊﾞｰｼﾞｮﾝ情報", 9, "ＭＳ Ｐゴシック",
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
      0, kAboutControls },
};

// The ampersand makes A the menu item's access key.
const StringResource kStrings[1] = {
    { IDS_ABOUTBOX, "ﾊﾞｰｼﾞｮﾝ情報(NKTO) (&A)..." },
};
