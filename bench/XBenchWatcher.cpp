// The program under watch: its windows, their damage and pixels, its
// memory and time, and the main dialog as its resources give it.

#include "bench/XBench.h"
#include "bench/XBenchParts.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xb {

namespace {

// The main dialog's template, as the program is built with it: its title,
// its size and its controls' places, in dialog units.
const DialogTemplate& MainDialog()
{
    const auto it = std::find_if(std::begin(kDialogs), std::end(kDialogs),
                                 [](const DialogTemplate& d) { return d.id == IDD_NUKITO_DIALOG; });
    // The templates are compiled in, so a missing one is a programming error and not a matter of
    // the machine.
    if (it == std::end(kDialogs))
        throw std::logic_error("the program's resources have no main dialog");
    return *it;
}

const ControlTemplate& MainControl(int id)
{
    const auto controls = MainDialog().controls;
    const auto it = std::find_if(controls.begin(), controls.end(), [id](const ControlTemplate& c) { return c.id == id; });
    if (it == controls.end())
        throw std::logic_error("the main dialog has no control " + std::to_string(id));
    return *it;
}

// Xlib's default handler ends the process on a protocol error, and a watched window may vanish
// between its event and our request. Counting instead lets the bench go on; a caller compares the
// count before and after a request that waits for its reply.
int g_xErrors = 0;
int CountError(Display*, XErrorEvent*)
{
    ++g_xErrors;
    return 0;
}

}  // namespace

const char* MainTitle()
{
    return MainDialog().caption;
}

const char* LookName(Look look)
{
    switch (look) {
    case Look::Unreadable:
        return "unreadable";
    case Look::Unpainted:
        return "unpainted";
    case Look::Empty:
        return "empty";
    case Look::Rows:
        return "rows";
    case Look::Other:
        return "other";
    }
    return "?";
}

