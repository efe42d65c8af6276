// The goals, and what a benchmark's run returns.

#include "bench/XBench.h"

#include <cstdio>
#include <functional>

namespace xb {

// Sets the time ratio a size is judged by and turns a run's outcome, standard exceptions included,
// into the process's exit status.
double RatioGoal(std::uint64_t lines)
{
    return lines >= 10'000'000 ? 0.10 : 0.25;
}

int Verdict(bool failed, bool allMet, const Options& o)
{
    std::printf("goals %s\n", allMet ? "all met" : "NOT all met");
    if (failed)
        return 1;
    return o.checkTargets && !allMet ? 3 : 0;
}

int Run(const char* name, const std::function<int()>& body)
{
    try {
        return body();
    } catch (const Unavailable& e) {
        // Unavailable is itself a std::exception, so this handler has to come first, or a skip
        // would return 1.
        std::printf("SKIP: %s\n", e.what());
        return 77;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
}

}  // namespace xb
