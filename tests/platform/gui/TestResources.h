#pragma once

#include "platform/gui/Afx.h"

// The small resource set of the layer's tests.
inline constexpr UINT IDD_TEST = 200;        // a main dialog
inline constexpr UINT IDD_OWNED = 201;       // a dialog without a minimise box, owned by the main one
inline constexpr UINT IDD_BLANK = 202;       // no controls: its whole client area is painted by the dialog
inline constexpr UINT IDD_LABELLED = 203;    // a list with a label just left of it
inline constexpr UINT IDI_TEST = 128;
inline constexpr UINT IDS_ENTRY = 101;

inline constexpr int IDC_BUTTON = 1001;
inline constexpr int IDC_SECOND = 1002;
inline constexpr int IDC_LIST = 1005;
inline constexpr int IDC_EDIT = 1006;
inline constexpr int IDC_TEXT = 1007;
inline constexpr int IDC_PLAIN_LIST = 1008;
inline constexpr int IDC_LABELLED_LIST = 1009;

// The test icon: red, with a blue top-left pixel to find its corner.
inline constexpr std::uint32_t kIconRed = 0xFFFF0000;
inline constexpr std::uint32_t kIconBlue = 0xFF0000FF;
