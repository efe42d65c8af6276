#pragma once

// How the program ends: on a signal, or from inside. Private to
// platform/gui: its sources and its test driver include this header.

namespace gui {

// DIFFERS(signals-close): SIGTERM, SIGINT and SIGHUP end the program as the close box does.
// Each modal window open, innermost first, gets its close, and so does any that
// opens while the program is ending.
void EndOnSignals();
// The same, from inside the program's own thread.
void EndProgram();
bool ProgramEnding();
// The test driver's: windows opened from now on stay open again.
void ForgetProgramEnding();

}  // namespace gui
