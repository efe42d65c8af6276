#pragma once

// The pieces of the Qt application that the layer relies on. Private to
// platform/gui: only the program's start (Main.cpp) and the test driver
// include this header.

namespace gui {

// Called right after the QApplication is constructed.
void SetUpApplication();

}  // namespace gui
