/*
 * Holds the fixed wording for the command line (program name, version and help text) in one
 * constant that callers share by reference.
 */
#include "platform/gui/CommandLine.h"

const CommandLineText& AfxGetCommandLineText()
{
    // Static, so the returned reference stays valid after the call. The values fill the members by
    // position; the usage lines have no commas between them and join into one string, so a comma
    // added there would start another member's value.
    static const CommandLineText text = {
        "nukito",
        NUKITO_VERSION,
        "Usage: nukito [--help | --version | [Qt options] [FILE]]\n"
        "Shows the lines of a text file in a sorted list and copies the member ID of the\n"
        "selected line (three capital letters and five digits) to the clipboard.\n"
        "\n"
        "Options:\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n"
        "  FILE       open FILE after the start, as a change of file does\n"
        "Qt's own options (-platform, -display, ...) are taken as every Qt program\n"
        "takes them.\n"
        "\n"
        "The last chosen file is remembered in Nukito.fnm beside the executable where\n"
        "one is already, or else, for a copy not installed, where you can write that\n"
        "folder; otherwise (an installed copy, or a folder you cannot write) in\n"
        "$XDG_CONFIG_HOME/nukito/Nukito.fnm (~/.config/nukito/Nukito.fnm when\n"
        "XDG_CONFIG_HOME is not set).\n",
    };
    return text;
}
