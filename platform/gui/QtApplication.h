#pragma once

// The pieces of the Qt application that the layer relies on. Private to
// platform/gui: the program's start (Main.cpp) and the test driver set the
// application up; QtDialog.cpp, QtKeyboardMove.cpp and QtWindowName.cpp
// take its X connection.

struct xcb_connection_t;

namespace gui {

// Called right after the QApplication is constructed.
void SetUpApplication();

// The application's connection to the X server; null on any other platform.
xcb_connection_t* X11Connection();

}  // namespace gui
