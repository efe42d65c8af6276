#pragma once

// Identifiers of the program's resources, shared by res/ and the dialogs.

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_NUKITO_DIALOG 102
#define IDS_FIND_NOT_FOUND 103
#define IDD_FIND 104
#define IDS_ID_FILE_FILTER 105
#define IDR_MAINFRAME 128
#define IDB_TITLE 130

#define IDC_COPY_ID 1001
#define IDC_EXPLAIN 1002
#define IDC_CHANGE_FILE 1003
#define IDC_ID_LIST 1005
#define IDC_ID_EDIT 1006
#define IDC_FILE_NAME 1007

// A window-menu command: its low four bits are the system's, so the value
// must be a multiple of 16 below 0xF000.
#define IDM_ABOUTBOX 0x0010

// Shift+F3: the previous line holding the text to find.
#define IDM_FIND_PREVIOUS 0x8001
