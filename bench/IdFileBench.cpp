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
#include <stdexcept>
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
        ReadIdLinesReordered(path, *lines);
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
        ReadIdLinesReordered(path, lines);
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

// The 1,000,000-line roster saved otherwise, loaded as at start-up: as
// UTF-8 with or without a mark (the same text as the CP932 file), and an
// ASCII roster, which CP932 and UTF-8 read alike, so that it passes the
// UTF-8 test whole.
std::map<std::string, std::string> g_forms;

std::string MakeAsciiFile(int lineCount)
{
    std::string path = (g_dir / ("ascii-" + std::to_string(lineCount) + ".txt")).string();
    roster::Random r(3);
    std::string text;
    for (int i = 0; i < lineCount; ++i) {
        char id[10];
        std::snprintf(id, sizeof id, "%c%c%c%05u ", 'A' + r.Uniform(26), 'A' + r.Uniform(26), 'A' + r.Uniform(26),
                      r.Uniform(100000));
        text += id;
        const unsigned n = 4 + r.Uniform(20);
        for (unsigned k = 0; k < n; ++k)
            text += static_cast<char>(k == n / 2 ? ' ' : 'a' + r.Uniform(26));
        text += "\r\n";
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
    return path;
}

void LoadForm(benchmark::State& state, const char* form)
{
    const std::string& file = g_forms.at(form);
    const CString path(file.c_str());
    for (auto _ : state) {
        auto lines = std::make_unique<CStringArray>();
        ReadIdLinesReordered(path, *lines);
        state.PauseTiming();
        if (lines->GetSize() != 1'000'000)
            state.SkipWithError("the file did not load whole");
        lines.reset();
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}

BENCHMARK_CAPTURE(LoadForm, cp932, "cp932")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadForm, utf8, "utf8")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadForm, utf8_mark, "utf8-mark")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadForm, ascii, "ascii")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(LoadAndRearrange)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReloadAndRearrange)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
// The sort runs in child processes: only wall-clock time says what it costs.
BENCHMARK(SortWithTheSystemSort)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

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
    g_forms["cp932"] = g_files[1'000'000];
    for (roster::Encoding e : {roster::Encoding::Utf8, roster::Encoding::Utf8Marked}) {
        const std::string path = (g_dir / (std::string("ids-1000000-") + roster::EncodingName(e) + ".txt")).string();
        roster::WriteRoster(path, 1'000'000, 1, roster::Shape::IdFirst, e);
        g_forms[roster::EncodingName(e)] = path;
    }
    g_forms["ascii"] = MakeAsciiFile(1'000'000);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}
