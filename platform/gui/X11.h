#pragma once

// The calls to the X server and its window manager that the layer makes:
// the one atom lookup, the frame's Motif hints and the manager's keyboard
// move. Free of Qt, so that the clipboard keeper and the start, which run
// without a Qt application, use them too. Private to platform/gui:
// QtDialog.cpp, QtKeyboardMove.cpp, QtWindowName.cpp, ClipboardKeeperX11.cpp
// and SessionBus.cpp include this header, and so do the X clients that the
// end-to-end tests run beside the program.

#include "platform/base/Types.h"

#include <xcb/xcb.h>

namespace gui::x11 {

// The atom named `name`, or XCB_ATOM_NONE where the server gives none. With
// onlyIfExists an atom no client has made yet is not made (and is NONE).
xcb_atom_t AtomOf(xcb_connection_t* c, const char* name, bool onlyIfExists = false);

// The root window of the connection's first screen.
xcb_window_t RootOf(xcb_connection_t* c);

// What the frame of `window` offers for a dialog of `style` (WS_CAPTION,
// WS_SYSMENU, WS_MINIMIZEBOX), in the Motif hints that window managers read
// when the window is mapped.
void SetFrameHints(xcb_connection_t* c, xcb_window_t window, DWORD style);

// The directions of _NET_WM_MOVERESIZE that the keyboard move sends.
inline constexpr uint32_t kMoveKeyboard = 10;
inline constexpr uint32_t kMoveCancel = 11;

// Whether the window manager says it takes _NET_WM_MOVERESIZE.
bool ManagerTakesMoves(xcb_connection_t* c);

// Asks the window manager to start (kMoveKeyboard) or call off (kMoveCancel)
// a move of `window`, the pointer being at (x, y) on the screen.
void SendMoveResize(xcb_connection_t* c, xcb_window_t window, int x, int y, uint32_t direction);

}  // namespace gui::x11
