/*
 * Checks whether an X11 or Wayland display can be reached before Qt tries. DisplayOpens lists
 * candidates from QT_QPA_PLATFORM or, without it, from the session's variables, and succeeds at
 * the first that opens. Only when none does is one line written to stderr.
 */
#include "platform/gui/DisplayProbe.h"

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace gui {

namespace {

bool CanOpenX11()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

bool CanOpenWayland()
{
    // An unset name falls back to wayland-0, and a relative one is looked up in XDG_RUNTIME_DIR,
    // as libwayland does.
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
    // The path must leave room for its terminating null: with a 108-byte sun_path, 107 characters
    // is the longest that fits.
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

// An unset variable and an empty one look the same to callers.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool DisplayOpens(const char* name, bool connectX11)
{
    std::vector<std::string> candidates;
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    if (!requested.isEmpty()) {
        for (const QByteArray& entry : requested.split(';')) {
            // An entry may carry options after a colon: "xcb:a=b" counts as xcb.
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
        // With connectX11 false a set DISPLAY is enough, while a Wayland candidate is tested by
        // connecting to its socket.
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
        // With WAYLAND_DISPLAY wayland-1 and DISPLAY :0 both tried, the line ends in "wayland-1 or
        // :0".
        const std::string shown = candidate == "xcb" ? (x11.empty() ? "(DISPLAY not set)" : x11)
                                                     : (wayland.empty() ? "wayland-0" : wayland);
        tried += (tried.empty() ? "" : " or ") + shown;
    }
    std::fprintf(stderr, "%s: cannot open display %s\n", name, tried.c_str());
    return false;
}

}  // namespace gui
