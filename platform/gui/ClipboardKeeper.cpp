#include "platform/gui/ClipboardKeeper.h"

#include "platform/gui/wlr-data-control-client.h"

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace gui {

namespace {

constexpr char kKept = 'K';
constexpr char kManagerRuns = 'M';

// The hidden arguments: the first makes the executable a keeper, the one
// after it chooses the kind.
constexpr const char kKeeperArgument[] = "--internal-clipboard-keeper";
constexpr const char kIgnoreManagerArgument[] = "--ignore-manager";
constexpr const char kWaylandArgument[] = "--wayland";

// How long the program waits for its keeper at exit.
constexpr int kStartTimeoutMs = 5000;

struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

xcb_atom_t Intern(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                       &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_window_t SelectionOwner(xcb_connection_t* c, xcb_atom_t selection)
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    return reply ? reply->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// STRING is ISO 8859-1: characters beyond it become '?'.
std::string Latin1Of(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = 1;
        unsigned int code = lead;
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
            code = lead & 0x1F;
            if (i + 1 < utf8.size())
                code = (code << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
        }
        out += code < 0x100 && length <= 2 ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}

bool ReadAll(int fd, std::string& out)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

void Answer(char status)
{
    while (write(STDOUT_FILENO, &status, 1) < 0 && errno == EINTR) {
    }
    // From here on the keeper holds nothing of the program's streams.
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        close(devnull);
    }
}

// A server time to own the selection from (ICCCM: not CurrentTime): the
// time stamp of a property change on our own window.
xcb_timestamp_t ServerTime(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == window && notify->atom == property)
                return notify->time;
        }
    }
    return XCB_CURRENT_TIME;
}

class Keeper {
public:
    Keeper(xcb_connection_t* c, xcb_window_t window, xcb_timestamp_t since, std::string utf8)
        : m_c(c), m_window(window), m_since(since), m_utf8(std::move(utf8)), m_latin1(Latin1Of(m_utf8))
    {
        m_clipboard = Intern(c, "CLIPBOARD");
        m_targets = Intern(c, "TARGETS");
        m_timestamp = Intern(c, "TIMESTAMP");
        m_utf8String = Intern(c, "UTF8_STRING");
        m_text = Intern(c, "TEXT");
        m_mimeUtf8 = Intern(c, "text/plain;charset=utf-8");
        // A reply goes in one property change; beyond that INCR would be
        // needed, which a line edit's text never comes near.
        m_maxBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - sizeof(xcb_change_property_request_t);
    }

    // Serves until another client owns the selection or the display closes.
    void Serve()
    {
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_c)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            switch (event->response_type & 0x7F) {
            case XCB_SELECTION_REQUEST:
                Reply(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                break;
            case XCB_SELECTION_CLEAR:
                if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == m_clipboard)
                    return;
                break;
            default:
                // Errors about requestors that went away meanwhile, and the rest.
                break;
            }
        }
    }

