#pragma once

#include "bench/RosterMaker.h"

// What the X benchmarks share: an X display of their own (Xvfb, optionally
// with openbox), the real program started as a fresh process beside its
// record, a watcher that finds its windows and reads the list's pixels when
// the X server reports damage, X test input, and the system sort to compare
// with.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace xb {

double NowMs();

// What the machine cannot give: no Xvfb, no openbox.
struct Unavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command line the three X benchmarks share; each adds a few of its own.
struct Options {
    std::string program;                  // --program PATH
    std::vector<std::uint64_t> lines;     // --lines N[,N...] (k and M suffixes)
    int rounds = 5;                       // --rounds N
    int warmup = 1;                       // --warmup N (rounds not counted)
    std::string display;                  // --display :N (else $DISPLAY, else own Xvfb)
    bool ownXvfb = false;                 // --xvfb: always start an own Xvfb
    std::string wm = "none";              // --wm none|openbox
    double timeoutS = 120;                // --timeout S, per program run
    std::string dataDir;                  // --data-dir DIR: keep and reuse the rosters
    std::uint64_t seed = 1;               // --seed S
    bool checkTargets = false;            // --check-targets: exit 3 when a target is missed
    bool verbose = false;                 // --verbose
    std::string snapshots;                // --snapshots DIR: the window at each sample, as PPM
    std::vector<int> cores;               // --cores all|N[,...]: 0 for all, else the first N processors
    std::vector<std::string> shapes;      // --shapes id,mixed,handles: the rosters' shapes
    std::map<std::string, std::string> extra;  // the benchmark's own --name value pairs
};

// Parses argv; `extraNames` lists the benchmark's own options that take a
// value. Prints `usage` and exits on an error or --help.
Options ParseOptions(int argc, char** argv, const std::vector<std::string>& extraNames,
                     std::vector<std::uint64_t> defaultLines, const char* usage,
                     std::vector<std::string> defaultShapes = { "id" }, std::vector<int> defaultCores = { 0 });

// The processors the program and the sort run on from now on, as taskset
// would give them: the first `count` of those this process may use (0: all).
// Throws when there are fewer.
void UseCores(int count);
// "all" or the count.
std::string CoresName(int count);

// The X display the runs use, and the servers this process started for it.
class XSession {
public:
    explicit XSession(const Options& options);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    const std::string& Name() const { return m_display; }
    std::string Describe() const;

private:
    std::string m_display;
    std::string m_logDir;
    pid_t m_xvfb = -1;
    pid_t m_wm = -1;
    std::string m_wmName;
};

// Temporary files of one benchmark run: the rosters and the program's folder.
class WorkDir {
public:
    explicit WorkDir(const Options& options);
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    // The roster of `lines` lines, written when missing; by default from
    // the seed of the command line.
    std::string Roster(std::uint64_t lines, std::uint64_t seed = 0, const std::string& shape = "id",
                       roster::Encoding encoding = roster::Encoding::Cp932);
    // A file of `bytes` that is not a roster (an empty one for 0).
    std::string Plain(const std::string& name, const std::string& bytes);
    // The program linked (or copied) into its own folder, where its record
    // Nukito.fnm is looked for.
    const std::string& Program() const { return m_exe; }
    void Remember(const std::string& path);
    std::string Record() const;
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
    std::string m_dataDir;
    std::string m_exe;
    bool m_removeData;
    std::uint64_t m_seed;
};

struct SortRun {
    double ms = 0;
    long maxRssKiB = 0;
    bool ok = false;
};
// `LC_ALL=C sort FILE >/dev/null`, timed from fork to exit.
SortRun RunSort(const std::string& file);

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

enum class Look { Unreadable, Unpainted, Empty, Rows, Other };
const char* LookName(Look look);

struct Sample {
    Look look = Look::Unreadable;
    std::uint64_t hash = 0;      // of the whole list rectangle
    std::uint64_t textHash = 0;  // of the rows' area: inside the frame, left of the scroll bar
    long dark = 0, light = 0, area = 0;
};

// The program under test: one fresh process and what the X server shows of it.
class App {
public:
    App(const XSession& x, const std::string& exe, const std::string& cwd, const std::string& log);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    double StartMs() const { return m_t0; }
    pid_t Pid() const { return m_pid; }
    bool Exited() const { return m_pid < 0; }
    int ExitStatus() const { return m_status; }

    // Handles what the X server has reported, waiting at most `waitMs` for it.
    void Pump(double waitMs);

    // The main dialog: known, and viewable since this time (-1 until then).
    Window Main() const { return m_main; }
    double MappedMs() const { return m_mappedMs; }
    // Another of the program's top-level windows is on screen (the chooser).
    Window OtherViewable() const;
    // Pop-ups (override-redirect windows, such as a completer's list) on screen.
    bool PopupViewable() const { return !m_popupsMapped.empty(); }

