// How fast the real program's list answers the user, at 10,000,000 lines.
//
//   latency_bench [--program PATH] [--lines 10M] [--shapes id,handles]
//                 [--cores all] [--repeats 10]
//                 [--display :N | --xvfb] [--wm none|openbox] [--timeout S]
//                 [--data-dir DIR] [--seed S] [--check-targets] [--verbose]
//
// For every core count, roster shape and size, starts the program (a fresh
// process, as startup_bench does) with a generated roster remembered, waits
// until its rows are on screen and it is quiet, then sends through the X
// test extension, --repeats times each: a click on a row, Down, a blank,
// Home and End. Each is timed from the moment its event is flushed to the X
// server to the first damage on the dialog after which the list's pixels
// differ from before. The blank moves the selection to the next line.
// Between two events the program is left to go quiet.
//
// No line of an ID-first roster begins with a letter (the rearranged lines
// begin with the blank that followed the ID), so the letter is timed on the
// roster of handles, whose every line begins with one: from Home, the letter
// k is typed --repeats times, each timed as above, and then the ID of the
// line it landed on is copied through the dialog's button and read from the
// clipboard. It must be the ID of the --repeats-th line beginning with k or
// K in the list's order (counting round), which the benchmark finds in the
// file itself; a jump that landed elsewhere fails the run.
//
// Before that, the window must answer from its first paint, while the list
// is still sorted behind its rows: for each of End, Page Down, a drag of the
// scroll bar's thumb to half the list's height and (on the roster of
// handles) the letter, a fresh process is started, and as soon as its rows
// are on screen a click on a row is sent, then the key or the drag once the
// click has shown; each is timed as above, until the rows change, against
// 100 ms.
//
// Prints median and maximum per action against the goal of one frame
// (16 ms). Exits 1 when a run failed (an event that changed nothing in 5 s
// counts as one: it did not reach the list; so does a letter that landed on
// the wrong line), 3 with --check-targets when a goal is missed, 77 without
// Xvfb, else 0.

#include "bench/XBench.h"
#include "res/ResourceIds.h"

#include "platform/list/ListOrder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: latency_bench [--program PATH] [--lines N[,N...]] [--shapes S[,S...]] [--cores all|N[,...]]\n"
    "                     [--repeats N]\n"
    "                     [--display :N | --xvfb] [--wm none|openbox] [--timeout S]\n"
    "                     [--data-dir DIR] [--seed S] [--check-targets] [--verbose]\n"
    "  N takes k and M suffixes (10k, 1M); default --lines 10M --shapes id,handles --repeats 10\n"
    "  the letter is timed and checked on the handles shape only\n";

constexpr double kFrameMs = 16;
constexpr double kFirstPaintMs = 100;
constexpr char kLetter = 'k';

// The lines of `file` that begin with the letter, either case, in the
// list's order (equal lines in the file's order), as the program shows them:
// without their line ends.
std::vector<std::string> LinesBeginningWith(const std::string& file, char letter)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    const char upper = static_cast<char>(letter - 'a' + 'A');
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && (line[0] == letter || line[0] == upper))
            lines.push_back(line);
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return listorder::Less(a, b); });
    return lines;
}

struct Action {
    const char* name;
    std::vector<double> ms;
    int unchanged = 0;
};

// Waits for the first damage after which the list differs from `before`
// (with `rowsOnly`, its rows: a pressed scroll bar alone does not count);
// returns its time after `t0`, or -1 when nothing changed within `capMs`.
double UntilChanged(xb::App& app, const xb::Sample& before, double t0, double capMs, bool rowsOnly)
{
    while (xb::NowMs() - t0 < capMs && !app.Exited()) {
        app.Pump(5);
        double damagedMs = 0;
        if (!app.TakeDamage(&damagedMs))
            continue;
        const xb::Sample s = app.SampleList();
        if (s.look != xb::Look::Unreadable && (rowsOnly ? s.textHash != before.textHash : s.hash != before.hash))
            return damagedMs - t0;
    }
    return -1;
}

// Sends `send` and records in `action` how long the list took to change
// (UntilChanged); returns that, -1 for no change.
template <typename Send>
double TimeAction(xb::App& app, Action& action, const Send& send, double capMs, bool rowsOnly)
{
    const xb::Sample before = app.SampleList();
    app.TakeDamage(nullptr);
    const double t0 = xb::NowMs();
    send();
    const double ms = UntilChanged(app, before, t0, capMs, rowsOnly);
    if (ms < 0)
        ++action.unchanged;
    else
        action.ms.push_back(ms);
    return ms;
}

// What is sent after the click: a key, or a drag; given the list's place
// in the dialog and the dialog's in the root window.
using Send = std::function<void(xb::App& app, const xb::Rect& list, int lx, int ly)>;