private:
    bool Put(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count,
             const void* data, size_t bytes)
    {
        if (bytes > m_maxBytes)
            return false;
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, requestor, property, type, format, count, data);
        return true;
    }

    void Reply(const xcb_selection_request_event_t& request)
    {
        // Obsolete clients name no property: the reply goes in the target's.
        const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        const xcb_atom_t target = request.target;
        bool done = false;
        if (request.selection == m_clipboard && request.owner == m_window) {
            if (target == m_targets) {
                const xcb_atom_t targets[] = {m_targets, m_timestamp, m_utf8String, XCB_ATOM_STRING, m_text, m_mimeUtf8};
                done = Put(request.requestor, property, XCB_ATOM_ATOM, 32, std::size(targets), targets, sizeof targets);
            } else if (target == m_timestamp) {
                done = Put(request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &m_since, sizeof m_since);
            } else if (target == m_utf8String || target == m_text || target == m_mimeUtf8) {
                // TEXT leaves the encoding to the owner.
                const xcb_atom_t type = target == m_text ? m_utf8String : target;
                done = Put(request.requestor, property, type, 8, static_cast<uint32_t>(m_utf8.size()), m_utf8.data(),
                           m_utf8.size());
            } else if (target == XCB_ATOM_STRING) {
                done = Put(request.requestor, property, XCB_ATOM_STRING, 8, static_cast<uint32_t>(m_latin1.size()),
                           m_latin1.data(), m_latin1.size());
            }
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = target;
        notify.property = done ? property : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        char event[32] = {};
        static_assert(sizeof notify <= sizeof event);
        std::memcpy(event, &notify, sizeof notify);
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
        xcb_flush(m_c);
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window;
    xcb_timestamp_t m_since;
    std::string m_utf8;
    std::string m_latin1;
    size_t m_maxBytes = 0;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_timestamp = XCB_ATOM_NONE;
    xcb_atom_t m_utf8String = XCB_ATOM_NONE;
    xcb_atom_t m_text = XCB_ATOM_NONE;
    xcb_atom_t m_mimeUtf8 = XCB_ATOM_NONE;
};

int RunX11Keeper(std::string text, bool ignoreManager)
{
    int screenNumber = 0;
    const Connection c(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(c.get()))
        return 1;
    if (!ignoreManager && SelectionOwner(c.get(), Intern(c.get(), "CLIPBOARD_MANAGER")) != XCB_WINDOW_NONE) {
        Answer(kManagerRuns);
        return 0;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return 1;
    const xcb_screen_t* screen = screens.data;

    const xcb_window_t window = xcb_generate_id(c.get());
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c.get(), 0, window, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t clipboard = Intern(c.get(), "CLIPBOARD");
    const xcb_timestamp_t since = ServerTime(c.get(), window, XCB_ATOM_WM_NAME);
    xcb_set_selection_owner(c.get(), window, clipboard, since);
    if (SelectionOwner(c.get(), clipboard) != window)
        return 1;
    Keeper keeper(c.get(), window, since, std::move(text));
    Answer(kKept);
    keeper.Serve();
    return 0;
}


// Wayland: the data-control protocol offers a selection without a surface
// or an input event of our own (wlroots compositors, KWin).
struct WaylandKeeper {
    std::string utf8;
    std::string latin1;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    bool done = false;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* k = static_cast<WaylandKeeper*>(data);
    if (!k->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        k->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!k->manager && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        k->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, uint32_t)
{
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, int32_t fd)
{
    auto* k = static_cast<WaylandKeeper*>(data);
    const std::string& bytes = std::strcmp(mimeType, "STRING") == 0 ? k->latin1 : k->utf8;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    close(fd);
}

void OnCancelled(void* data, zwlr_data_control_source_v1*)
{
    static_cast<WaylandKeeper*>(data)->done = true;
}

const zwlr_data_control_source_v1_listener kSourceListener = {OnSend, OnCancelled};

// Offers of other clients' selections: not ours to read.
void OnDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    zwlr_data_control_offer_v1_destroy(offer);
}

void OnSelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*)
{
}

void OnFinished(void* data, zwlr_data_control_device_v1*)
{
    static_cast<WaylandKeeper*>(data)->done = true;
}

const zwlr_data_control_device_v1_listener kDeviceListener = {OnDataOffer, OnSelection, OnFinished};

int RunWaylandKeeper(std::string text)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    WaylandKeeper k;
    k.latin1 = Latin1Of(text);
    k.utf8 = std::move(text);
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &k);
    if (wl_display_roundtrip(display) < 0 || !k.seat || !k.manager) {
        wl_display_disconnect(display);
        return 1;
    }
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(k.manager);
    zwlr_data_control_source_v1_add_listener(source, &kSourceListener, &k);
    for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"})
        zwlr_data_control_source_v1_offer(source, type);
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(k.manager, k.seat);
    zwlr_data_control_device_v1_add_listener(device, &kDeviceListener, &k);
    zwlr_data_control_device_v1_set_selection(device, source);
    if (wl_display_roundtrip(display) < 0 || k.done) {
        wl_display_disconnect(display);
        return 1;
    }
    Answer(kKept);
    // A reader that goes away while we write must not end the keeper.
    signal(SIGPIPE, SIG_IGN);
    while (!k.done && wl_display_dispatch(display) >= 0) {
    }
    wl_display_disconnect(display);
    return 0;
}

