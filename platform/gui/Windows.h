#pragma once

#include "platform/base/Types.h"

// The window system's vocabulary that the program uses: handles, message
// and notification codes, styles and the few free functions it calls.
// Handles are opaque; the layer owns what they point to.

struct HWND__;
struct HICON__;
struct HDC__;
struct HMENU__;
struct HDROP__;
struct HACCEL__;
using HWND = HWND__*;
using HICON = HICON__*;
using HCURSOR = HICON__*;
using HDC = HDC__*;
using HMENU = HMENU__*;
using HDROP = HDROP__*;
using HACCEL = const HACCEL__*;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CRect : public RECT {
public:
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

inline constexpr WPARAM MAKEWPARAM(UINT low, UINT high) { return (WPARAM)((low & 0xFFFF) | ((high & 0xFFFF) << 16)); }
inline constexpr UINT LOWORD(WPARAM w) { return (UINT)(w & 0xFFFF); }
inline constexpr UINT HIWORD(WPARAM w) { return (UINT)((w >> 16) & 0xFFFF); }

// Window messages.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_COPY = 0x0301;
// wParam: the HDROP of the files dropped on a window that accepts them.
inline constexpr UINT WM_DROPFILES = 0x0233;

// Edit control messages.
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_SCROLLCARET = 0x00B7;

// List box messages and their error result.
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCARETINDEX = 0x019F;
// The layer's own: the row of the next line holding a text (lParam: a
// const LBFINDTEXT*), LB_ERR for none.
inline constexpr UINT LB_FINDTEXT = 0x0400 + 0x7F02;
struct LBFINDTEXT {
    int after;          // the search starts past this row; -1 for none
    const char* text;   // CP932, zero-terminated
    bool down;
    bool matchCase;
};
// The layer's own: LB_ADDSTRING with a const CString* in lParam, whose bytes
// the list may share instead of copying them.
inline constexpr UINT LB_ADDCSTRING = 0x0400 + 0x7F01;
inline constexpr int LB_ERR = -1;

// Button messages and states.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;

// Notification codes carried in the high word of WM_COMMAND's wParam.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;
inline constexpr UINT LBN_ERRSPACE = 0xFFFE;  // -2 as the high word holds it

// WM_SETICON.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// Window-menu commands.
inline constexpr UINT SC_SIZE = 0xF000;
inline constexpr UINT SC_MOVE = 0xF010;
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_RESTORE = 0xF120;

// Menu item flags.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// System metrics.
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;

// Dialog results and the framework's help command.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr UINT ID_HELP = 0xE146;
// The controls a find box's template holds for the find box to work them.
inline constexpr int IDC_FIND_WHAT = 0x0480;
inline constexpr int IDC_FIND_MATCH_CASE = 0x0411;
inline constexpr int IDC_FIND_UP = 0x0420;
inline constexpr int IDC_FIND_DOWN = 0x0421;

// The framework's find commands: open the find box, find the next hit.
inline constexpr UINT ID_EDIT_FIND = 0xE102;
inline constexpr UINT ID_EDIT_REPEAT = 0xE128;

// Message box types.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;

// Open-file dialog flags.
inline constexpr DWORD OFN_HIDEREADONLY = 0x0004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x0008;

// Window styles.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_BITMAP = 0x000E;
inline constexpr DWORD SS_NOPREFIX = 0x0080;
inline constexpr DWORD SS_SUNKEN = 0x1000;

// Virtual keys.
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_F3 = 0x72;

// A key message as the message loop hands it to PreTranslateMessage.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// An accelerator: a key with its shift keys, and the command it sends.
inline constexpr unsigned char FVIRTKEY = 0x01;
inline constexpr unsigned char FSHIFT = 0x04;
inline constexpr unsigned char FCONTROL = 0x08;
inline constexpr unsigned char FALT = 0x10;
struct ACCEL {
    unsigned char fVirt;
    unsigned short key;  // a virtual key; letters and digits are their capitals
    unsigned short cmd;
};

// Sends a message to a window or control and returns its result.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Texts are CP932 bytes. Returns the pressed button (IDOK here).
int MessageBoxA(HWND hWndOwner, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType);

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem);
int GetSystemMetrics(int nIndex);
BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon);
BOOL IsIconic(HWND hWnd);

// The files of a WM_DROPFILES: with iFile 0xFFFFFFFF, how many there are;
// else the length in bytes of that file's CP932 path, copied into lpszFile
// (at most cch bytes, the last a zero) when it is given.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPTSTR lpszFile, UINT cch);
// The drop belongs to the layer and ends with the message; nothing to free.
void DragFinish(HDROP hDrop);

// DIFFERS(no-help-viewer): this platform has no help viewer, so this always fails.
BOOL WinHelpA(HWND hWndMain, LPCTSTR lpszHelp, UINT uCommand, UINT_PTR dwData);

// The accelerator table of the program's resources with this id; null when
// there is none.
HACCEL LoadAccelerators(UINT id);
// A WM_KEYDOWN whose key and shift keys an entry of the table names becomes
// that entry's WM_COMMAND, sent to hWnd; nonzero then.
int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, MSG* lpMsg);
// Whether a shift key is down, in the high bit, as the key message being
// handled found it.
short GetKeyState(int nVirtKey);

// A message number of its own for each name, the same for the same name,
// from 0xC000 on; for messages between windows, such as the find box's.
UINT RegisterWindowMessageA(LPCTSTR lpString);

// Process error mode: nothing to switch off here, there are no critical-error boxes.
UINT SetErrorMode(UINT uMode);
