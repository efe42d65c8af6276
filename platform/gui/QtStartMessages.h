#pragma once

// Qt's messages while the Qt application is being constructed. Private to
// platform/gui: only the program's start (Main.cpp) includes this header.

#include <QtMessageHandler>

namespace gui {

// From here on Qt's messages are held back: should the window system fail,
// one line under the program's name says so instead of Qt's lines and
// abort. Returns the handler that was in place.
QtMessageHandler HoldStartMessages(const char* name);
// Puts usual back and sends it what was held.
void ReleaseStartMessages(QtMessageHandler usual);

}  // namespace gui
