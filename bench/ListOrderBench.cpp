// The list box's sort of 100,000 to 10,000,000 roster lines as the program
// hands them over (ID moved to the end: a blank, a name of double-byte
// characters, two blanks, the ID) on 1 thread and on all of them, and the
// typed-key search in the sorted list.

#include "platform/list/ListOrder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

// Lines of a CP932 roster after the ID has moved to the end.
std::unique_ptr<listorder::ListLines> MakeRoster(size_t count)
{
    std::mt19937 random(static_cast<unsigned>(count));
    auto kanji = [&](std::string& s) {
        s += static_cast<char>(0x89 + random() % 16);
        s += static_cast<char>(0x40 + random() % 0x3F);
    };
    std::vector<std::string> family(1000);
    std::vector<std::string> given(3000);
    for (std::string& f : family)
        for (unsigned k = 2 + random() % 3; k > 0; --k)
            kanji(f);
    for (std::string& g : given)
        for (unsigned k = 2 + random() % 4; k > 0; --k)
            kanji(g);
    auto lines = std::make_unique<listorder::ListLines>();
    char id[16];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(id, sizeof id, "%c%c%c%05u", 'A' + static_cast<int>(random() % 26),
                      'A' + static_cast<int>(random() % 26), 'A' + static_cast<int>(random() % 26),
                      static_cast<unsigned>(random() % 100000));
        lines->Add(" " + family[random() % family.size()] + "\x81\x40" + given[random() % given.size()] + "  " + id);
    }
    return lines;
}

const listorder::ListLines& Roster(size_t count)
{
    static std::map<size_t, std::unique_ptr<listorder::ListLines>> rosters;
    auto& r = rosters[count];
    if (!r)
        r = MakeRoster(count);
    return *r;
}

void Sort(benchmark::State& state)
{
    const listorder::ListLines& lines = Roster(static_cast<size_t>(state.range(0)));
    listorder::SetThreads(static_cast<unsigned>(state.range(1)));
    for (auto _ : state) {
        listorder::Rows order;
        listorder::Sort(lines, 0, order);
        benchmark::DoNotOptimize(order.Data());
    }
    listorder::SetThreads(0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Threads 0: one per processor.
BENCHMARK(Sort)->ArgsProduct({ { 100000, 1000000, 10000000 }, { 1, 0 } })->Unit(benchmark::kMillisecond)->UseRealTime();

void FindKey(benchmark::State& state)
{
    const listorder::ListLines& lines = Roster(static_cast<size_t>(state.range(0)));
    static std::map<size_t, listorder::Rows> orders;
    listorder::Rows& order = orders[lines.Size()];
    if (order.Empty())
        listorder::Sort(lines, 0, order);
    const std::string keys[] = { " ", "a", "\x89\x41", "\x8F\x60" };
    size_t k = 0;
    int from = 0;
    for (auto _ : state) {
        const int row = listorder::FindKey(lines, order, true, keys[k++ % std::size(keys)], from);
        from = row + 1;
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(FindKey)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

// The rows a large list shows before its sort is done, as many as the
// list box keeps ready.
void FirstRows(benchmark::State& state)
{
    const listorder::ListLines& lines = Roster(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(listorder::FirstRows(lines, 1024).data());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FirstRows)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
