#pragma once

// The keeper's X11 server: owns CLIPBOARD on $DISPLAY and answers requests
// for it. Private to the clipboard keeper's files.

#include <string>

namespace gui::keeper {

// Unless ignoreManager, a clipboard manager running makes it reply so and
// end. Returns the process's exit code.
int RunX11Keeper(std::string text, bool ignoreManager);

}  // namespace gui::keeper
