#include "platform/gui/ClipboardKeeper.h"
#include "platform/gui/CommandLine.h"
#include "platform/gui/CWinApp.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtClipboardHandOff.h"
#include "platform/gui/QtDrop.h"
#include "platform/gui/QtSession.h"
#include "platform/gui/SessionBus.h"

#include <QApplication>
#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// --help and --version print and end; then Qt's options and one file.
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

bool CanOpenX11()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

bool CanOpenWayland()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name)
        name = "wayland-0";
    std::string path = name;
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Where Qt would pick X11 or Wayland, whether either display opens; when
// neither does, says which one did not in one line. Other platforms
// (offscreen for tests, VNC, ...) count as open. An X server is connected
// to only once Qt has failed (without connectX11, a set DISPLAY counts as
// open): a test connection closed just before Qt's own makes the server
// refuse Qt's now and then.
bool DisplayOpens(const char* name, bool connectX11)
{
    std::vector<std::string> candidates;
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    if (!requested.isEmpty()) {
        for (const QByteArray& entry : requested.split(';')) {
            const QByteArray plugin = entry.split(':').first();
            if (plugin == "xcb")
                candidates.push_back("xcb");
            else if (plugin.startsWith("wayland"))
                candidates.push_back("wayland");
            else if (!plugin.isEmpty())
                return true;
        }
    } else {
        if (!Env("WAYLAND_DISPLAY").empty() || Env("XDG_SESSION_TYPE") == "wayland")
            candidates.push_back("wayland");
        candidates.push_back("xcb");
    }
    for (const std::string& candidate : candidates) {
        const bool opens = candidate == "xcb" ? (connectX11 ? CanOpenX11() : !Env("DISPLAY").empty())
                                              : CanOpenWayland();
        if (opens)
            return true;
    }
    const std::string x11 = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    if (x11.empty() && wayland.empty()) {
        std::fprintf(stderr, "%s: no display to open: neither DISPLAY nor WAYLAND_DISPLAY is set\n", name);
        return false;
    }
    std::string tried;
    for (const std::string& candidate : candidates) {
        const std::string shown = candidate == "xcb" ? (x11.empty() ? "(DISPLAY not set)" : x11)
                                                     : (wayland.empty() ? "wayland-0" : wayland);
        tried += (tried.empty() ? "" : " or ") + shown;
    }
    std::fprintf(stderr, "%s: cannot open display %s\n", name, tried.c_str());
    return false;
}

// While the Qt application is being constructed its messages are held
// back: should the window system fail, one line says so instead of Qt's
// lines and abort (naming the display when it is the display that does not
// open); otherwise they go out as usual afterwards.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> g_held;
const char* g_name = "";

// Qt advises reinstalling the program when no platform plugin starts; where
// the Wayland one is simply not installed, its package is the cure.
bool WaylandPluginMissing()
{
    for (const HeldMessage& m : g_held) {
        if (m.text.contains(QLatin1String("Could not find the Qt platform plugin \"wayland")))
            return true;
    }
    return false;
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        if (!DisplayOpens(g_name, true)) {
            std::fflush(stderr);
            std::_Exit(1);
        }
        if (WaylandPluginMissing()) {
            std::fprintf(stderr, "%s: cannot start the window system: Qt's Wayland platform plugin is missing; "
                         "install the package qt6-wayland\n", g_name);
        } else {
            const QString first = text.section(QLatin1Char('\n'), 0, 0);
            std::fprintf(stderr, "%s: cannot start the window system: %s\n", g_name, first.toLocal8Bit().constData());
        }
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_held.push_back({type, context.category ? context.category : "", text});
}

// A standard stream closed by whoever started the program would be the
// number of the next descriptor opened, the X connection say, and what goes
// to it (a warning of Qt's) would corrupt that: each closed one is opened on
// /dev/null, which takes the lowest free number.
void OpenClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

}  // namespace

// The program's entry point: the one application object starts the program
// in InitInstance, whose modal dialogs are the only message loops. Returning
// lets Qt tear down normally, so that on X11 a clipboard manager takes over
// what the program copied; where none runs, a keeper is started first.
int main(int argc, char** argv)
{
    gui::KeeperKind keeper;
    if (gui::IsKeeperCommandLine(argc, argv, keeper))
        return gui::RunClipboardKeeper(keeper);
    // --help and --version open nothing, and a closed stdout fails them.
    std::string file;
    if (const std::optional<int> ended = HandleCommandLine(argc, argv, file))
        return *ended;
    OpenClosedStandardStreams();
    g_name = AfxGetCommandLineText().name;
    if (!DisplayOpens(g_name, false))
        return 1;

    gui::SessionBusSetting bus;
    const QtMessageHandler usual = qInstallMessageHandler(HoldMessage);
    QApplication application(argc, argv);
    bus.Close();
    qInstallMessageHandler(usual);
    for (const HeldMessage& m : g_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        if (usual)
            usual(m.type, context, m.text);
        else
            std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
    }
    g_held.clear();

    if (!file.empty())
        gui::SetCommandLineFile(file);
    gui::SetUpApplication();
    gui::EndOnSignals();
    if (CWinApp* app = AfxGetApp())
        app->InitInstance();
    gui::KeepClipboard();
    return 0;
}
