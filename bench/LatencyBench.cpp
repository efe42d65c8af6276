// How fast the real program's list answers the user, at 10,000,000 lines.
//
//   latency_bench [--program PATH] [--lines 10M] [--repeats 10]
//                 [--display :N | --xvfb] [--wm none|openbox] [--timeout S]
//                 [--data-dir DIR] [--seed S] [--check-targets] [--verbose]
//
// Starts the program (a fresh process, as startup_bench does) with a
// generated roster remembered, waits until its rows are on screen and it is
// quiet, then sends through the X test extension, --repeats times each: a
// click on a row, Down, a letter, a blank, Home and End. Each is timed from
// the moment its event is flushed to the X server to the first damage on the
// dialog after which the list's pixels differ from before. No line of an
// ID-first roster begins with a letter (the rearranged lines begin with the
// blank that followed the ID), so a letter changes nothing on screen: it is
// sent together with a Down, and the time until the Down shows is the
// letter's (Down alone is measured beside it). The blank moves the selection
// to the next line. Between two events the program is left to go quiet.
//
// Prints median and maximum per action against the goal of one frame
// (16 ms). Exits 1 when a run failed (an event that changed nothing in 5 s
// counts as one: it did not reach the list), 3 with --check-targets when a goal is
// missed, 77 without Xvfb, else 0.

#include "bench/XBench.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: latency_bench [--program PATH] [--lines N[,N...]] [--repeats N]\n"
    "                     [--display :N | --xvfb] [--wm none|openbox] [--timeout S]\n"
    "                     [--data-dir DIR] [--seed S] [--check-targets] [--verbose]\n"
    "  N takes k and M suffixes (10k, 1M); default --lines 10M --repeats 10\n";

constexpr double kFrameMs = 16;

struct Action {
    const char* name;
    std::vector<double> ms;
    int unchanged = 0;
};

// Waits for the first damage after which the list differs from `before`;
// returns its time after `t0`, or -1 when nothing changed within `capMs`.
double UntilChanged(xb::App& app, const xb::Sample& before, double t0, double capMs)
{
    while (xb::NowMs() - t0 < capMs && !app.Exited()) {
        app.Pump(5);
        double damagedMs = 0;
        if (!app.TakeDamage(&damagedMs))
            continue;
        const xb::Sample s = app.SampleList();
        if (s.look != xb::Look::Unreadable && s.hash != before.hash)
            return damagedMs - t0;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    return xb::Run("latency_bench", [&] {
        xb::Options o = xb::ParseOptions(argc, argv, { "--repeats" }, { 10'000'000 }, kUsage);
        const int repeats = o.extra.count("--repeats") ? std::max(1, std::stoi(o.extra["--repeats"])) : 10;
        xb::XSession x(o);
        xb::WorkDir work(o);
        std::printf("latency_bench: program %s\n  %d cores, load %s, %s\n", o.program.c_str(), xb::Cores(),
                    xb::LoadAverage().c_str(), x.Describe().c_str());
        bool failed = false;
        bool allMet = true;
        for (std::uint64_t lines : o.lines) {
            const std::string file = work.Roster(lines);
            work.Remember(file);
            std::printf("\n%s lines, %.1f MiB\n", xb::Thousands(lines).c_str(),
                        static_cast<double>(std::filesystem::file_size(file)) / (1 << 20));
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

            Action click { "click on a row", {}, 0 }, down { "Down", {}, 0 }, letter { "letter k (+ Down)", {}, 0 },
                blank { "blank (next line)", {}, 0 }, home { "Home", {}, 0 }, end { "End", {}, 0 };
            auto measure = [&](Action& action, const auto& send) {
                const xb::Sample before = app.SampleList();
                app.TakeDamage(nullptr);
                const double t0 = xb::NowMs();
                send();
                const double ms = UntilChanged(app, before, t0, 5000);
                if (ms < 0)
                    ++action.unchanged;
                else
                    action.ms.push_back(ms);
                if (o.verbose)
                    std::printf("    %-20s %8.1f ms\n", action.name, ms);
                // Apart from double-click time, and with nothing left to do.
                app.WaitQuiet(500, 30000);
            };
            for (int i = 0; i < repeats && !app.Exited(); ++i) {
                measure(click, [&] { app.Click(rowX, rowY[i % 2]); });
                measure(down, [&] { app.Key("Down"); });
                measure(letter, [&] {
                    app.Key("k");
                    app.Key("Down");
                });
                measure(blank, [&] { app.Key("space"); });
                measure(home, [&] { app.Key("Home"); });
                measure(end, [&] { app.Key("End"); });
            }
            const long peak = app.PeakRssKiB();
            if (!app.Close(15000)) {
                std::printf("  FAILED: the program did not end through its close box\n");
                failed = true;
            }
            std::printf("  action                 n   median ms    max ms   goal <= %.0f ms\n", kFrameMs);
            for (const Action* a : { &click, &down, &letter, &blank, &home, &end }) {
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
            std::printf("  peak RSS %.1f MiB, load %s\n", peak / 1024.0, xb::LoadAverage().c_str());
        }
        return xb::Verdict(failed, allMet, o);
    });
}