Send PressKey(const char* keysym)
{
    return [keysym](xb::App& app, const xb::Rect&, int, int) { app.Key(keysym); };
}

// The scroll bar's thumb, at the top of its bar below the arrow, dragged to
// half the list's height: the rows from the middle of the order show.
void DragThumbHalfway(xb::App& app, const xb::Rect& list, int lx, int ly)
{
    const int barX = lx + list.x + list.w - 8;
    app.Drag(barX, ly + list.y + 24, barX, ly + list.y + list.h / 2);
}

// The waits of a click and then `send` sent as soon as a fresh process
// shows its rows, in `click` and `second`; false when the program did not
// come up.
bool RightAfterFirstPaint(xb::XSession& x, xb::WorkDir& work, const xb::Options& o, const Send& send, Action& click,
                          Action& second)
{
    xb::App app(x, work.Program(), work.Dir() + "/cwd", work.Dir() + "/nukito.log");
    const double deadline = app.StartMs() + o.timeoutS * 1000;
    while (!app.Exited() && xb::NowMs() < deadline && (app.MappedMs() < 0 || app.SampleList().look != xb::Look::Rows))
        app.Pump(2);
    if (app.Exited() || xb::NowMs() >= deadline)
        return false;
    app.Focus(app.Main());
    const xb::Rect list = app.ListRect();
    int lx, ly;
    app.DialogPointToRoot(0, 0, &lx, &ly);
    auto measure = [&](Action& action, const auto& send) {
        const double ms = TimeAction(app, action, send, 20000, true);
        if (o.verbose)
            std::printf("    after the first paint: %-20s %8.1f ms\n", action.name, ms);
    };
    measure(click, [&] { app.Click(lx + list.x + list.w / 3, ly + list.y + 34); });
    measure(second, [&] { send(app, list, lx, ly); });
    app.Close(15000);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    return xb::Run("latency_bench", [&] {
        xb::Options o = xb::ParseOptions(argc, argv, { "--repeats" }, { 10'000'000 }, kUsage, { "id", "handles" });
        const int repeats = o.extra.count("--repeats") ? std::max(1, std::stoi(o.extra["--repeats"])) : 10;
        xb::XSession x(o);
        xb::WorkDir work(o);
        std::printf("latency_bench: program %s\n  %d cores, load %s, %s\n", o.program.c_str(), xb::Cores(),
                    xb::LoadAverage().c_str(), x.Describe().c_str());
        bool failed = false;
        bool allMet = true;
        for (int cores : o.cores)
        for (const std::string& shape : o.shapes)
        for (std::uint64_t lines : o.lines) {
            xb::UseCores(cores);
            const std::string file = work.Roster(lines, 0, shape);
            work.Remember(file);
            std::printf("\n%s lines, shape %s, cores %s, %.1f MiB\n", xb::Thousands(lines).c_str(), shape.c_str(),
                        xb::CoresName(cores).c_str(),
                        static_cast<double>(std::filesystem::file_size(file)) / (1 << 20));
            const bool letters = shape == "handles";
            const std::vector<std::string> kLines = letters ? LinesBeginningWith(file, kLetter) : std::vector<std::string>{};
            if (letters && kLines.size() < 2) {
                std::printf("  FAILED: the roster has fewer than two lines beginning with %c\n", kLetter);
                failed = true;
                continue;
            }
            {
                Action click{ "click on a row", {}, 0 }, end{ "End", {}, 0 }, page{ "Page Down", {}, 0 },
                    drag{ "scroll-bar drag", {}, 0 }, letter{ "letter k", {}, 0 };
                bool up = RightAfterFirstPaint(x, work, o, PressKey("End"), click, end)
                    && RightAfterFirstPaint(x, work, o, PressKey("Next"), click, page)
                    && RightAfterFirstPaint(x, work, o, DragThumbHalfway, click, drag);
                static const char key[2] = { kLetter, 0 };
                if (letters)
                    up = up && RightAfterFirstPaint(x, work, o, PressKey(key), click, letter);
                if (!up) {
                    std::printf("  FAILED: the program did not come up with rows in its list\n");
                    failed = true;
                    continue;
                }
                std::printf("  right after the first paint  n   median ms    max ms   goal <= %.0f ms\n", kFirstPaintMs);
                for (const Action* a : { &click, &end, &page, &drag, &letter }) {
                    if (a == &letter && !letters)
                        continue;
                    const bool met = !a->ms.empty() && a->unchanged == 0 && xb::Max(a->ms) <= kFirstPaintMs;
                    allMet = allMet && met;
                    failed = failed || a->unchanged > 0;
                    std::printf("  %-26s %3zu  %10.1f  %8.1f   %s\n", a->name, a->ms.size(), xb::Median(a->ms),
                                xb::Max(a->ms), met ? "met" : "MISSED");
                }
            }
            xb::App app(x, work.Program(), work.Dir() + "/cwd", work.Dir() + "/nukito.log");
            const double deadline = app.StartMs() + o.timeoutS * 1000;
            while (app.MappedMs() < 0 && !app.Exited() && xb::NowMs() < deadline)
                app.Pump(50);
            if (app.MappedMs() < 0 || app.WaitQuiet(500, o.timeoutS * 1000) < 0 ||
                app.SampleList().look != xb::Look::Rows) {
                std::printf("  FAILED: the program did not come up quiet with rows in its list\n");
                failed = true;
                continue;
            }
            std::printf("  up and quiet after %.0f ms, load %s\n", xb::NowMs() - app.StartMs(),
                        xb::LoadAverage().c_str());
            app.Focus(app.Main());
            const xb::Rect list = app.ListRect();
            int lx, ly;
            app.DialogPointToRoot(0, 0, &lx, &ly);
            // Two rows of the visible page: the first and the fourth.
            const int rowX = lx + list.x + list.w / 3;
            const int rowY[2] = { ly + list.y + 10, ly + list.y + 58 };

            Action click { "click on a row", {}, 0 }, down { "Down", {}, 0 }, letter { "letter k (a jump)", {}, 0 },
                blank { "blank (next line)", {}, 0 }, home { "Home", {}, 0 }, end { "End", {}, 0 };
            auto measure = [&](Action& action, const auto& send) {
                const double ms = TimeAction(app, action, send, 5000, false);
                if (o.verbose)
                    std::printf("    %-20s %8.1f ms\n", action.name, ms);
                // Apart from double-click time, and with nothing left to do.
                app.WaitQuiet(500, 30000);
            };
            for (int i = 0; i < repeats && !app.Exited(); ++i) {
                measure(click, [&] { app.Click(rowX, rowY[i % 2]); });
                measure(down, [&] { app.Key("Down"); });
                // A blank jumps to a line that begins with one, as the
                // rearranged ID-first lines do; no handle does.
                if (!letters)
                    measure(blank, [&] { app.Key("space"); });
                measure(home, [&] { app.Key("Home"); });
                measure(end, [&] { app.Key("End"); });
            }
            std::string landing;
            if (letters && !app.Exited()) {
                // From the first line, which begins with a letter before k.
                app.Key("Home");
                app.WaitQuiet(500, 30000);
                const char key[2] = { kLetter, 0 };
                for (int i = 0; i < repeats && !app.Exited(); ++i)
                    measure(letter, [&] { app.Key(key); });
                const std::string& want = kLines[static_cast<size_t>(repeats - 1) % kLines.size()];
                const std::string wantId = want.substr(want.size() - 8);
                int bx, by;
                app.ControlCentreToRoot(IDC_COPY_ID, &bx, &by);
                app.Click(bx, by);
                app.WaitQuiet(300, 10000);
                const std::string got = app.ReadClipboard(5000);
                if (got == wantId) {
                    landing = "landed on " + got + " as it should";
                } else {
                    landing = "FAILED: landed on \"" + got + "\", not on " + wantId + " (line " +
                              std::to_string(repeats) + " of " + std::to_string(kLines.size()) +
                              " beginning with k, counting round)";
                    failed = true;
                }
            }
            const long peak = app.PeakRssKiB();
            if (!app.Close(15000)) {
                std::printf("  FAILED: the program did not end through its close box\n");
                failed = true;
            }
            std::printf("  action                 n   median ms    max ms   goal <= %.0f ms\n", kFrameMs);
            for (const Action* a : { &click, &down, &letter, &blank, &home, &end }) {
                if ((a == &letter && !letters) || (a == &blank && letters))
                    continue;
                const double median = xb::Median(a->ms);
                const double max = xb::Max(a->ms);
                const bool met = !a->ms.empty() && a->unchanged == 0 && max <= kFrameMs;
                allMet = allMet && met;
                // An event that changes nothing never reached the list.
                failed = failed || a->unchanged > 0;
                std::printf("  %-20s %3zu  %10.1f  %8.1f   %s%s\n", a->name, a->ms.size(), median, max,
                            met ? "met" : "MISSED",
                            a->unchanged ? (" (" + std::to_string(a->unchanged) + " showed no change in 5 s)").c_str()
                                         : "");
            }
            if (letters)
                std::printf("  the letter %s\n", landing.c_str());
            std::printf("  peak RSS %.1f MiB, load %s\n", peak / 1024.0, xb::LoadAverage().c_str());
        }
        return xb::Verdict(failed, allMet, o);
    });
}
