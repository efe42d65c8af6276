// Start-up of the main dialog with a remembered 1,000,000-line ID file, up
// to the first painted list, with the peak memory of that start-up, beside
// `LC_ALL=C sort` of the same file in the same run. Goals: no slower than
// the sort; peak memory under three times the file size plus 80 MiB.
//
// Every start-up runs in a fresh child process, so that its peak memory and
// its Qt initialisation are its own; its time ends at the first painted list,
// before the dialog closes, and the sort's when it exits.

#include "bench/IdFileMaker.h"
#include "platform/gui/testing/TestDriver.h"
#include "ui/NukitoDlg.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kLines = 1'000'000;

std::filesystem::path g_dir;
std::string g_file;
std::filesystem::path g_record;
std::uintmax_t g_fileBytes = 0;

void MakeIdFile()
{
    g_file = (g_dir / "ids.txt").string();
    WriteIdFile(g_file, kLines);
    g_fileBytes = std::filesystem::file_size(g_file);
}

struct ChildRun {
    double seconds = 0;
    long maxRssKiB = 0;
    bool ok = false;
};

// Runs `body` in a child process and measures its peak memory and its wall
// time: up to the moment the body reports through `mark`, or else up to its
// end. The body returns the child's exit code.
template <class Body>
ChildRun InChild(Body body)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::abort();
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        auto mark = [&] {
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds)
                _exit(3);
        };
        _exit(body(mark));
    }
    close(fds[1]);
    double marked = -1;
    if (read(fds[0], &marked, sizeof marked) != sizeof marked)
        marked = -1;
    close(fds[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    ChildRun run;
    run.seconds = marked >= 0 ? marked : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void Report(benchmark::State& state, const ChildRun& run)
{
    if (!run.ok)
        state.SkipWithError("the child failed");
    state.SetIterationTime(run.seconds);
    state.counters["peak_MiB"] = static_cast<double>(run.maxRssKiB) / 1024.0;
    state.counters["file_MiB"] = static_cast<double>(g_fileBytes) / (1024.0 * 1024.0);
    state.counters["limit_MiB"] = 3.0 * static_cast<double>(g_fileBytes) / (1024.0 * 1024.0) + 80.0;
}

void StartUpToFirstPaintedList(benchmark::State& state)
{
    for (auto _ : state) {
        ChildRun run = InChild([](auto mark) {
            int argc = 1;
            char name[] = "startup_bench";
            char* argv[] = { name, nullptr };
            testdriver::InitApplication(argc, argv);
            CNukitoDlg dlg;
            size_t rows = 0;
            bool modal = testdriver::WhileModal([&] { dlg.DoModal(); },
                                                [&] {
                                                    // Painting the dialog paints the list's visible rows.
                                                    testdriver::GrabWindow(dlg);
                                                    mark();
                                                    rows = static_cast<size_t>(dlg.m_lines.GetSize());
                                                    testdriver::PressKey(testdriver::Key::Escape);
                                                });
            return modal && rows == kLines ? 0 : 1;
        });
        Report(state, run);
    }
}

void SortTheSameFile(benchmark::State& state)
{
    for (auto _ : state) {
        ChildRun run = InChild([](auto) {
            execl("/bin/sh", "sh", "-c", ("LC_ALL=C sort '" + g_file + "' > /dev/null").c_str(), nullptr);
            return 127;
        });
        Report(state, run);
    }
}

BENCHMARK(SortTheSameFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StartUpToFirstPaintedList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    char dirTemplate[] = "/tmp/nukito-startup-XXXXXX";
    g_dir = mkdtemp(dirTemplate);
    MakeIdFile();
    // The dialog finds the record beside its executable, which is this one.
    g_record = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Nukito.fnm";
    std::filesystem::path saved = g_record;
    saved += ".bench-saved";
    bool hadRecord = std::filesystem::exists(g_record);
    if (hadRecord)
        std::filesystem::rename(g_record, saved);
    std::ofstream(g_record, std::ios::binary) << g_file;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::filesystem::remove(g_record);
    if (hadRecord)
        std::filesystem::rename(saved, g_record);
    std::filesystem::remove_all(g_dir);
    return 0;
}
