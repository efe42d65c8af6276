/*
 * Times a graphical X11 program against the system's `sort` on the same kind of input and judges
 * the results by time and memory goals. Parsed options feed a session, which supplies the display
 * and may start a window manager, and a work directory, which holds a private link to the program
 * and the generated input. The driver class then starts the program, learns about its windows from
 * X events, feeds it synthetic input and reads back pixels, memory and processor time. Its waiting
 * methods depend on events being pumped, as that is where windows are recognised, damage is noted
 * and an exit is noticed. Processor pinning is shared state that must be set before a measured
 * child is forked. The rounds' figures end as medians, a table and an exit code.
 */
#include "bench/XBench.h"

#include "bench/RosterMaker.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace xb {

namespace {

// The main dialog's template, as the program is built with it: its title,
// its size and its controls' places, in dialog units.
const DialogTemplate& MainDialog()
{
    const auto it = std::find_if(std::begin(kDialogs), std::end(kDialogs),
                                 [](const DialogTemplate& d) { return d.id == IDD_NUKITO_DIALOG; });
    // A missing template is a fault of the build rather than of the run, hence logic_error; being
    // a std::exception, it still ends in Run's message and exit code 1.
    if (it == std::end(kDialogs))
        throw std::logic_error("the program's resources have no main dialog");
    return *it;
}

// Looks a control up by its resource id. An unknown id throws, so callers use the result without a
// check.
const ControlTemplate& MainControl(int id)
{
    const auto controls = MainDialog().controls;
    const auto it = std::find_if(controls.begin(), controls.end(), [id](const ControlTemplate& c) { return c.id == id; });
    if (it == controls.end())
        throw std::logic_error("the main dialog has no control " + std::to_string(id));
    return *it;
}

// Running count of X protocol errors. A caller notes it before a request and compares afterwards,
// since Xlib reports errors through the handler and not through the failing call.
int g_xErrors = 0;
// The processors the children run on; empty for those of the benchmark.
cpu_set_t g_childCores;
// While false, children keep the processors they inherit and g_childCores is not read.
bool g_childCoresSet = false;

// Meant for the gap between fork and exec: the affinity mask survives exec, so it holds for the
// started program and its threads. If the mask cannot be set the child leaves with 125, as a run
// on the wrong processors would give a misleading time. _exit is used so that the parent's copied
// stdio buffers are not flushed a second time.
void PinChild()
{
    if (g_childCoresSet && sched_setaffinity(0, sizeof g_childCores, &g_childCores) != 0)
        _exit(125);
}

// Takes the place of Xlib's default handler, which would end the process. The program may destroy
// a window while a request about it is under way, so an error here is an expected event. Xlib
// ignores the returned value.
int CountError(Display*, XErrorEvent*)
{
    ++g_xErrors;
    return 0;
}

// The common way out for errors of the bench: the exception unwinds to Run, which prints it and
// returns 1. Tools that are not installed throw Unavailable instead, which counts as a skip.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what);
}

// Reads a number with an optional k or m suffix. For "1.5m" strtod stops at "m" with 1.5, and the
// factor makes it 1500000. Any other trailing text is refused.
std::uint64_t ParseCount(const std::string& s)
{
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    std::string suffix(end);
    if (suffix == "k" || suffix == "K")
        v *= 1e3;
    else if (suffix == "m" || suffix == "M")
        v *= 1e6;
    else if (!suffix.empty())
        Fail("not a count: " + s);
    // The cast cuts off the fraction, so 0.5 is added first to round to the nearest whole count.
    return static_cast<std::uint64_t>(v + 0.5);
}