// Everything that watches is set up before the fork, and the child is started last. The parent
// returns at once; windows are found later, as Pump hands their events to Handle.
App::App(const XSession& x, const std::string& exe, const std::string& cwd, const std::string& log)
{
    XSetErrorHandler(CountError);
    m_d = XOpenDisplay(x.Name().c_str());
    if (!m_d)
        Fail("cannot open display " + x.Name());
    m_root = DefaultRootWindow(m_d);
    int damageError = 0;
    // m_damageEvent receives the extension's first event number, which Handle needs to tell damage
    // events from the core ones.
    if (!XDamageQueryExtension(m_d, &m_damageEvent, &damageError))
        Fail("the X server has no DAMAGE extension");
    int a, b, c, e;
    if (!XTestQueryExtension(m_d, &a, &b, &c, &e))
        Fail("the X server has no XTEST extension");
    m_netWmName = XInternAtom(m_d, "_NET_WM_NAME", False);
    m_utf8 = XInternAtom(m_d, "UTF8_STRING", False);
    m_netWmPid = XInternAtom(m_d, "_NET_WM_PID", False);
    m_wmProtocols = XInternAtom(m_d, "WM_PROTOCOLS", False);
    m_wmDelete = XInternAtom(m_d, "WM_DELETE_WINDOW", False);
    // Top-level windows are created as children of the root: watching it
    // before the program exists misses none of them.
    XSelectInput(m_d, m_root, SubstructureNotifyMask);
    // XSelectInput only queues its request. The sync makes sure the server has acted on it before
    // the program can create a window.
    XSync(m_d, False);

    const std::string display = x.Name();
    // Taken before the fork, so loading the program falls after this point.
    m_t0 = NowMs();
    m_pid = fork();
    if (m_pid < 0)
        Fail("fork failed");
    if (m_pid == 0) {
        // The exit codes keep two failures apart: 126 for a folder that cannot be entered, 127 for
        // a program that cannot be started.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // Nothing of the bench, its X connection least of all, reaches the program.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        PinChild();
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

App::~App()
{
    if (m_pid > 0) {
        // SIGKILL cannot be ignored, so the wait that follows ends, and it leaves no zombie
        // behind.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_d)
        XCloseDisplay(m_d);
}

// Collects the child without blocking: waitpid gives 0 while it still runs. Setting m_pid to -1
// marks it as gone for all other methods, and keeps them from signalling a number the system may
// have given to another process.
void App::Reap()
{
    if (m_pid <= 0)
        return;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = status;
        m_pid = -1;
    }
}

// Decides whether w belongs to the program, by its process id, and then whether it is the main
// window, by its title. Both properties may arrive after the window is created and in either
// order, so Handle calls this again on creation, on mapping and on each change of them. The first
// window that fits stays the main one.
void App::Consider(Window w)
{
    if (!m_candidates.count(w))
        return;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* p = nullptr;
    if (!m_ours.count(w) &&
        XGetWindowProperty(m_d, w, m_netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &p) == Success &&
        p) {
        // Xlib hands out format 32 data as an array of long, even where a long has 64 bits, hence
        // the cast.
        if (n == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(p)) == m_pid)
            m_ours.insert(w);
        XFree(p);
        // Without this the second request, if it failed, could leave the freed pointer to be used
        // again.
        p = nullptr;
    }
    if (m_main || !m_ours.count(w))
        return;
    bool titled = false;
    if (XGetWindowProperty(m_d, w, m_netWmName, 0, 1024, False, m_utf8, &type, &format, &n, &after, &p) == Success &&
        p) {
        // Xlib puts a zero byte after the property's data, so the value can be compared as a C
        // string. The whole title must match.
        titled = std::strcmp(reinterpret_cast<char*>(p), MainTitle()) == 0;
        XFree(p);
    }
    if (titled) {
        m_main = w;
        // At this level the server reports only the change from no damage to some, so Handle has
        // to empty the region after each report.
        m_damage = XDamageCreate(m_d, w, XDamageReportNonEmpty);
        // If the title came after the mapping, the MapNotify has already gone by, and m_mapped is
        // the only trace of it.
        if (m_mapped.count(w))
            m_mainMapNotified = true;
    }
}

void App::Handle(XEvent& ev)
{
    if (ev.type == m_damageEvent + XDamageNotify) {
        auto* de = reinterpret_cast<XDamageNotifyEvent*>(&ev);
        // Emptying the region arms the next report; without it the first damage event would be the
        // last.
        XDamageSubtract(m_d, de->damage, None, None);
        // Damage is ignored while another window of the program is mapped, so what is drawn during
        // that time does not count as the main window's own answer.
        if (de->drawable == m_main && OtherViewable() == 0) {
            const double now = NowMs();
            // The first time holds until TakeDamage clears the flag, while the last time moves
            // with each event and serves WaitQuiet.
            if (!m_damaged)
                m_firstDamageMs = now;
            m_damaged = true;
            m_lastDamageMs = now;
            ++m_damageCount;
        }
        return;
    }
    switch (ev.type) {
    case CreateNotify:
        // Override-redirect windows, such as menus and tooltips, bypass the window manager. They
        // are kept out of m_candidates, so none can be taken for the main window or be found by
        // OtherViewable.
        if (ev.xcreatewindow.parent == m_root && ev.xcreatewindow.override_redirect) {
            m_popups.insert(ev.xcreatewindow.window);
            XSelectInput(m_d, ev.xcreatewindow.window, StructureNotifyMask);
        } else if (ev.xcreatewindow.parent == m_root) {
            const Window w = ev.xcreatewindow.window;
            m_candidates.insert(w);
            // Asked for on the window itself, because a window manager may move it into a frame,
            // and the root's events then no longer cover it. Until then an event may come twice,
            // once by each way, which the sets absorb.
            XSelectInput(m_d, w, StructureNotifyMask | PropertyChangeMask);
            Consider(w);
        }
        break;
    case PropertyNotify:
        if (ev.xproperty.atom == m_netWmName || ev.xproperty.atom == m_netWmPid)
            Consider(ev.xproperty.window);
        break;
    case MapNotify:
        if (m_popups.count(ev.xmap.window))
            m_popupsMapped.insert(ev.xmap.window);
        if (m_candidates.count(ev.xmap.window)) {
            m_mapped.insert(ev.xmap.window);
            // Comes before the test below, since this very call may make the window the main one.
            Consider(ev.xmap.window);
            if (ev.xmap.window == m_main)
                m_mainMapNotified = true;
        }
        break;
    case UnmapNotify:
        m_mapped.erase(ev.xunmap.window);
        m_popupsMapped.erase(ev.xunmap.window);
        break;
    case DestroyNotify:
        // The server may use the id again for a new window, so a leftover entry would give that
        // one the old one's standing.
        m_mapped.erase(ev.xdestroywindow.window);
        m_popups.erase(ev.xdestroywindow.window);
        m_popupsMapped.erase(ev.xdestroywindow.window);
        m_candidates.erase(ev.xdestroywindow.window);
        m_ours.erase(ev.xdestroywindow.window);
        break;
    default:
        break;
    }
}

// Handles what is queued and returns after the first batch of events, when the program has ended,
// or when waitMs is over. It may return early, so callers loop around it. With waitMs 0 it makes a
// single pass without sleeping.
void App::Pump(double waitMs)
{
    const double deadline = NowMs() + waitMs;
    for (;;) {
        bool any = false;
        while (XPending(m_d)) {
            XEvent ev;
            XNextEvent(m_d, &ev);
            Handle(ev);
            any = true;
        }
        if (m_main && m_mainMapNotified && m_mappedMs < 0) {
            // With a window manager the client is mapped before its frame.
            XWindowAttributes wa;
            // IsViewable asks that all ancestors are mapped too, so a client in a frame not yet
            // shown does not pass. The test runs until it succeeds once, as m_mappedMs is then no
            // longer negative.
            if (XGetWindowAttributes(m_d, m_main, &wa) && wa.map_state == IsViewable) {
                m_mappedMs = NowMs();
                // What the window shows at once counts, damaged or not.
                m_damaged = true;
                m_firstDamageMs = m_mappedMs;
            }
        }
        Reap();
        const double left = deadline - NowMs();
        if (any || left <= 0 || m_pid < 0)
            return;
        pollfd p { ConnectionNumber(m_d), POLLIN, 0 };
        // Sleeps for 1 ms at most, so the end of the program and the map state are noticed without
        // any X event. The 0.999 rounds up: 0.3 ms left becomes a wait of 1 ms, not a busy loop
        // with 0.
        poll(&p, 1, static_cast<int>(std::min(left, 1.0) + 0.999));
    }
}

Window App::OtherViewable() const
{
    for (Window w : m_mapped)
        if (w != m_main && m_ours.count(w))
            return w;
    return 0;
}

// Hands over the damage since the last call and clears the flag. When there was none, firstMs is
// left untouched.
bool App::TakeDamage(double* firstMs)
{
    if (!m_damaged)
        return false;
    m_damaged = false;
    if (firstMs)
        *firstMs = m_firstDamageMs;
    return true;
}

Rect App::ListRect() const
{
    Rect r;
    XWindowAttributes wa;
    if (!m_main || !XGetWindowAttributes(m_d, m_main, &wa))
        return r;
    const DialogTemplate& dialog = MainDialog();
    const ControlTemplate& list = MainControl(IDC_ID_LIST);
    // Pixels per dialog unit, taken from the window's present size. In a dialog 300 units wide
    // shown at 600 pixels the scale is 2, and a list at x = 7 starts at pixel 14.
    const double sx = wa.width / static_cast<double>(dialog.cx);
    const double sy = wa.height / static_cast<double>(dialog.cy);
    r.x = static_cast<int>(list.x * sx + 0.5);
    r.y = static_cast<int>(list.y * sy + 0.5);
    // Rounding up could pass the window's edge by a pixel, and XGetImage fails for an area that
    // reaches outside the window.
    r.w = std::min(static_cast<int>(list.cx * sx + 0.5), wa.width - r.x);
    r.h = std::min(static_cast<int>(list.cy * sy + 0.5), wa.height - r.y);
    return r;
}

void App::DialogPointToRoot(double dx, double dy, int* rx, int* ry) const
{
    XWindowAttributes wa;
    XGetWindowAttributes(m_d, m_main, &wa);
    const DialogTemplate& dialog = MainDialog();
    Window child;
    // The server does the translation, so the window's present place, frame included, is taken
    // into account.
    XTranslateCoordinates(m_d, m_main, m_root, static_cast<int>(dx * wa.width / dialog.cx),
                          static_cast<int>(dy * wa.height / dialog.cy), rx, ry, &child);
}

void App::ControlCentreToRoot(int id, int* rx, int* ry) const
{
    const ControlTemplate& control = MainControl(id);
    // Dividing by 2.0 keeps half units until the scaling: x = 10 with a width of 15 gives 17.5.
    DialogPointToRoot(control.x + control.cx / 2.0, control.y + control.cy / 2.0, rx, ry);
}

// Reads the list's pixels in one pass, for two hashes and a judgement of what is shown. The hash
// covers the whole list, textHash only the inner part. If the image cannot be had, the sample goes
// back with its default values.
Sample App::SampleList()
{
    Sample s;
    const Rect r = ListRect();
    if (r.w <= 0 || r.h <= 0)
        return s;
    // XGetImage waits for the server's reply, so an error of its own has been counted when it
    // returns.
    const int before = g_xErrors;
    XImage* img = XGetImage(m_d, m_main, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes,
                            ZPixmap);
    if (!img || g_xErrors != before) {
        if (img)
            XDestroyImage(img);
        return s;
    }
    // Text is looked for inside the frame and left of the scroll bar.
    const int inset = 3;
    const int scrollBar = 20;
    // A list 200 pixels wide is searched from x = 3 up to but not including 177.
    const int tx0 = inset, tx1 = r.w - inset - scrollBar, ty0 = inset, ty1 = r.h - inset;
    // Only in this layout can a pixel be read as a plain 32-bit word; XGetPixel copes with the
    // others but is slower.
    const bool fast = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                      img->blue_mask == 0xFF;
    std::uint64_t hash = 1469598103934665603ULL;
    std::uint64_t textHash = hash;
    long black = 0;
    for (int y = 0; y < r.h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(img->data + static_cast<long>(y) * img->bytes_per_line);
        for (int x = 0; x < r.w; ++x) {
            // The mask drops the unused top byte, which would otherwise disturb the hash.
            const unsigned long p = fast ? (row[x] & 0xFFFFFF) : XGetPixel(img, x, y);
            // Multiplying after each XOR makes the order of the pixels count, so rows that change
            // places alter the hash.
            hash = (hash ^ p) * 1099511628211ULL;
            if (x < tx0 || x >= tx1 || y < ty0 || y >= ty1)
                continue;
            textHash = (textHash ^ p) * 1099511628211ULL;
            const int red = static_cast<int>((p >> 16) & 255), green = static_cast<int>((p >> 8) & 255),
                      blue = static_cast<int>(p & 255);
            // A weighted brightness from 0 to 255: pure red gives 76 and counts as dark, white
            // gives 255 and counts as light. Values from 100 to 200 count as neither.
            const int l = (red * 3 + green * 6 + blue) / 10;
            ++s.area;
            if (l < 100)
                ++s.dark;
            else if (l > 200)
                ++s.light;
            if (l < 16)
                ++black;
        }
    }
    XDestroyImage(img);
    s.hash = hash;
    s.textHash = textHash;
    // A list at most 26 pixels wide or 6 high has no inner part, and its look is left as it was.
    // Otherwise, of 10,000 pixels, Rows needs 400 dark and 5,000 light, Empty fewer than 20 dark
    // and 9,700 light, Unpainted 9,000 nearly black.
    if (s.area == 0)
        return s;
    // Rows: text on a light ground, as a page of rows has it (some 12% of
    // the pixels are dark); a line or two, or the ghost of another window,
    // has less. Empty: the ground alone. A window the
    // program has not painted yet shows the server's black.
    if (s.dark * 100 >= s.area * 4 && s.light * 2 >= s.area)
        s.look = Look::Rows;
    else if (s.dark < 20 && s.light * 100 >= s.area * 97)
        s.look = Look::Empty;
    else if (black * 10 >= s.area * 9)
        s.look = Look::Unpainted;
    else
        s.look = Look::Other;
    return s;
}

bool App::SaveSnapshot(const std::string& path)
{
    XWindowAttributes wa;
    if (!m_main || !XGetWindowAttributes(m_d, m_main, &wa) || wa.map_state != IsViewable)
        return false;
    const int before = g_xErrors;
    XImage* img = XGetImage(m_d, m_main, 0, 0, static_cast<unsigned>(wa.width), static_cast<unsigned>(wa.height),
                            AllPlanes, ZPixmap);
    if (!img || g_xErrors != before) {
        if (img)
            XDestroyImage(img);
        return false;
    }
    const Rect r = ListRect();
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << wa.width << " " << wa.height << "\n255\n";
    for (int y = 0; y < wa.height; ++y)
        for (int x = 0; x < wa.width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            // The red frame runs one pixel outside the list, so the list's own pixels are saved
            // unchanged.
            const bool edge = ((x == r.x - 1 || x == r.x + r.w) && y >= r.y - 1 && y <= r.y + r.h) ||
                              ((y == r.y - 1 || y == r.y + r.h) && x >= r.x - 1 && x <= r.x + r.w);
            if (edge)
                p = 0xFF0000;
            const char rgb[3] = { static_cast<char>((p >> 16) & 255), static_cast<char>((p >> 8) & 255),
                                  static_cast<char>(p & 255) };
            out.write(rgb, 3);
        }
    XDestroyImage(img);
    return static_cast<bool>(out);
}

long App::PeakRssKiB() const
{
    if (m_pid <= 0)
        return -1;
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    // VmHWM is the highest resident size so far, kept by the kernel, so one reading late in the
    // run covers all of it. It must be taken while the process still exists. atol skips the blanks
    // and stops at the unit.
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

long App::CpuTicks() const
{
    if (m_pid <= 0)
        return -1;
    std::string stat = ReadFile("/proc/" + std::to_string(m_pid) + "/stat");
    // The command name may hold blanks; the fields after it are plain.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Skips the bracket and the blank after it, so the first field read is number 3, where the
    // loop starts. Fields 14 and 15 are the user and system time in clock ticks.
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::atol(f.c_str());
        if (i == 15)
            stime = std::atol(f.c_str());
    }
    return utime + stime;
}

// Waits until the window has had no damage for quietMs and the program has used almost no
// processor time over the same span. Returns the time at which that held, or -1 when capMs runs
// out first.
double App::WaitQuiet(double quietMs, double capMs, const std::function<void(double)>& onDamage)
{
    const double start = NowMs();
    std::vector<std::pair<double, long>> cpu;  // (time, ticks)
    double nextCpu = 0;
    while (NowMs() - start < capMs && m_pid > 0) {
        Pump(5);
        double damagedMs = 0;
        // TakeDamage stands first so that the flag is cleared even when no onDamage was given.
        if (TakeDamage(&damagedMs) && onDamage)
            onDamage(damagedMs);
        const double now = NowMs();
        if (now >= nextCpu) {
            cpu.emplace_back(now, CpuTicks());
            nextCpu = now + 50;
        }
        // A negative time means no damage has been seen yet; the processor time alone then
        // decides.
        if (m_lastDamageMs >= 0 && now - m_lastDamageMs < quietMs)
            continue;
        // The ticks of `quietMs` ago against now: one tick may be the clock's edge.
        auto old = std::find_if(cpu.rbegin(), cpu.rend(), [&](const auto& c) { return now - c.first >= quietMs; });
        // The search runs from the newest sample back. With quietMs 200 and now at 1000, it takes
        // the latest sample from 800 or before. Until one is that old there is no answer, so the
        // wait lasts at least about quietMs.
        if (old != cpu.rend() && cpu.back().second - old->second <= 1)
            return now;
    }
    return -1;
}

std::string App::ReadClipboard(double waitMs)
{
    const Atom clipboard = XInternAtom(m_d, "CLIPBOARD", False);
    const Atom property = XInternAtom(m_d, "NUKITO_BENCH_CLIPBOARD", False);
    // The selection's owner delivers its answer as a property on a window of ours, so one is
    // needed, though it is never shown.
    const Window w = XCreateSimpleWindow(m_d, m_root, 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(m_d, clipboard, m_utf8, property, w, CurrentTime);
    XFlush(m_d);
    std::string text;
    const double deadline = NowMs() + waitMs;
    XEvent ev;
    bool answered = false;
    while (!answered && NowMs() < deadline) {
        // The answer only: other events stay queued for Pump.
        if (XCheckTypedWindowEvent(m_d, w, SelectionNotify, &ev))
            answered = true;
        else
            usleep(2000);
    }
    // A property of None means that nobody owns the clipboard or that the owner cannot give it as
    // UTF-8; the text then stays empty.
    if (answered && ev.xselection.property != None) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* p = nullptr;
        // The length counts units of four bytes, so up to 256 KiB are read.
        if (XGetWindowProperty(m_d, w, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &n, &after, &p) ==
                Success &&
            p) {
            if (format == 8)
                text.assign(reinterpret_cast<char*>(p), n);
            XFree(p);
        }
    }
    XDestroyWindow(m_d, w);
    XFlush(m_d);
    return text;
}

// Asks the program to close, as a window manager would, and waits for it. True means that it
// exited by itself, with whatever exit code; false means that a signal ended it or that it had to
// be killed.
bool App::Close(double waitMs)
{
    if (m_pid <= 0)
        return m_status >= 0 && WIFEXITED(m_status);
    if (m_main) {
        XEvent ev {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = m_main;
        ev.xclient.message_type = m_wmProtocols;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(m_wmDelete);
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_d, m_main, False, NoEventMask, &ev);
        XFlush(m_d);
    }
    const double deadline = NowMs() + waitMs;
    // Pump calls Reap, which sets m_pid to -1 once the program has ended, and that ends this loop.
    while (m_pid > 0 && NowMs() < deadline) {
        Pump(10);
    }
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &m_status, 0);
        m_pid = -1;
        return false;
    }
    return WIFEXITED(m_status);
}

}  // namespace xb
