// A change of file in the real program, as a user sees it, beside
// `LC_ALL=C sort` of the new file in the same run.
//
//   changefile_bench [--program PATH] [--lines 1M,10M] [--shapes id,mixed,dups,short]
//                    [--cores all,2] [--rounds 5] [--warmup 1]
//                    [--from-lines N|same] [--display :N | --xvfb] [--wm none|openbox]
//                    [--timeout S] [--data-dir DIR] [--seed S] [--check-targets]
//                    [--verbose] [--snapshots DIR]
//
// Each round runs the sort of the new roster, then starts the program (a
// fresh process, as startup_bench does) with a remembered roster of
// --from-lines lines (default 0: an empty file, so the list starts empty;
// "same": another roster of the new one's size, as in a change between
// two rosters of a size),
// waits until it is quiet, clicks "ファイルの変更" through the X test
// extension, types the new roster's full path into the chooser's name field
// and presses Return. The clock runs from that Return to the first damage
// on the dialog, with the chooser gone, after which the list shows the rows
// it keeps showing once the program is quiet (so neither the chooser's
// ghost nor the old list counts). The peak RSS (VmHWM) is read when the
// program is quiet again.
//
// --cores and --shapes as for startup_bench: every core count, shape and
// size is run; the starting roster has the new one's shape.
//
// Prints each round, then per size the medians and the goals: program/sort
// <= 0.25 up to 1M lines and <= 0.10 from 10M on, peak <= 2 x file + 60 MiB;
// last one table of them all. Exits 1 when a run failed, 3 with
// --check-targets when a goal is missed, 77 without Xvfb, else 0.

#include "bench/RosterMaker.h"
#include "bench/XBench.h"
#include "res/ResourceIds.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: changefile_bench [--program PATH] [--lines N[,N...]] [--shapes S[,S...]] [--cores all|N[,...]]\n"
    "                        [--rounds N] [--warmup N]\n"
    "                        [--from-lines N|same] [--display :N | --xvfb] [--wm none|openbox]\n"
    "                        [--timeout S] [--data-dir DIR] [--seed S] [--check-targets]\n"
    "                        [--verbose] [--snapshots DIR]\n"
    "  N takes k and M suffixes (10k, 1M); default --lines 1M,10M --shapes id,mixed,dups,short --cores all,2\n"
    "  --rounds 5 --from-lines 0\n"
    "  --from-lines same: start from another roster of the new one's size\n";


struct Run {
    bool ok = false;
    std::string failure;
    double rowsMs = -1;  // Return to the new rows on screen
    double quietMs = -1;
    long peakKiB = -1;
    bool emptySeen = false;
    bool closed = false;
};

struct Seen {
    double ms;
    xb::Sample sample;
};

bool WaitFor(xb::App& app, double ms, const auto& done)
{
    const double deadline = xb::NowMs() + ms;
    while (!done()) {
        if (xb::NowMs() > deadline || app.Exited())
            return false;
        app.Pump(5);
    }
    return true;
}