// Reads until the stream ends instead of asking for a size, which suits /proc files, whose
// reported size is 0. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Returns in the parent as soon as the fork is done, so a failed exec is not reported here: the
// child just exits with 127. Callers must therefore wait for a sign of life of their own. These
// helpers are not pinned; PinChild is left to the measured processes.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, const std::string& log,
            int keepFd = -1)
{
    pid_t pid = fork();
    if (pid < 0)
        Fail("fork failed");
    if (pid == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0)
            dup2(in, 0);
        // Descriptors of the bench must not leak into a long-lived server or window manager.
        // keepFd is the exception, for a pipe the child has to write to; the default of -1 matches
        // no descriptor.
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                close(fd);
        // An empty display leaves the inherited DISPLAY as it is.
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer. The pointers refer to the
        // child's own copy of argv, which lasts until exec replaces it.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Asks with SIGTERM, looks 100 times at 20 ms intervals, so for about two seconds, and then uses
// SIGKILL. The waits also collect the exit status, so no zombie stays behind.
void Stop(pid_t pid)
{
    // Guards more than a child that was not started: kill takes 0 as the whole process group and
    // -1 as every process it may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Searches PATH as execvp would, so that a missing tool is found before forking and can be
// reported as a skip. Empty entries, which stand for the current directory, are passed over.
bool OnPath(const std::string& tool)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

}  // namespace

const char* MainTitle()
{
    return MainDialog().caption;
}

// Uses the steady clock, so a change of the wall clock cannot distort a time. The value has no
// meaning by itself; use differences.
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Accepts both "--name value" and "--name=value". List options replace their whole list, and the
// defaults step in afterwards for lists left empty. Names in extraNames are stored unparsed in
// o.extra for the caller. On a bad argument the process ends here, so a returned Options has
// passed the checks at the bottom.
Options ParseOptions(int argc, char** argv, const std::vector<std::string>& extraNames,
                     std::vector<std::uint64_t> defaultLines, const char* usage,
                     std::vector<std::string> defaultShapes, std::vector<int> defaultCores)
{
    Options o;
#ifdef NUKITO_PROGRAM
    o.program = NUKITO_PROGRAM;
#endif
    // Does not return. An empty reason is the call for help and exits with 0, another one with 2;
    // the usage text is printed in both cases.
    auto die = [&](const std::string& why) {
        if (!why.empty())
            std::fprintf(stderr, "%s: %s\n", argv[0], why.c_str());
        std::fprintf(stderr, "%s", usage);
        std::exit(why.empty() ? 0 : 2);
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        // Options without a value must be listed here as well as in the chain below. One left out
        // would take the next argument as its value.
        const bool flag = a == "--xvfb" || a == "--check-targets" || a == "--verbose" || a == "--help" || a == "-h";
        if (!flag) {
            // The split is at the first '=', so a value may itself contain that sign.
            const auto eq = a.find('=');
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                die("missing value for " + a);
            }
        }
        // stoi, stod, stoull and ParseCount report bad text by throwing; the catch turns that into
        // a message naming the option and its value.
        try {
            if (a == "--help" || a == "-h")
                die("");
            else if (a == "--program")
                o.program = value;
            else if (a == "--lines") {
                o.lines.clear();
                std::stringstream ss(value);
                std::string part;
                while (std::getline(ss, part, ','))
                    o.lines.push_back(ParseCount(part));
            } else if (a == "--rounds")
                o.rounds = std::max(1, std::stoi(value));
            else if (a == "--warmup")
                o.warmup = std::max(0, std::stoi(value));
            else if (a == "--display")
                o.display = value;
            else if (a == "--xvfb")
                o.ownXvfb = true;
            else if (a == "--wm")
                o.wm = value;
            else if (a == "--timeout")
                o.timeoutS = std::stod(value);
            else if (a == "--data-dir")
                o.dataDir = value;
            else if (a == "--seed")
                o.seed = std::stoull(value);
            else if (a == "--check-targets")
                o.checkTargets = true;
            else if (a == "--verbose")
                o.verbose = true;
            else if (a == "--snapshots")
                o.snapshots = value;
            else if (a == "--cores") {
                // 0 stands for all processors and other numbers are raised to at least 1, so
                // "all,4" gives {0, 4}.
                o.cores.clear();
                std::stringstream ss(value);
                std::string part;
                while (std::getline(ss, part, ','))
                    o.cores.push_back(part == "all" ? 0 : std::max(1, std::stoi(part)));
            } else if (a == "--shapes") {
                o.shapes.clear();
                std::stringstream ss(value);
                std::string part;
                while (std::getline(ss, part, ',')) {
                    // The result is dropped: an exception from this lookup reaches the catch
                    // below, which ends the run before any measuring has begun.
                    roster::ShapeNamed(part);
                    o.shapes.push_back(part);
                }
            }
            else if (std::find(extraNames.begin(), extraNames.end(), a) != extraNames.end())
                o.extra[a] = value;
            else
                die("unknown option " + a);
        } catch (const std::exception&) {
            die("bad value for " + a + ": " + value);
        }
    }
    if (o.lines.empty())
        o.lines = std::move(defaultLines);
    if (o.shapes.empty())
        o.shapes = std::move(defaultShapes);
    if (o.cores.empty()) {
        // A default count the machine does not have is left out; one asked
        // for fails when it is run.
        for (int count : defaultCores) {
            if (count <= Cores())
                o.cores.push_back(count);
            else
                std::printf("  cores %d left out: this process may use only %d\n", count, Cores());
        }
    }
    if (o.program.empty())
        die("no program given (--program PATH)");
    if (!fs::exists(o.program))
        die("no program at " + o.program);
    if (o.wm != "none" && o.wm != "openbox")
        die("--wm takes none or openbox");
    return o;
}