    // Damage on the main window since the last call, with the time of the
    // first report. Damage while another of the program's windows is on
    // screen does not count: what shows there may be that window's ghost.
    bool TakeDamage(double* firstMs);
    double LastDamageMs() const { return m_lastDamageMs; }
    unsigned DamageCount() const { return m_damageCount; }

    // The list's rectangle in the main window, from its client size.
    Rect ListRect() const;
    // A point of the main window in dialog units, in root coordinates.
    void DialogPointToRoot(double dx, double dy, int* rx, int* ry) const;
    // The centre of the main dialog's control `id` (its resource id), in
    // root coordinates.
    void ControlCentreToRoot(int id, int* rx, int* ry) const;
    Sample SampleList();
    // The main window's pixels as a PPM file, with the list's rectangle
    // outlined in red: to see what a sample looked at.
    bool SaveSnapshot(const std::string& path);

    long PeakRssKiB() const;   // VmHWM
    long CpuTicks() const;     // user + system time, in clock ticks

    // Waits until the window has not been damaged and the process has not
    // used the processor for `quietMs`, or until `capMs` have passed.
    // Returns the time it became quiet (-1 on the cap). `onDamage` is called
    // with the time of each report of damage in between.
    double WaitQuiet(double quietMs, double capMs, const std::function<void(double)>& onDamage = {});

    // Input through the X test extension.
    void Click(int rootX, int rootY);
    // The left button pressed at one point, moved in steps to another and
    // released there.
    void Drag(int fromX, int fromY, int toX, int toY);
    void Key(const char* keysymName, bool ctrl = false);
    void Type(const std::string& ascii);
    void Focus(Window w);
    void Sync();

    // The text the clipboard holds (UTF-8), asked of its owner; empty when
    // there is none or no answer came within `waitMs`.
    std::string ReadClipboard(double waitMs);

    // Closes the dialog through its close box (WM_DELETE_WINDOW) and waits
    // for the process; kills it if it does not end. True if it ended by itself.
    bool Close(double waitMs);

    Display* X() const { return m_d; }

private:
    void Handle(XEvent& ev);
    void Consider(Window w);
    void Reap();

    Display* m_d = nullptr;
    Window m_root = 0;
    int m_damageEvent = 0;
    Atom m_netWmName = 0, m_utf8 = 0, m_netWmPid = 0, m_wmProtocols = 0, m_wmDelete = 0;
    pid_t m_pid = -1;
    int m_status = -1;
    double m_t0 = 0;
    std::set<Window> m_candidates;
    std::set<Window> m_mapped;
    std::set<Window> m_ours;  // top-level windows with the program's _NET_WM_PID
    std::set<Window> m_popups;
    std::set<Window> m_popupsMapped;
    Window m_main = 0;
    Damage m_damage = 0;
    double m_mappedMs = -1;
    bool m_mainMapNotified = false;
    bool m_damaged = false;
    double m_firstDamageMs = -1;
    double m_lastDamageMs = -1;
    unsigned m_damageCount = 0;
};

// The main dialog's title as the window shows it (UTF-8), from the
// program's resources.
const char* MainTitle();

double Median(std::vector<double> v);
double Max(const std::vector<double>& v);

// The goal for the program's time against the sort's: 0.25 of it up to a
// million lines, 0.10 from ten million on, where the sort's cost grows
// faster than showing the first rows needs to.
double RatioGoal(std::uint64_t lines);

// The rounds of one roster size, shape and core count that count, against
// the goals shared by the start-up and the change of file: the program's
// time within RatioGoal of the sort's, its peak at most twice the file plus
// 60 MiB.
struct SizeRounds {
    std::uint64_t lines = 0;
    std::string shape = "id";
    int cores = 0;
    double fileMiB = 0;
    double limitMiB = 0;
    int rounds = 0;
    bool failed = false;
    // Set by Finish.
    double sortMs = 0, progMs = 0, ratio = 0, peakMiB = 0;

    // Takes the roster's size and limit and prints them.
    void Start(std::uint64_t lines, const std::string& file);
    void Add(double sortMs, double progMs, long peakKiB);
    // The medians and the peak, printed with their goals, `what` naming the
    // program's time ("program", "change"); false when no round counted.
    bool Finish(const char* what);
    bool Met() const { return rounds > 0 && ratio <= RatioGoal(lines) && peakMiB <= limitMiB; }

private:
    std::vector<double> m_sorts, m_progs, m_ratios, m_peaks;
};

// The table of every size, shape and core count against the goals, `what`
// naming the program's time; true when all were met.
bool PrintTable(const char* what, const std::vector<SizeRounds>& results);

// Prints whether all goals were met and gives the exit status: 1 when a run
// failed, 3 when a goal was missed and --check-targets asks, else 0.
int Verdict(bool failed, bool allMet, const Options& o);
// Runs a benchmark: a machine without Xvfb or openbox skips it (77, and a
// line starting "SKIP:"), any other error fails it (1).
int Run(const char* name, const std::function<int()>& body);
std::string LoadAverage();
int Cores();
std::string Thousands(std::uint64_t n);

}  // namespace xb
