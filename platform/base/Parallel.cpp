#include "platform/base/Parallel.h"

#include <sched.h>
#include <thread>

namespace parallel {

namespace {

std::atomic<unsigned> g_threads{ 0 };

unsigned Processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

void SetThreads(unsigned count)
{
    g_threads.store(count, std::memory_order_relaxed);
}

unsigned Threads()
{
    static const unsigned processors = Processors();
    const unsigned count = g_threads.load(std::memory_order_relaxed);
    return count ? count : processors;
}

}  // namespace parallel