// Sets the processors for children forked from now on, so call it before RunSort or App's
// constructor. A count of 0 lifts the limit. Otherwise the lowest-numbered processors of this
// process's own mask are taken: with 2, 3, 6 and 7 allowed, a count of 2 picks 2 and 3. The bench
// itself is not pinned.
void UseCores(int count)
{
    // Cleared first and set again as the last step, so a failure in between does not leave a
    // half-filled mask in force.
    g_childCoresSet = false;
    if (count == 0)
        return;
    cpu_set_t mine;
    if (sched_getaffinity(0, sizeof mine, &mine) != 0)
        Fail("sched_getaffinity failed");
    CPU_ZERO(&g_childCores);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &g_childCores);
            ++taken;
        }
    // Asking for more processors than allowed is an error, as running on fewer would label the
    // result with a wrong count.
    if (taken < count)
        Fail("--cores " + std::to_string(count) + ": this process may use only " + std::to_string(taken));
    g_childCoresSet = true;
}

std::string CoresName(int count)
{
    return count == 0 ? "all (" + std::to_string(Cores()) + ")" : std::to_string(count);
}

// The largest accepted quotient of program time by sort time. At 10,000,000 lines it is 0.15; at
// 9,999,999 it is still 0.35.
double RatioGoal(std::uint64_t lines)
{
    return lines >= 10'000'000 ? 0.15 : 0.35;
}

