// Loading and rearranging ID-first files of 10,000 to 1,000,000 lines,
// beside `LC_ALL=C sort` of the largest file in the same run, so that the
// two can be compared from one report. Goal: loading plus rearranging
// 1,000,000 lines takes less than a quarter of the sort's time.

#include "bench/RosterMaker.h"
#include "idlist/IdFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

std::filesystem::path g_dir;
std::map<int, std::string> g_files;  // line count -> path

std::string MakeIdFile(int lineCount)
{
    std::string path = (g_dir / ("ids-" + std::to_string(lineCount) + ".txt")).string();
    roster::WriteRoster(path, static_cast<std::uint64_t>(lineCount));
    return path;
}

const std::string& FileOf(const benchmark::State& state)
{
    return g_files.at(static_cast<int>(state.range(0)));
}

void Check(benchmark::State& state, const CStringArray& lines)
{
    if (lines.GetSize() != state.range(0))
        state.SkipWithError("the file did not load whole");
}

void Count(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(FileOf(state))));
}

// Start-up: a new, empty list for every load.
void LoadAndRearrange(benchmark::State& state)
{
    const CString path(FileOf(state).c_str());
    for (auto _ : state) {
        auto lines = std::make_unique<CStringArray>();
        ReadIdLines(path, *lines);
        ReorderIdFirstLines(*lines);
        state.PauseTiming();
        Check(state, *lines);
        // Freeing the list belongs to whoever empties it before the next load;
        // handing the memory back leaves the next load a heap as fresh as a
        // new process has.
        lines.reset();
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    Count(state);
}

// A change of file: the list the dialog holds is emptied and loaded again.
void ReloadAndRearrange(benchmark::State& state)
{
    const CString path(FileOf(state).c_str());
    CStringArray lines;
    for (auto _ : state) {
        state.PauseTiming();
        lines.RemoveAll();
        state.ResumeTiming();
        ReadIdLines(path, lines);
        ReorderIdFirstLines(lines);
        state.PauseTiming();
        Check(state, lines);
        state.ResumeTiming();
    }
    Count(state);
}

void SortWithTheSystemSort(benchmark::State& state)
{
    const std::string command = "LC_ALL=C sort '" + FileOf(state) + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sort failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(LoadAndRearrange)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReloadAndRearrange)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
// The sort runs in child processes: only wall-clock time says what it costs.
BENCHMARK(SortWithTheSystemSort)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::string pattern = (std::filesystem::temp_directory_path() / "nukito-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    g_dir = pattern;
    for (int n : {10'000, 100'000, 1'000'000})
        g_files[n] = MakeIdFile(n);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}
