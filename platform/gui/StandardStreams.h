#pragma once

// The standard streams as the program starts. Private to platform/gui:
// only the program's start (Main.cpp) includes this header.

namespace gui {

// A standard stream closed by whoever started the program would be the
// number of the next descriptor opened, the X connection say, and what goes
// to it (a warning of Qt's) would corrupt that: each closed one is opened on
// /dev/null, which takes the lowest free number.
void OpenClosedStandardStreams();

}  // namespace gui
