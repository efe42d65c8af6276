#pragma once

// DIFFERS(clipboard-outlives): a clipboard manager or a keeper of our own serves a copy after the program ends.
// The clipboard of the system we stand in for keeps a text after the
// program that put it there has ended. On X11 a clipboard manager does that
// where one runs; where none does, a small background process of our own
// takes the clipboard over and serves it until another program takes the
// clipboard or the display closes; the same on Wayland. No Qt here: the
// keeper is the program's executable started again with hidden arguments,
// and it never constructs a Qt application. Private to platform/gui: the
// program's start (Main.cpp), the hand-off (QtClipboardHandOff.cpp) and
// ClipboardKeeper.cpp include this header.

#include <string>

namespace gui {

enum class KeeperKind {
    X11,                 // on $DISPLAY, unless a clipboard manager runs there
    X11IgnoringManager,  // on $DISPLAY, whatever owns CLIPBOARD_MANAGER
    Wayland,             // on $WAYLAND_DISPLAY, through the data-control protocol
};

enum class KeeperOutcome {
    Kept,         // a keeper owns the clipboard now
    ManagerRuns,  // a clipboard manager runs: the toolkit's hand-over goes to it
    Failed,       // no keeper could take the clipboard
};

// Starts a detached keeper of that kind for utf8 and waits (a few seconds
// at most) until it owns the clipboard or has found a clipboard manager.
// The keeper is this process's executable, started anew (fork and exec)
// with hidden arguments, in a session of its own, its standard streams on
// /dev/null once it runs.
KeeperOutcome StartClipboardKeeper(const std::string& utf8, KeeperKind kind);

// True when the command line is a keeper's, with its kind.
bool IsKeeperCommandLine(int argc, char** argv, KeeperKind& kind);

// The keeper's main: reads the text from standard input up to its end,
// answers on standard output with one byte ('K' kept, 'M' a manager runs),
// then serves the clipboard. Returns the process's exit code.
int RunClipboardKeeper(KeeperKind kind);

}  // namespace gui
