#include "platform/gui/ProgramArguments.h"

#include "platform/gui/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gui {

namespace {

// The options every Qt program takes (QGuiApplication's, QApplication's and
// the X11 platform's), and whether each takes a value as the next argument.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},    {"qwindowtitle", true},  {"session", true},
    {"display", true},    {"geometry", true},           {"style", true},         {"stylesheet", true},
    {"qmljsdebugger", true}, {"name", true},            {"title", true},         {"visual", true},
    {"reverse", false},   {"widgetcount", false},       {"sync", false},         {"nograb", false},
    {"dograb", false},
};

// The Qt option an argument names (with one dash or two, and "=value" for
// those that take one), or null.
const QtOption* QtOptionOf(const char* argument, bool& valueAttached)
{
    if (argument[0] != '-' || argument[1] == '\0')
        return nullptr;
    const char* name = argument[1] == '-' ? argument + 2 : argument + 1;
    const char* equals = std::strchr(name, '=');
    const size_t length = equals ? static_cast<size_t>(equals - name) : std::strlen(name);
    for (const QtOption& option : kQtOptions) {
        if (std::strlen(option.name) == length && std::strncmp(option.name, name, length) == 0) {
            if (equals && !option.takesValue)
                return nullptr;
            valueAttached = equals != nullptr;
            return &option;
        }
    }
    return nullptr;
}

int Refuse(const CommandLineText& text, const char* why, const char* argument)
{
    std::fprintf(stderr, "%s: %s '%s'\n", text.name, why, argument);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", text.name);
    return 2;
}

// Qt's own options, left for Qt; at most one FILE, which the program then
// opens (after "--" anything counts as a file name). The platform and the
// display asked for become the environment, where the display check and the
// clipboard keeper look for them.
std::optional<int> HandleFileAndQtOptions(int argc, char** argv, std::string& file)
{
    const CommandLineText& text = AfxGetCommandLineText();
    bool onlyFiles = false;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!onlyFiles && std::strcmp(argument, "--") == 0) {
            onlyFiles = true;
            continue;
        }
        bool valueAttached = false;
        const QtOption* option = onlyFiles ? nullptr : QtOptionOf(argument, valueAttached);
        if (option) {
            const char* value = nullptr;
            if (option->takesValue) {
                if (valueAttached) {
                    value = std::strchr(argument, '=') + 1;
                } else if (i + 1 < argc) {
                    value = argv[++i];
                } else {
                    return Refuse(text, "a value is missing after", argument);
                }
            }
            if (std::strcmp(option->name, "platform") == 0)
                setenv("QT_QPA_PLATFORM", value, 1);
            else if (std::strcmp(option->name, "display") == 0)
                setenv("DISPLAY", value, 1);
            continue;
        }
        if (!onlyFiles && argument[0] == '-' && argument[1] != '\0')
            return Refuse(text, "unknown option", argument);
        if (haveFile)
            return Refuse(text, "more than one file:", argument);
        file = argument;
        haveFile = true;
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv, std::string& file)
{
    const CommandLineText& text = AfxGetCommandLineText();
    if (argc < 2)
        return std::nullopt;
    const char* option = argv[1];
    if (argc == 2 && std::strcmp(option, "--help") == 0) {
        std::fputs(text.help, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(option, "--version") == 0) {
        std::printf("%s %s\n", text.name, text.version);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::fprintf(stderr, "%s: %s takes nothing before or after it\n", text.name, argv[i]);
            std::fprintf(stderr, "Try '%s --help' for more information.\n", text.name);
            return 2;
        }
    }
    return HandleFileAndQtOptions(argc, argv, file);
}

}  // namespace gui
