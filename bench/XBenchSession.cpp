// The X display the program runs on: one given, or an own Xvfb, with a
// window manager if asked for.

#include "bench/XBench.h"
#include "bench/XBenchParts.h"

#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace xb {

// Settles on a display in this order: the one named in the options, then $DISPLAY unless an own
// server is demanded, then a fresh Xvfb. The constructor returns only once a server it started has
// reported its number and, if asked for, a window manager owns the screen's selection, so clients
// can connect at once. The destructor stops only what was started here and removes the log folder.
XSession::XSession(const Options& options)
{
    char tmpl[] = "/tmp/nukito-xbench-XXXXXX";
    if (!mkdtemp(tmpl))
        Fail("mkdtemp failed");
    m_logDir = tmpl;
    m_display = options.display;
    if (m_display.empty() && !options.ownXvfb && std::getenv("DISPLAY"))
        m_display = std::getenv("DISPLAY");
    if (m_display.empty()) {
        if (!OnPath("Xvfb"))
            throw Unavailable("Xvfb is not installed");
        // Xvfb picks a free display itself and writes its number to the pipe.
        int fds[2];
        if (pipe(fds) != 0)
            Fail("pipe failed");
        m_xvfb = Spawn({ "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                         "tcp", "-noreset" },
                       "", m_logDir + "/xvfb.log", fds[1]);
        // With the parent's copy of the writing end closed, read returns 0 if Xvfb ends early, and
        // the loop stops without waiting out the 15 seconds.
        close(fds[1]);
        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        const double deadline = NowMs() + 15000;
        // The number may come in pieces; the newline marks it complete, so 99 and a newline become
        // display :99.
        while (NowMs() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 100) > 0) {
                char buf[32];
                ssize_t n = read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                number.append(buf, static_cast<size_t>(n));
            }
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            Stop(m_xvfb);
            Fail("Xvfb did not start: " + ReadFile(m_logDir + "/xvfb.log"));
        }
        m_display = ":" + number.substr(0, number.find('\n'));
    }
    if (options.wm == "openbox") {
        if (!OnPath("openbox"))
            throw Unavailable("openbox is not installed");
        Display* d = XOpenDisplay(m_display.c_str());
        if (!d)
            Fail("cannot open display " + m_display);
        // A window manager following ICCCM owns WM_S0 on screen 0, so waiting for an owner tells
        // more than that the process was started.
        const Atom wmS0 = XInternAtom(d, "WM_S0", False);
        m_wm = Spawn({ "openbox", "--sm-disable" }, m_display, m_logDir + "/openbox.log");
        const double deadline = NowMs() + 15000;
        while (XGetSelectionOwner(d, wmS0) == None && NowMs() < deadline)
            usleep(10000);
        const bool up = XGetSelectionOwner(d, wmS0) != None;
        XCloseDisplay(d);
        if (!up)
            Fail("openbox did not start: " + ReadFile(m_logDir + "/openbox.log"));
        m_wmName = "openbox";
    }
}

XSession::~XSession()
{
    // The window manager goes first, while its server is still there. An id still at -1 makes Stop
    // return at once, so a given display is left running.
    Stop(m_wm);
    Stop(m_xvfb);
    std::error_code ec;
    fs::remove_all(m_logDir, ec);
}

std::string XSession::Describe() const
{
    std::string s = "display " + m_display + (m_xvfb > 0 ? " (own Xvfb 1280x1024x24)" : " (given)");
    s += m_wmName.empty() ? ", no window manager" : ", window manager " + m_wmName;
    return s;
}

}  // namespace xb
