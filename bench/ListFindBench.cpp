// Finding a text in a list of 1,000,000 and 10,000,000 roster lines as the
// list holds them once shown (ID moved to the end, in the list's order), on
// 1 and 2 threads and on one per processor. Goals at 10,000,000 lines: a
// find answers within 100 ms on all processors and within 300 ms on two
// (run pinned to two cores, `taskset -c 0,1`, for that figure).
//
// A text no line holds reads every line: the longest a find takes. A family
// name that many lines hold is what F3 steps through: each find stops at
// the next hit.

#include "bench/RosterMaker.h"
#include "platform/list/ListFind.h"
#include "platform/list/ListOrder.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

std::unique_ptr<listorder::ListLines> MakeShownList(size_t count)
{
    auto lines = std::make_unique<listorder::ListLines>();
    roster::Maker maker(1);
    std::string line;
    for (size_t i = 0; i < count; ++i) {
        line.clear();
        maker.AppendLine(line);
        line.resize(line.size() - 2);  // CR LF
        // As the program rearranges an ID-first line before the list gets it.
        lines->Add(line.substr(8) + line.substr(0, 8));
    }
    listorder::Rows order;
    listorder::Sort(*lines, 0, order);
    lines->Reorder(order);
    return lines;
}

const listorder::ListLines& ShownList(size_t count)
{
    static std::map<size_t, std::unique_ptr<listorder::ListLines>> lists;
    auto& list = lists[count];
    if (!list)
        list = MakeShownList(count);
    return *list;
}

// Arguments: lines, threads (0: one per processor), whether the text is
// one no line holds.
void FindText(benchmark::State& state)
{
    const listorder::ListLines& lines = ShownList(static_cast<size_t>(state.range(0)));
    const auto threads = static_cast<unsigned>(state.range(1));
    const bool absent = state.range(2) != 0;
    // 田中 is among the commonest family names of the roster; 鈴木一郎さん
    // with a handle in brackets is in none of its lines.
    const std::string text = roster::ToCp932(absent ? "鈴木一郎さん[zz]" : "田中");
    int after = -1;
    for (auto _ : state) {
        const int row = listorder::FindText(lines, lines.Size(), text, after, true, false, threads);
        if (absent ? row != -1 : row < 0) {
            state.SkipWithError("the find did not answer as the roster says it must");
            break;
        }
        after = row;
        benchmark::DoNotOptimize(row);
    }
    state.SetItemsProcessed(state.iterations() * (absent ? state.range(0) : 1));
}
BENCHMARK(FindText)
    ->ArgNames({ "lines", "threads", "absent" })
    ->ArgsProduct({ { 1000000, 10000000 }, { 1, 2, 0 }, { 1 } })
    ->Args({ 10000000, 0, 0 })
    ->Args({ 10000000, 2, 0 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
