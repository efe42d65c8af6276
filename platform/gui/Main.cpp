#include "platform/gui/ClipboardKeeper.h"
#include "platform/gui/CommandLine.h"
#include "platform/gui/CWinApp.h"
#include "platform/gui/QtLayer.h"

#include <QApplication>
#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// --help and --version print and end; anything else on the command line is
// an error, as the program takes none.
std::optional<int> HandleCommandLine(int argc, char** argv)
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
    const bool known = std::strcmp(option, "--help") == 0 || std::strcmp(option, "--version") == 0;
    if (known)
        std::fprintf(stderr, "%s: %s takes nothing after it\n", text.name, option);
    else if (option[0] == '-')
        std::fprintf(stderr, "%s: unknown option '%s'\n", text.name, option);
    else
        std::fprintf(stderr, "%s: unexpected argument '%s'\n", text.name, option);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", text.name);
    return 2;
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
    if (const std::optional<int> ended = HandleCommandLine(argc, argv))
        return *ended;
    g_name = AfxGetCommandLineText().name;
    if (!DisplayOpens(g_name, false))
        return 1;

    const QtMessageHandler usual = qInstallMessageHandler(HoldMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(usual);
    for (const HeldMessage& m : g_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        if (usual)
            usual(m.type, context, m.text);
        else
            std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
    }
    g_held.clear();

    gui::SetUpApplication();
    gui::EndOnSignals();
    if (CWinApp* app = AfxGetApp())
        app->InitInstance();
    gui::KeepClipboard();
    return 0;
}