// Chooses the display in this order: the one named in the options, then the inherited DISPLAY
// unless an own server is asked for, then a new Xvfb. A named display therefore wins over the
// request for an own server.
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
        // The parent must give up its write end. Otherwise the pipe would stay open after Xvfb
        // died, and the read below would not see the end of the stream.
        close(fds[1]);
        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        const double deadline = NowMs() + 15000;
        // The number may arrive in pieces, so it counts as complete only at the line end. The loop
        // also stops after 15 seconds, or when the pipe closes because the server has gone.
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
        // The text "99\n" becomes the display name ":99".
        m_display = ":" + number.substr(0, number.find('\n'));
    }
    if (options.wm == "openbox") {
        if (!OnPath("openbox"))
            throw Unavailable("openbox is not installed");
        Display* d = XOpenDisplay(m_display.c_str());
        if (!d)
            Fail("cannot open display " + m_display);
        // By the ICCCM convention a window manager owns the selection WM_S0 while it manages
        // screen 0. Waiting for an owner shows that openbox is at work, which the mere existence
        // of its process would not.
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

// The window manager goes before the server it is connected to. On a given display there is no own
// server, and Stop ignores the unset pid.
XSession::~XSession()
{
    Stop(m_wm);
    Stop(m_xvfb);
    // The error_code form keeps remove_all from throwing on a file system error, which in a
    // destructor would end the process.
    std::error_code ec;
    fs::remove_all(m_logDir, ec);
}

std::string XSession::Describe() const
{
    std::string s = "display " + m_display + (m_xvfb > 0 ? " (own Xvfb 1280x1024x24)" : " (given)");
    s += m_wmName.empty() ? ", no window manager" : ", window manager " + m_wmName;
    return s;
}

// Lays out a temporary directory with the program in prog/, a working directory in cwd/ and,
// unless a data directory was given, the rosters as well.
WorkDir::WorkDir(const Options& options) : m_seed(options.seed)
{
    char tmpl[] = "/tmp/nukito-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        Fail("mkdtemp failed");
    m_dir = tmpl;
    // With a data directory of the user's, the rosters lie outside m_dir and outlive this object,
    // so later runs can reuse them.
    m_removeData = options.dataDir.empty();
    m_dataDir = m_removeData ? m_dir : options.dataDir;
    fs::create_directories(m_dataDir);
    fs::create_directories(m_dir + "/prog");
    fs::create_directories(m_dir + "/cwd");
    m_exe = m_dir + "/prog/nukito";
    // A hard link runs the very same bytes; across file systems a copy does.
    if (link(options.program.c_str(), m_exe.c_str()) != 0)
        fs::copy_file(options.program, m_exe);
}

WorkDir::~WorkDir()
{
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

// Returns the path of a roster with these properties and generates it only if it is not there yet.
// A seed of 0 means the seed from the options.
std::string WorkDir::Roster(std::uint64_t lines, std::uint64_t seed, const std::string& shape,
                            roster::Encoding encoding)
{
    if (seed == 0)
        seed = m_seed;
    // The name carries what distinguishes one roster from another, with the usual values left out:
    // 1000 lines of shape "id" with seed 7 in Cp932 give "roster-1000-s7.txt". A new property that
    // changes the content must enter the name too, or a stale file would be reused.
    std::string path = m_dataDir + "/roster-" + std::to_string(lines);
    if (shape != "id")
        path += "-" + shape;
    if (seed != 1)
        path += "-s" + std::to_string(seed);
    if (encoding != roster::Encoding::Cp932)
        path += std::string("-") + roster::EncodingName(encoding);
    path += ".txt";
    const std::string done = path + ".done";
    // The marker is written after the roster, so a run broken off in the middle leaves no marker
    // and the roster is made anew.
    if (!fs::exists(done) || !fs::exists(path)) {
        roster::WriteRoster(path, lines, seed, roster::ShapeNamed(shape), encoding);
        std::ofstream(done) << lines << "\n";
    }
    return path;
}

// Puts the bytes down unchanged in the temporary directory, which the destructor removes; an
// earlier file of that name is replaced.
std::string WorkDir::Plain(const std::string& name, const std::string& bytes)
{
    const std::string path = m_dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The record holds the bare path with no line end, and replaces what an earlier call wrote.
void WorkDir::Remember(const std::string& path)
{
    std::ofstream out(Record(), std::ios::binary | std::ios::trunc);
    out << path;
    if (!out)
        Fail("cannot write the record");
}

// The record lies in prog/, beside the linked executable, so it belongs to this private copy and
// not to the program given in the options.
std::string WorkDir::Record() const
{
    return m_dir + "/prog/Nukito.fnm";
}

// Measures one run of `sort`. The clock runs from before the fork until the child is collected, so
// process start counts, as it does for the program under test. The output goes to /dev/null, which
// leaves out the cost of storing it.
SortRun RunSort(const std::string& file)
{
    SortRun run;
    const double t0 = NowMs();
    pid_t pid = fork();
    if (pid < 0)
        Fail("fork failed");
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        PinChild();
        // In the C locale sort compares plain bytes, so the time does not depend on the user's
        // language settings.
        setenv("LC_ALL", "C", 1);
        execlp("sort", "sort", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    // wait4 gives the resource use of this one child, where getrusage would mix in earlier
    // children. On Linux ru_maxrss is in KiB.
    wait4(pid, &status, 0, &usage);
    run.ms = NowMs() - t0;
    run.maxRssKiB = usage.ru_maxrss;
    // A failed exec shows up here as exit code 127, so it too yields ok == false.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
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

// Prepares the X connection completely before it forks, so that setup time is not charged to the
// program. It returns without waiting for a window; recognising that is the work of Pump.
App::App(const XSession& x, const std::string& exe, const std::string& cwd, const std::string& log)
{
    XSetErrorHandler(CountError);
    m_d = XOpenDisplay(x.Name().c_str());
    if (!m_d)
        Fail("cannot open display " + x.Name());
    m_root = DefaultRootWindow(m_d);
    int damageError = 0;
    // Extension events get their numbers from the server at run time. Handle adds XDamageNotify to
    // this base to know them.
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
    // Makes sure the server has acted on the selection. Left in Xlib's buffer, the request could
    // reach it after the program's first window had been created.
    XSync(m_d, False);

    const std::string display = x.Name();
    // Taken before the fork, so that start times include loading the program.
    m_t0 = NowMs();
    m_pid = fork();
    if (m_pid < 0)
        Fail("fork failed");
    // The child's exit codes tell the failures apart: 126 for the working directory, 125 for the
    // processors, 127 for exec.
    if (m_pid == 0) {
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
        // Makes a Qt program use X11 even in a Wayland session; otherwise its windows would not
        // appear on this connection.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

// Kills without asking first. After an orderly Close, or an exit noticed by Reap, m_pid is no
// longer positive and there is nothing left to kill.
App::~App()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_d)
        XCloseDisplay(m_d);
}

// Looks for an exit without blocking. It keeps the status for Close and sets m_pid to -1, which
// the waiting loops read as "the program has gone" and which prevents a signal to a pid the system
// may have given to another process.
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

// Decides in two steps whether a top-level window is the program's, by _NET_WM_PID, and whether it
// is the main one, by its title. The two properties may arrive in either order, so this is called
// again when one of them changes, and what is known so far stays in m_ours and m_main.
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
        // Xlib delivers 32-bit property data as an array of unsigned long, which has 8 bytes on
        // 64-bit Linux, hence the cast. The value is read only if exactly one item of that format
        // came back.
        if (n == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(p)) == m_pid)
            m_ours.insert(w);
        XFree(p);
        p = nullptr;
    }
    if (m_main || !m_ours.count(w))
        return;
    bool titled = false;
    // The length is counted in 32-bit units, so 1024 means up to 4096 bytes. Xlib adds a zero byte
    // after the data, which lets strcmp work on it.
    if (XGetWindowProperty(m_d, w, m_netWmName, 0, 1024, False, m_utf8, &type, &format, &n, &after, &p) == Success &&
        p) {
        titled = std::strcmp(reinterpret_cast<char*>(p), MainTitle()) == 0;
        XFree(p);
    }
    if (titled) {
        m_main = w;
        // This report level sends one event when the damage region turns from empty to non-empty,
        // and is then silent until the region is emptied in Handle.
        m_damage = XDamageCreate(m_d, w, XDamageReportNonEmpty);
        // The title may become known after the window was mapped. Its MapNotify has then already
        // gone by, so the fact is taken from m_mapped.
        if (m_mapped.count(w))
            m_mainMapNotified = true;
    }
}

// Keeps the window sets and the damage times in step with the server. The damage event is tested
// ahead of the switch because its number is known only at run time and cannot be a case label.
void App::Handle(XEvent& ev)
{
    if (ev.type == m_damageEvent + XDamageNotify) {
        auto* de = reinterpret_cast<XDamageNotifyEvent*>(&ev);
        // Empties the region and so arms the next notification. It happens even for damage not
        // counted below, or the reports would stop for good.
        XDamageSubtract(m_d, de->damage, None, None);
        // Damage is left out while another top-level window of the program is up, so painting
        // during a message box, say, does not pass for a result in the main window.
        if (de->drawable == m_main && OtherViewable() == 0) {
            const double now = NowMs();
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
        // Override-redirect windows, such as menus and drop-down lists, are kept in sets of their
        // own. They do not become candidates, so they can neither be taken for the main window nor
        // hold back damage in OtherViewable.
        if (ev.xcreatewindow.parent == m_root && ev.xcreatewindow.override_redirect) {
            m_popups.insert(ev.xcreatewindow.window);
            XSelectInput(m_d, ev.xcreatewindow.window, StructureNotifyMask);
        } else if (ev.xcreatewindow.parent == m_root) {
            const Window w = ev.xcreatewindow.window;
            m_candidates.insert(w);
            // A window manager moves the window into a frame, after which the selection on the
            // root no longer reports it. This selection on the window itself does. Until then a
            // mapping may be reported twice, which the sets absorb.
            XSelectInput(m_d, w, StructureNotifyMask | PropertyChangeMask);
            // The properties may have been set before the selection above took effect, and then no
            // PropertyNotify would follow, so they are read once right away.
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
            Consider(ev.xmap.window);
            if (ev.xmap.window == m_main)
                m_mainMapNotified = true;
        }
        break;
    case UnmapNotify:
        m_mapped.erase(ev.xunmap.window);
        m_popupsMapped.erase(ev.xunmap.window);
        break;
    // The id leaves the sets because the server may give it to a later window, which must not
    // inherit these properties.
    case DestroyNotify:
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

// Handles the queued events and returns as soon as there were some, when the time is up, or when
// the program has gone. With a wait of 0 it makes a single pass. Callers loop over it and check
// their own condition after each return.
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
        // Runs until the main window is first found viewable; from then on m_mappedMs is no longer
        // negative and the query is skipped.
        if (m_main && m_mainMapNotified && m_mappedMs < 0) {
            // With a window manager the client is mapped before its frame.
            XWindowAttributes wa;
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
        // Sleeps in slices of about 1 ms, since the program's exit does not by itself make the
        // descriptor readable and Reap has to look for it. The term 0.999 rounds up: with 0.3 ms
        // left the timeout is 1 and not 0, which would spin.
        pollfd p { ConnectionNumber(m_d), POLLIN, 0 };
        poll(&p, 1, static_cast<int>(std::min(left, 1.0) + 0.999));
    }
}

// Returns a mapped window of the program other than the main one, or 0. Handle uses it to tell
// when damage should not count.
Window App::OtherViewable() const
{
    for (Window w : m_mapped)
        if (w != m_main && m_ours.count(w))
            return w;
    return 0;
}

// Reads and clears the flag in one step. Several damage events between two calls come out as one,
// with the time of the first.
bool App::TakeDamage(double* firstMs)
{
    if (!m_damaged)
        return false;
    m_damaged = false;
    if (firstMs)
        *firstMs = m_firstDamageMs;
    return true;
}

// Works out where the list lies by scaling its place in the dialog template to the window's
// present size. If a dialog 200 units wide were shown 400 pixels wide, x = 7 would become 14.
// Without a readable main window the default Rect is returned.
Rect App::ListRect() const
{
    Rect r;
    XWindowAttributes wa;
    if (!m_main || !XGetWindowAttributes(m_d, m_main, &wa))
        return r;
    const DialogTemplate& dialog = MainDialog();
    const ControlTemplate& list = MainControl(IDC_ID_LIST);
    const double sx = wa.width / static_cast<double>(dialog.cx);
    const double sy = wa.height / static_cast<double>(dialog.cy);
    r.x = static_cast<int>(list.x * sx + 0.5);
    r.y = static_cast<int>(list.y * sy + 0.5);
    // Rounding up could push the edge past the window, and XGetImage refuses a rectangle that
    // reaches outside it, so the size is cut to what is left.
    r.w = std::min(static_cast<int>(list.cx * sx + 0.5), wa.width - r.x);
    r.h = std::min(static_cast<int>(list.cy * sy + 0.5), wa.height - r.y);
    return r;
}

// Turns a point in dialog units into root coordinates, the kind Click expects. The main window
// must have been found already.
void App::DialogPointToRoot(double dx, double dy, int* rx, int* ry) const
{
    XWindowAttributes wa;
    XGetWindowAttributes(m_d, m_main, &wa);
    const DialogTemplate& dialog = MainDialog();
    Window child;
    XTranslateCoordinates(m_d, m_main, m_root, static_cast<int>(dx * wa.width / dialog.cx),
                          static_cast<int>(dy * wa.height / dialog.cy), rx, ry, &child);
}

void App::ControlCentreToRoot(int id, int* rx, int* ry) const
{
    const ControlTemplate& control = MainControl(id);
    // Dividing by 2.0 keeps half units: x = 10 and cx = 5 give 12.5, which is rounded down only
    // after scaling.
    DialogPointToRoot(control.x + control.cx / 2.0, control.y + control.cy / 2.0, rx, ry);
}

// Takes a picture of the list area and sums it up as two hashes and a Look. When the area or its
// image cannot be had, the Sample goes back as it was constructed.
Sample App::SampleList()
{
    Sample s;
    const Rect r = ListRect();
    if (r.w <= 0 || r.h <= 0)
        return s;
    const int before = g_xErrors;
    XImage* img = XGetImage(m_d, m_main, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes,
                            ZPixmap);
    // The window may vanish or be unmapped during the request; a moved error count shows that even
    // if an image came back.
    if (!img || g_xErrors != before) {
        if (img)
            XDestroyImage(img);
        return s;
    }
    // Text is looked for inside the frame and left of the scroll bar.
    const int inset = 3;
    const int scrollBar = 20;
    // For an area 300 pixels wide, text is counted from x = 3 up to but not including 277, that is
    // 300 - 3 - 20.
    const int tx0 = inset, tx1 = r.w - inset - scrollBar, ty0 = inset, ty1 = r.h - inset;
    // With this common pixel layout the words are read directly, which saves a call of XGetPixel
    // for each pixel. The unused top byte is masked off below, so that it cannot disturb the hash.
    const bool fast = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                      img->blue_mask == 0xFF;
    std::uint64_t hash = 1469598103934665603ULL;
    // Covers the text area alone, so a change in just the frame or the scroll bar alters the first
    // hash and leaves this one as it was. Both depend on the order of the pixels, so text that
    // moves also counts as a change.
    std::uint64_t textHash = hash;
    long black = 0;
    for (int y = 0; y < r.h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(img->data + static_cast<long>(y) * img->bytes_per_line);
        for (int x = 0; x < r.w; ++x) {
            const unsigned long p = fast ? (row[x] & 0xFFFFFF) : XGetPixel(img, x, y);
            hash = (hash ^ p) * 1099511628211ULL;
            if (x < tx0 || x >= tx1 || y < ty0 || y >= ty1)
                continue;
            textHash = (textHash ^ p) * 1099511628211ULL;
            const int red = static_cast<int>((p >> 16) & 255), green = static_cast<int>((p >> 8) & 255),
                      blue = static_cast<int>(p & 255);
            // A weighted brightness from 0 to 255. Pure red comes to 76 and counts as dark, pure
            // green to 153 and counts as neither, white to 255 and counts as light.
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
    // An area smaller than the margins has no text pixels, and 0 >= 0 would make it pass for rows
    // below. For 10000 text pixels, rows need 400 dark and 5000 light ones; empty needs fewer than
    // 20 dark and at least 9700 light; unpainted needs 9000 close to black.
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

// Writes the main window as a binary PPM with a red line around the list area, so that one can see
// by eye whether ListRect fits. It returns false for a window that is not viewable, a failed grab
// or a failed stream.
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
            // The line runs one pixel outside the rectangle, so the pixels SampleList looks at are
            // shown unaltered.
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

// VmHWM is the kernel's own high-water mark of resident memory, so one reading late in the run
// also covers earlier peaks. It must be read while the program lives; after that the result is -1.
long App::PeakRssKiB() const
{
    if (m_pid <= 0)
        return -1;
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Processor time used so far by the whole process, in clock ticks, user and system time added. The
// result is -1 when the program has gone or its entry cannot be read.
long App::CpuTicks() const
{
    if (m_pid <= 0)
        return -1;
    std::string stat = ReadFile("/proc/" + std::to_string(m_pid) + "/stat");
    // The command name may hold blanks; the fields after it are plain.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Skips the bracket and the blank after it. What follows begins with field 3 of the line, so
    // the loop counter equals the field number, with user time in 14 and system time in 15.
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

// Waits until the main window has gone without counted damage for quietMs and the process has used
// next to no processor time over the same span. Neither is enough alone: a program may compute
// without painting. The returned moment is when quiet was established, so it includes the quiet
// span itself. The result is -1 at the cap or when the program exits.
double App::WaitQuiet(double quietMs, double capMs, const std::function<void(double)>& onDamage)
{
    const double start = NowMs();
    std::vector<std::pair<double, long>> cpu;  // (time, ticks)
    double nextCpu = 0;
    while (NowMs() - start < capMs && m_pid > 0) {
        Pump(5);
        double damagedMs = 0;
        if (TakeDamage(&damagedMs) && onDamage)
            onDamage(damagedMs);
        const double now = NowMs();
        // A sample about every 50 ms is enough for the comparison and spares reading /proc on
        // every pass.
        if (now >= nextCpu) {
            cpu.emplace_back(now, CpuTicks());
            nextCpu = now + 50;
        }
        // A negative time means that no damage has been counted so far, and then the processor
        // time decides alone.
        if (m_lastDamageMs >= 0 && now - m_lastDamageMs < quietMs)
            continue;
        // The ticks of `quietMs` ago against now: one tick may be the clock's edge.
        auto old = std::find_if(cpu.rbegin(), cpu.rend(), [&](const auto& c) { return now - c.first >= quietMs; });
        // Searching from the back finds the newest sample that is old enough. With quietMs = 200
        // and samples at 0, 50, 100, 150 and 200, at time 210 the one from 0 is compared with the
        // one from 200. Until such a sample exists the wait goes on, so it lasts at least quietMs.
        if (old != cpu.rend() && cpu.back().second - old->second <= 1)
            return now;
    }
    return -1;
}

void App::Sync()
{
    XSync(m_d, False);
}

// Fake keys go to the window that has the focus, and without a window manager nobody else may
// assign it. The round trip puts the focus in place before the caller sends keys.
void App::Focus(Window w)
{
    XSetInputFocus(m_d, w, RevertToParent, CurrentTime);
    XSync(m_d, False);
}

void App::Click(int rootX, int rootY)
{
    XTestFakeMotionEvent(m_d, -1, rootX, rootY, CurrentTime);
    // The pointer has to be in place before the button goes down, as the press is delivered to the
    // window under it.
    XSync(m_d, False);
    XTestFakeButtonEvent(m_d, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_d, 1, False, CurrentTime);
    XFlush(m_d);
}

// Modifiers go down before the key and come up after it in reverse order, so none stays pressed
// for the next call. The events are flushed but not waited for.
void App::Key(const char* keysymName, bool ctrl)
{
    const KeySym sym = XStringToKeysym(keysymName);
    const KeyCode code = XKeysymToKeycode(m_d, sym);
    // Keycode 0 means that the keyboard layout has no key for this symbol.
    if (!code)
        Fail(std::string("no key for ") + keysymName);
    // If the key gives another symbol without Shift, Shift is needed. For "A" the plain key gives
    // "a", so it is held down.
    const bool shift = XkbKeycodeToKeysym(m_d, code, 0, 0) != sym;
    const KeyCode shiftCode = XKeysymToKeycode(m_d, XK_Shift_L);
    const KeyCode ctrlCode = XKeysymToKeycode(m_d, XK_Control_L);
    if (ctrl)
        XTestFakeKeyEvent(m_d, ctrlCode, True, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(m_d, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(m_d, code, True, CurrentTime);
    XTestFakeKeyEvent(m_d, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(m_d, shiftCode, False, CurrentTime);
    if (ctrl)
        XTestFakeKeyEvent(m_d, ctrlCode, False, CurrentTime);
    XFlush(m_d);
}

// Types letters, digits and the punctuation listed below, for which X has symbol names of their
// own. A character outside that set throws, with those before it already typed.
void App::Type(const std::string& ascii)
{
    for (char c : ascii) {
        char name[2] = { c, 0 };
        const char* sym = name;
        switch (c) {
        case '/': sym = "slash"; break;
        case '.': sym = "period"; break;
        case '-': sym = "minus"; break;
        case '_': sym = "underscore"; break;
        case ' ': sym = "space"; break;
        case ':': sym = "colon"; break;
        default:
            if (!std::isalnum(static_cast<unsigned char>(c)))
                Fail(std::string("cannot type ") + c);
        }
        Key(sym);
        Sync();
    }
}

// Asks the clipboard's owner for UTF-8 text through a small window that is not mapped and just
// receives the answer. The result is empty on a timeout, when the owner refuses, or when the data
// does not consist of bytes.
std::string App::ReadClipboard(double waitMs)
{
    const Atom clipboard = XInternAtom(m_d, "CLIPBOARD", False);
    const Atom property = XInternAtom(m_d, "NUKITO_BENCH_CLIPBOARD", False);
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
    if (answered && ev.xselection.property != None) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* p = nullptr;
        // The length again counts 32-bit units, so up to 262144 bytes are read. True deletes the
        // property once it has been read to its end.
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

// Asks the program to close as a window manager would, then gives it waitMs. True means it ended
// by itself, with whatever exit code; death by a signal or the kill below gives false. If it had
// gone before the call, the status kept by Reap decides.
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
    while (m_pid > 0 && NowMs() < deadline) {
        // Pump calls Reap, which sets m_pid to -1 and so ends this loop.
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

// Takes its argument by value because it sorts it. {3, 1, 2} gives 2, {4, 1, 2, 3} gives the mean
// 2.5, and an empty list gives 0.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Max(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Prints the heading, so shape and cores must be set before the call. The memory limit is twice
// the file plus 60 MiB: a file of 100 MiB allows 260.
void SizeRounds::Start(std::uint64_t count, const std::string& file)
{
    lines = count;
    fileMiB = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    limitMiB = 2 * fileMiB + 60;
    std::printf("\n%s lines, shape %s, cores %s, %.1f MiB, load %s\n", Thousands(lines).c_str(), shape.c_str(),
                CoresName(cores).c_str(), fileMiB, LoadAverage().c_str());
}

void SizeRounds::Add(double sort, double prog, long peakKiB)
{
    m_sorts.push_back(sort);
    m_progs.push_back(prog);
    // The ratio is formed within one round, where both runs met much the same load on the machine.
    // The sort time must not be 0.
    m_ratios.push_back(prog / sort);
    m_peaks.push_back(peakKiB / 1024.0);
    ++rounds;
}

// Reduces the rounds to the figures PrintTable shows. With no rounds it returns false and leaves
// those figures untouched.
bool SizeRounds::Finish(const char* what)
{
    if (rounds == 0) {
        std::printf("  no round completed\n");
        return false;
    }
    sortMs = Median(m_sorts);
    progMs = Median(m_progs);
    // The median of the ratios is not the ratio of the medians. Sort times 100, 200, 400 with
    // program times 50, 40, 120 give ratios 0.5, 0.2, 0.3 and so 0.3, where the medians alone
    // would give 50 / 200 = 0.25.
    ratio = Median(m_ratios);
    // Memory is judged by its worst round, as a limit has to hold in all of them.
    peakMiB = Max(m_peaks);
    std::printf("  median: sort %.1f ms, %s %.1f ms, ratio %.3f (goal <= %.2f: %s)\n", sortMs, what, progMs, ratio,
                RatioGoal(lines), ratio <= RatioGoal(lines) ? "met" : "MISSED");
    std::printf("  peak RSS %.1f MiB (goal <= 2 x %.1f + 60 = %.1f MiB: %s)\n", peakMiB, fileMiB, limitMiB,
                peakMiB <= limitMiB ? "met" : "MISSED");
    return true;
}

// Returns whether Met() held for all rows, which is also true of an empty table. The two flags in
// the loop just name the reason for a miss.
bool PrintTable(const char* what, const std::vector<SizeRounds>& results)
{
    bool allMet = true;
    std::printf("\nsummary (%d cores, load %s)\n", Cores(), LoadAverage().c_str());
    std::printf("       lines  shape    cores   file MiB   sort ms  %9s ms   ratio  goal  peak MiB  limit MiB  verdict\n",
                what);
    for (const SizeRounds& r : results) {
        const bool ratioMet = r.rounds > 0 && r.ratio <= RatioGoal(r.lines);
        const bool peakMet = r.rounds > 0 && r.peakMiB <= r.limitMiB;
        std::string verdict = r.rounds == 0 ? "no round" : r.Met() ? "met" : "MISSED";
        if (r.rounds > 0 && !r.Met())
            verdict += std::string(ratioMet ? "" : " (time)") + (peakMet ? "" : " (memory)");
        if (r.failed)
            verdict += ", a run failed";
        std::printf("  %10s  %-7s  %-6s  %8.1f  %8.1f  %12.1f  %6.3f  %4.2f  %8.1f  %9.1f  %s\n",
                    Thousands(r.lines).c_str(), r.shape.c_str(), r.cores == 0 ? "all" : std::to_string(r.cores).c_str(),
                    r.fileMiB, r.sortMs, r.progMs, r.ratio, RatioGoal(r.lines), r.peakMiB, r.limitMiB, verdict.c_str());
        allMet = allMet && r.Met();
    }
    return allMet;
}

// Turns the outcome into an exit code. A failed run gives 1 whatever the goals say; missed goals
// give 3, and only if the options ask for the check; otherwise it is 0.
int Verdict(bool failed, bool allMet, const Options& o)
{
    std::printf("goals %s\n", allMet ? "all met" : "NOT all met");
    if (failed)
        return 1;
    return o.checkTargets && !allMet ? 3 : 0;
}

// Wraps a benchmark's main part so that exceptions become exit codes. 77 is the code that
// Automake's test driver reads as "skipped", so a machine without Xvfb or openbox does not count
// as a failure.
int Run(const char* name, const std::function<int()>& body)
{
    try {
        return body();
    } catch (const Unavailable& e) {
        std::printf("SKIP: %s\n", e.what());
        return 77;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
}

// The first three fields of /proc/loadavg are the averages over 1, 5 and 15 minutes. They are
// printed beside the results because a busy machine distorts the times.
std::string LoadAverage()
{
    std::string s = ReadFile("/proc/loadavg");
    std::istringstream in(s);
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// UseCores limits the children and not this process, so the answer stays the same whatever count
// is being measured.
int Cores()
{
    // What `nproc` says: the processors this process may run on.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

std::string Thousands(std::uint64_t n)
{
    std::string s = std::to_string(n);
    // Works from the right, so an inserted comma does not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567. With three digits or fewer the loop does not run.
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<size_t>(i), ",");
    return s;
}

}  // namespace xb