// The executable as the program started from it, opened before main: a
// package upgrade may delete or replace the file under the running program,
// and the keeper must still be this program.
struct StartupExecutable {
    StartupExecutable()
    {
        char path[PATH_MAX] = {};
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length > 0)
            this->path.assign(path, static_cast<size_t>(length));
    }
    const int fd = Open();
    std::string path;

private:
    // Above the standard streams, which the keeper's start replaces (one of
    // them may be closed when the program starts).
    static int Open()
    {
        const int fd = open("/proc/self/exe", O_PATH | O_CLOEXEC);
        if (fd < 0 || fd > STDERR_FILENO)
            return fd;
        const int high = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        return high;
    }
};
const StartupExecutable g_executable;

bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool IsKeeperCommandLine(int argc, char** argv, KeeperKind& kind)
{
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], kKeeperArgument) != 0)
        return false;
    if (argc == 2)
        kind = KeeperKind::X11;
    else if (std::strcmp(argv[2], kIgnoreManagerArgument) == 0)
        kind = KeeperKind::X11IgnoringManager;
    else if (std::strcmp(argv[2], kWaylandArgument) == 0)
        kind = KeeperKind::Wayland;
    else
        return false;
    return true;
}

int RunClipboardKeeper(KeeperKind kind)
{
    std::string text;
    if (!ReadAll(STDIN_FILENO, text))
        return 1;
    if (kind == KeeperKind::Wayland)
        return RunWaylandKeeper(std::move(text));
    return RunX11Keeper(std::move(text), kind == KeeperKind::X11IgnoringManager);
}

KeeperOutcome StartClipboardKeeper(const std::string& utf8, KeeperKind kind)
{
    const int executable = g_executable.fd;
    if (executable < 0 || g_executable.path.empty())
        return KeeperOutcome::Failed;
    char* const self = const_cast<char*>(g_executable.path.c_str());

    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return KeeperOutcome::Failed;
    const pid_t pid = fork();
    if (pid < 0) {
        close(channel[0]);
        close(channel[1]);
        return KeeperOutcome::Failed;
    }
    if (pid == 0) {
        // The parent has threads: only async-signal-safe calls until exec.
        setsid();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        dup2(channel[1], STDIN_FILENO);
        dup2(channel[1], STDOUT_FILENO);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0)
            dup2(devnull, STDERR_FILENO);
        if (chdir("/") != 0) {
            // Any directory will do; the keeper opens no file by name.
        }
        // The executable's descriptor closes on exec.
        if (executable > 3)
            close_range(3, static_cast<unsigned>(executable) - 1, 0);
        close_range(static_cast<unsigned>(executable) + 1, ~0U, 0);
        const char* const kindArgument = kind == KeeperKind::X11IgnoringManager ? kIgnoreManagerArgument
                                         : kind == KeeperKind::Wayland            ? kWaylandArgument
                                                                                  : nullptr;
        char* const argv[] = {self, const_cast<char*>(kKeeperArgument), const_cast<char*>(kindArgument), nullptr};
        fexecve(executable, argv, environ);
        _exit(127);
    }
    close(channel[1]);
    KeeperOutcome outcome = KeeperOutcome::Failed;
    if (SendAll(channel[0], utf8) && shutdown(channel[0], SHUT_WR) == 0) {
        pollfd reply{channel[0], POLLIN, 0};
        int ready;
        while ((ready = poll(&reply, 1, kStartTimeoutMs)) < 0 && errno == EINTR) {
        }
        char status = 0;
        if (ready == 1 && read(channel[0], &status, 1) == 1) {
            if (status == kKept)
                outcome = KeeperOutcome::Kept;
            else if (status == kManagerRuns)
                outcome = KeeperOutcome::ManagerRuns;
        }
    }
    close(channel[0]);
    if (outcome == KeeperOutcome::Kept)
        return outcome;
    // A keeper that answered otherwise ends at once; one that did not
    // answer in time is stuck and is not left behind.
    if (outcome == KeeperOutcome::Failed)
        kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return outcome;
}

}  // namespace gui
