#pragma once

// Whether the display the window system would use opens, before Qt tries.
// Private to platform/gui: only the program's start (Main.cpp) and its
// start-up messages include this header.

namespace gui {

// Where Qt would pick X11 or Wayland, whether either display opens; when
// neither does, says which one did not in one line. Other platforms
// (offscreen for tests, VNC, ...) count as open. An X server is connected
// to only once Qt has failed (without connectX11, a set DISPLAY counts as
// open): a test connection closed just before Qt's own makes the server
// refuse Qt's now and then.
bool DisplayOpens(const char* name, bool connectX11);

}  // namespace gui
