#pragma once

// The keeper's Wayland server: offers the selection on $WAYLAND_DISPLAY
// through the data-control protocol. Private to the clipboard keeper's
// files.

#include <string>

namespace gui::keeper {

// Returns the process's exit code; fails where the compositor lacks the
// protocol.
int RunWaylandKeeper(std::string text);

}  // namespace gui::keeper
