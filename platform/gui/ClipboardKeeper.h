#pragma once

// The clipboard of the system we stand in for keeps a text after the
// program that put it there has ended. On X11 a clipboard manager does that
// where one runs; where none does, a small background process of our own
// takes the CLIPBOARD selection over and serves it until another program
// takes the clipboard or the display closes. No Qt here: the keeper is the
// program's executable started again with kClipboardKeeperArgument, and it
// never constructs a Qt application.

#include <string>

namespace gui {

// The hidden argument that makes the executable a keeper, and the one after
// it that makes it take the clipboard even where a clipboard manager runs.
inline constexpr const char kClipboardKeeperArgument[] = "--internal-clipboard-keeper";
inline constexpr const char kKeeperIgnoresManager[] = "--ignore-manager";

enum class KeeperOutcome {
    Kept,         // a keeper owns the clipboard now
    ManagerRuns,  // a clipboard manager runs: the toolkit's hand-over goes to it
    Failed,       // no keeper could take the clipboard
};

// Starts a detached keeper for utf8 on the X display of $DISPLAY and waits
// (a few seconds at most) until it owns the CLIPBOARD selection or, unless
// ignoreManager, has found a clipboard manager. The keeper is this process's
// executable, started anew (fork and exec), in a session of its own, its
// standard streams on /dev/null once it runs.
KeeperOutcome StartClipboardKeeper(const std::string& utf8, bool ignoreManager);

// The keeper's main: reads the text from standard input up to its end,
// answers on standard output with one byte ('K' kept, 'M' a manager runs),
// then serves the selection. Returns the process's exit code.
int RunClipboardKeeper(bool ignoreManager);

}  // namespace gui
