// Start-up of the real program, as a user sees it, beside `LC_ALL=C sort`
// of the same file in the same run.
//
//   startup_bench [--program PATH] [--lines 1M,10M] [--shapes id,mixed,dups,short]
//                 [--cores all,2] [--rounds 5] [--warmup 1]
//                 [--display :N | --xvfb] [--wm none|openbox] [--timeout S]
//                 [--data-dir DIR] [--seed S] [--check-targets] [--verbose]
//                 [--encodings cp932,utf8,utf8-mark]
//
// For every core count, roster shape (see RosterMaker.h) and size, each
// round runs the sort of a generated CP932 roster, then the program as
// a fresh process (fork and exec) from its own folder, whose record names
// that roster. The program's clock runs from just before the fork to the
// X server's first damage on the dialog after which the list's rectangle
// shows rows of text; a paint that draws an empty list does not stop it, and
// is reported ("empty seen"). When the program has gone quiet (no damage and
// no processor time for 300 ms) its peak RSS (VmHWM) is read and it is closed
// through its close box.
//
// Without --display, $DISPLAY is used, else (or with --xvfb) an own Xvfb;
// --wm openbox starts openbox on it, by default there is no window manager.
// --cores N runs both the sort and the program on the first N processors
// (as `taskset -c 0,...,N-1` would), "all" on all of them.
// --encodings times the same roster saved in each encoding given (UTF-8,
// with or without a byte-order mark), each in turn within every round, and
// prints each one's median program time as a ratio to the first's (goal:
// UTF-8 <= 1.3 x CP932).
//
// Prints each round, then per size the medians and the goals: program/sort
// <= 0.25 up to 1M lines and <= 0.10 from 10M on, peak <= 2 x file + 60 MiB,
// the list's first frame shows rows; last one table of them all.
// Exits 1 when a run failed (no rows, a crash), 3 with --check-targets when a
// goal is missed, 77 when the machine has no Xvfb or openbox, else 0.

#include "bench/XBench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const char* const kUsage =
    "usage: startup_bench [--program PATH] [--lines N[,N...]] [--shapes S[,S...]] [--cores all|N[,...]]\n"
    "                     [--rounds N] [--warmup N]\n"
    "                     [--display :N | --xvfb] [--wm none|openbox] [--timeout S]\n"
    "                     [--data-dir DIR] [--seed S] [--check-targets] [--verbose]\n"
    "                     [--snapshots DIR] [--encodings cp932,utf8,utf8-mark]\n"
    "  N takes k and M suffixes (10k, 1M); default --lines 1M,10M --shapes id,mixed,dups,short --cores all,2 --rounds 5\n"
    "  shapes: id (the member roster), mixed (lines without a leading ID, repeats), handles,\n"
    "          dups (a few thousand lines repeated), short (a handle and an ID, ~18 bytes)\n";

struct Run {
    bool ok = false;
    std::string failure;
    double mappedMs = -1;
    double paintedMs = -1;
    double rowsMs = -1;
    double quietMs = -1;
    long peakKiB = -1;
    bool emptySeen = false;
    xb::Look firstPainted = xb::Look::Unreadable;
    bool closed = false;
};

Run RunProgram(const xb::Options& o, const xb::XSession& x, xb::WorkDir& work)
{
    Run run;
    xb::App app(x, work.Program(), work.Dir() + "/cwd", work.Dir() + "/nukito.log");
    const double t0 = app.StartMs();
    const double deadline = t0 + o.timeoutS * 1000;
    while (xb::NowMs() < deadline && !app.Exited()) {
        app.Pump(50);
        double damagedMs = 0;
        if (app.MappedMs() < 0 || !app.TakeDamage(&damagedMs))
            continue;
        if (run.mappedMs < 0)
            run.mappedMs = app.MappedMs() - t0;
        const xb::Sample s = app.SampleList();
        if (o.verbose)
            std::printf("    %9.1f ms  %-10s dark %ld light %ld of %ld\n", damagedMs - t0, xb::LookName(s.look), s.dark,
                        s.light, s.area);
        if (!o.snapshots.empty())
            app.SaveSnapshot(o.snapshots + "/" + std::to_string(static_cast<long>(damagedMs - t0)) + "-" +
                             xb::LookName(s.look) + ".ppm");
        if (run.firstPainted == xb::Look::Unreadable && s.look != xb::Look::Unpainted &&
            s.look != xb::Look::Unreadable) {
            run.firstPainted = s.look;
            run.paintedMs = damagedMs - t0;
        }
        if (s.look == xb::Look::Empty)
            run.emptySeen = true;
        if (s.look == xb::Look::Rows) {
            run.rowsMs = damagedMs - t0;
            break;
        }
    }
    if (app.Exited()) {
        run.failure = "the program ended (status " + std::to_string(app.ExitStatus()) + ")";
        return run;
    }
    if (run.rowsMs < 0) {
        run.failure = app.Main() ? (app.MappedMs() < 0 ? "the window never became viewable"
                                                       : "no rows appeared in the list")
                                 : "no window titled as the dialog appeared";
        if (run.emptySeen)
            run.failure += " (the list was seen empty)";
        app.Close(5000);
        return run;
    }
    const double quiet = app.WaitQuiet(300, 60000);
    run.quietMs = quiet < 0 ? -1 : quiet - t0;
    run.peakKiB = app.PeakRssKiB();
    run.closed = app.Close(15000);
    run.ok = true;
    if (!run.closed)
        run.failure = "the program did not end through its close box";
    return run;
}

struct SizeResult : xb::SizeRounds {
    int emptyRounds = 0;
    roster::Encoding encoding = roster::Encoding::Cp932;
};

