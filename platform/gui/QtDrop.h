#pragma once

// DIFFERS(desktop-files): a file can come from the desktop, beyond the classic program.
// Files are dropped on a window that accepts them, or named on the command
// line. Private to platform/gui: its sources and its test driver include
// this header.

#include "platform/base/CString.h"
#include "platform/gui/Windows.h"

#include <string>
#include <vector>

class CDialog;

struct HDROP__ {
    std::vector<CString> files;  // CP932 paths
};

namespace gui {

void AcceptFileDrops(HWND hWnd, bool accept);
bool AcceptsFileDrops(HWND hWnd);

// The file named on the command line, in the host's bytes as given; relative
// to the folder the program started in.
void SetCommandLineFile(const std::string& hostPath);
// Once the application's main dialog runs its loop and accepts drops, the
// command line's file reaches it as a drop; only the first time.
void DeliverCommandLineFile(CDialog& dialog);

}  // namespace gui
