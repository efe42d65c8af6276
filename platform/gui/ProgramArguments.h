#pragma once

// The program's own command line. Private to platform/gui: only the
// program's start (Main.cpp) includes this header.

#include <optional>
#include <string>

namespace gui {

// DIFFERS(help-version): --help and --version print and end; the classic program has no options.
// Then come Qt's options and one file, which lands in file. Returns the exit code when the program ends here.
std::optional<int> HandleCommandLine(int argc, char** argv, std::string& file);

}  // namespace gui