std::vector<roster::Encoding> Encodings(const xb::Options& o)
{
    std::vector<roster::Encoding> encodings;
    auto it = o.extra.find("--encodings");
    std::string list = it == o.extra.end() ? "cp932" : it->second;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = std::min(list.find(',', start), list.size());
        roster::Encoding e;
        if (!roster::ParseEncoding(list.substr(start, comma - start), &e)) {
            std::fprintf(stderr, "startup_bench: --encodings takes cp932, utf8 and utf8-mark\n");
            std::exit(2);
        }
        encodings.push_back(e);
        start = comma + 1;
    }
    return encodings;
}

}  // namespace

int main(int argc, char** argv)
{
    return xb::Run("startup_bench", [&] {
        xb::Options o = xb::ParseOptions(argc, argv, { "--encodings" }, { 1'000'000, 10'000'000 }, kUsage,
                                         { "id", "mixed", "dups", "short" }, { 0, 2 });
        const std::vector<roster::Encoding> encodings = Encodings(o);
        xb::XSession x(o);
        xb::WorkDir work(o);
        std::printf("startup_bench: program %s\n  %d cores, load %s, %s\n", o.program.c_str(), xb::Cores(),
                    xb::LoadAverage().c_str(), x.Describe().c_str());
        std::vector<SizeResult> results;
        bool anyFailed = false;
        for (int cores : o.cores)
        for (const std::string& shape : o.shapes)
        for (std::uint64_t lines : o.lines) {
            xb::UseCores(cores);
            // The forms take their turns within each round, so that a change
            // in the machine's load falls on all of them alike.
            std::vector<SizeResult> forms(encodings.size());
            std::vector<std::string> files;
            for (size_t e = 0; e < encodings.size(); ++e) {
                files.push_back(work.Roster(lines, 0, shape, encodings[e]));
                forms[e].encoding = encodings[e];
                forms[e].shape = shape;
                forms[e].cores = cores;
                if (encodings.size() > 1)
                    std::printf("%s\n", roster::EncodingName(encodings[e]));
                forms[e].Start(lines, files[e]);
            }
            std::printf("  round   sort ms   mapped ms   painted ms   rows ms   ratio   quiet ms   peak MiB   first paint\n");
            for (int round = -o.warmup; round < o.rounds; ++round) {
                for (size_t e = 0; e < encodings.size(); ++e) {
                    SizeResult& r = forms[e];
                    work.Remember(files[e]);
                    const xb::SortRun sort = xb::RunSort(files[e]);
                    const Run run = RunProgram(o, x, work);
                    const bool counted = round >= 0;
                    const std::string label = (counted ? std::to_string(round + 1) : std::string("warm")) +
                                              (encodings.size() > 1 ? std::string(" ") + roster::EncodingName(encodings[e]) : "");
                    if (!sort.ok || !run.ok) {
                        std::printf("  %5s   FAILED: %s\n", label.c_str(), !sort.ok ? "sort failed" : run.failure.c_str());
                        r.failed = true;
                        continue;
                    }
                    const double ratio = run.rowsMs / sort.ms;
                    std::printf("  %5s  %8.1f  %10.1f  %11.1f  %8.1f  %6.3f  %9.1f  %9.1f   %s%s%s\n", label.c_str(),
                                sort.ms, run.mappedMs, run.paintedMs, run.rowsMs, ratio, run.quietMs,
                                run.peakKiB / 1024.0, xb::LookName(run.firstPainted),
                                run.emptySeen ? ", empty list seen" : "", run.closed ? "" : ", NOT CLOSED");
                    std::fflush(stdout);
                    if (!run.closed)
                        r.failed = true;
                    if (!counted)
                        continue;
                    r.Add(sort.ms, run.rowsMs, run.peakKiB);
                    r.emptyRounds += run.emptySeen ? 1 : 0;
                }
            }
            for (SizeResult& r : forms) {
                anyFailed = anyFailed || r.failed || r.rounds == 0;
                if (encodings.size() > 1)
                    std::printf("%s\n", roster::EncodingName(r.encoding));
                if (r.Finish("program"))
                    std::printf("  list seen empty in %d of %d rounds (goal: none, the first frame shows rows: %s)\n",
                                r.emptyRounds, r.rounds, r.emptyRounds == 0 ? "met" : "MISSED");
                results.push_back(r);
            }
        }
        std::vector<xb::SizeRounds> table(results.begin(), results.end());
        bool allMet = xb::PrintTable("program", table);
        for (const SizeResult& r : results) {
            if (r.emptyRounds > 0) {
                std::printf("  %s lines, shape %s, cores %s: the list was seen empty in %d of %d rounds (MISSED)\n",
                            xb::Thousands(r.lines).c_str(), r.shape.c_str(), xb::CoresName(r.cores).c_str(),
                            r.emptyRounds, r.rounds);
                allMet = false;
            }
        }
        if (encodings.size() > 1) {
            std::printf("\n       lines   encoding    program ms   ratio to %s\n", roster::EncodingName(encodings[0]));
            for (size_t i = 0; i < results.size(); ++i) {
                const SizeResult& first = results[i - i % encodings.size()];
                const SizeResult& r = results[i];
                const double ratio = first.progMs > 0 ? r.progMs / first.progMs : 0;
                const bool met = r.encoding == roster::Encoding::Cp932 || ratio <= 1.3;
                std::printf("  %10s   %-9s   %10.1f   %6.3f%s\n", xb::Thousands(r.lines).c_str(),
                            roster::EncodingName(r.encoding), r.progMs, ratio,
                            r.encoding == roster::Encoding::Cp932 ? "" : met ? "  (goal <= 1.3: met)" : "  (goal <= 1.3: MISSED)");
                allMet = allMet && met;
            }
        }
        return xb::Verdict(anyFailed, allMet, o);
    });
}