Run RunProgram(const xb::Options& o, const xb::XSession& x, xb::WorkDir& work, const std::string& from,
               bool fromEmpty, const std::string& to)
{
    Run run;
    work.Remember(from);
    xb::App app(x, work.Program(), work.Dir() + "/cwd", work.Dir() + "/nukito.log");
    auto fail = [&](const std::string& why) {
        run.failure = why;
        app.Close(5000);
        return run;
    };
    if (!WaitFor(app, o.timeoutS * 1000, [&] { return app.MappedMs() >= 0; }))
        return fail("the dialog never came up");
    // Painted first: a program that waits for memory uses no processor
    // either, and is not done.
    const xb::Look want = fromEmpty ? xb::Look::Empty : xb::Look::Rows;
    if (!WaitFor(app, o.timeoutS * 1000, [&] { return app.SampleList().look == want; }))
        return fail(std::string("the old list never showed ") + (fromEmpty ? "empty" : "rows"));
    if (app.WaitQuiet(300, o.timeoutS * 1000) < 0)
        return fail("the program did not go quiet after start-up");
    const xb::Sample before = app.SampleList();

    int bx, by;
    app.ControlCentreToRoot(IDC_CHANGE_FILE, &bx, &by);
    app.Click(bx, by);
    if (!WaitFor(app, 10000, [&] { return app.OtherViewable() != 0; }))
        return fail("no chooser appeared after a click on the change-file button");
    const Window chooser = app.OtherViewable();
    // The chooser reads its folder in the background; let it settle first.
    WaitFor(app, 500, [] { return false; });
    app.Focus(chooser);
    app.Key("a", true);
    app.Type(to);
    WaitFor(app, 300, [] { return false; });
    if (o.verbose)
        std::printf("    pop-up on screen after typing: %s\n", app.PopupViewable() ? "yes" : "no");
    WaitFor(app, 200, [] { return false; });
    app.TakeDamage(nullptr);

    const double t0 = xb::NowMs();
    app.Key("Return");
    std::vector<Seen> seen;
    auto look = [&](double damagedMs) {
        const xb::Sample s = app.SampleList();
        seen.push_back({ damagedMs - t0, s });
        if (o.verbose)
            std::printf("    %9.1f ms  %-10s dark %ld light %ld of %ld\n", damagedMs - t0, xb::LookName(s.look), s.dark,
                        s.light, s.area);
        if (!o.snapshots.empty())
            app.SaveSnapshot(o.snapshots + "/change-" + std::to_string(static_cast<long>(damagedMs - t0)) + "-" +
                             xb::LookName(s.look) + ".ppm");
    };
    // Until the program is quiet with the new rows: only then is it known
    // which of the frames on the way were those rows.
    double quiet = -1;
    xb::Sample final;
    auto newRows = [&] { return final.look == xb::Look::Rows && final.textHash != before.textHash; };
    while (!app.Exited() && xb::NowMs() - t0 < o.timeoutS * 1000) {
        quiet = app.WaitQuiet(300, t0 + o.timeoutS * 1000 - xb::NowMs(), look);
        final = app.SampleList();
        if (quiet < 0 || (newRows() && !app.OtherViewable()))
            break;
    }
    if (app.Exited())
        return fail("the program ended (status " + std::to_string(app.ExitStatus()) + ")");
    if (app.OtherViewable())
        return fail("the chooser is still open after Return");
    if (!newRows()) {
        if (!o.snapshots.empty())
            app.SaveSnapshot(o.snapshots + "/change-failed.ppm");
        return fail(std::string("the list shows no new rows (") + xb::LookName(final.look) + ", dark " +
                    std::to_string(final.dark) + " light " + std::to_string(final.light) + " of " +
                    std::to_string(final.area) + ")");
    }
    run.quietMs = quiet - t0;
    run.peakKiB = app.PeakRssKiB();
    for (const Seen& s : seen) {
        // Starting from an empty file, an empty list is the old one.
        if (s.sample.look == xb::Look::Empty && !fromEmpty)
            run.emptySeen = true;
        if (s.sample.look == xb::Look::Rows && s.sample.textHash == final.textHash) {
            run.rowsMs = s.ms;
            break;
        }
    }
    if (run.rowsMs < 0)
        return fail("no damage was reported when the new rows appeared");
    run.closed = app.Close(15000);
    run.ok = true;
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    return xb::Run("changefile_bench", [&] {
        xb::Options o =
            xb::ParseOptions(argc, argv, { "--from-lines" }, { 1'000'000, 10'000'000 }, kUsage,
                                         { "id", "mixed", "dups", "short" }, { 0, 2 });
        const std::string fromArg = o.extra.count("--from-lines") ? o.extra["--from-lines"] : "0";
        const bool fromSame = fromArg == "same";
        const std::uint64_t fromLines = fromSame ? 0 : std::stoull(fromArg);
        xb::XSession x(o);
        xb::WorkDir work(o);
        std::printf("changefile_bench: program %s\n  %d cores, load %s, %s\n", o.program.c_str(), xb::Cores(),
                    xb::LoadAverage().c_str(), x.Describe().c_str());
        // The starting roster comes from another seed: its rows differ from
        // the new file's even at the same size.
        std::printf("  starting from a remembered roster of %s\n",
                    fromSame ? "the new one's size" : (xb::Thousands(fromLines) + " lines").c_str());
        std::vector<xb::SizeRounds> results;
        bool anyFailed = false;
        for (int cores : o.cores)
        for (const std::string& shape : o.shapes)
        for (std::uint64_t lines : o.lines) {
            xb::UseCores(cores);
            const std::string file = work.Roster(lines, 0, shape);
            const std::string from = fromSame            ? work.Roster(lines, o.seed + 1, shape)
                                     : fromLines == 0 ? work.Plain("empty.txt", "")
                                                      : work.Roster(fromLines, o.seed + 1, shape);
            xb::SizeRounds r;
            r.shape = shape;
            r.cores = cores;
            r.Start(lines, file);
            std::printf("  round   sort ms   rows ms   ratio   quiet ms   peak MiB\n");
            for (int round = -o.warmup; round < o.rounds; ++round) {
                const xb::SortRun sort = xb::RunSort(file);
                const Run run = RunProgram(o, x, work, from, !fromSame && fromLines == 0, file);
                const bool counted = round >= 0;
                const std::string name = counted ? std::to_string(round + 1) : "warm";
                if (!sort.ok || !run.ok) {
                    std::printf("  %5s   FAILED: %s\n", name.c_str(), !sort.ok ? "sort failed" : run.failure.c_str());
                    r.failed = true;
                    continue;
                }
                const double ratio = run.rowsMs / sort.ms;
                std::printf("  %5s  %8.1f  %8.1f  %6.3f  %9.1f  %9.1f%s%s\n", name.c_str(), sort.ms, run.rowsMs, ratio, run.quietMs, run.peakKiB / 1024.0,
                            run.emptySeen ? "   empty list seen" : "", run.closed ? "" : "   NOT CLOSED");
                std::fflush(stdout);
                if (!run.closed)
                    r.failed = true;
                if (!counted)
                    continue;
                r.Add(sort.ms, run.rowsMs, run.peakKiB);
            }
            anyFailed = anyFailed || r.failed || r.rounds == 0;
            r.Finish("change");
            results.push_back(r);
        }
        const bool allMet = xb::PrintTable("change", results);
        return xb::Verdict(anyFailed, allMet, o);
    });
}
