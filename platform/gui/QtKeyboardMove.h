#pragma once

// The window menu's move with the keyboard. Private to platform/gui: its
// source and QtDialog.cpp include this header.

class QWidget;

namespace gui {

// Moves the window as the classic window menu's move does: the arrow keys
// move it, Return leaves it there, Esc puts it back, and none of the move's
// keys reaches the window. An X11 window manager that takes a keyboard move
// and the keyboard with it does the move; elsewhere the layer does. Under
// Wayland the compositor moves the window with the mouse.
void StartKeyboardMove(QWidget& window);

}  // namespace gui
