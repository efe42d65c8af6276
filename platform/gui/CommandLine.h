#pragma once

// What the executable says about itself when asked on its command line.
// The program defines it; the layer's entry point prints it.
struct CommandLineText {
    const char* name;     // the command, as in its messages
    const char* version;  // printed by --version after the name
    const char* help;     // printed whole by --help (UTF-8)
};

const CommandLineText& AfxGetCommandLineText();
