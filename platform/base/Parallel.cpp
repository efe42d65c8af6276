#include "platform/base/Parallel.h"

#include <climits>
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

bool StartThread(pthread_t* thread, size_t stackBytes, void* (*run)(void*), void* work)
{
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0)
        return false;
    if (stackBytes > 0)
        ::pthread_attr_setstacksize(&attr, std::max<size_t>(stackBytes, PTHREAD_STACK_MIN));
    const bool started = ::pthread_create(thread, &attr, run, work) == 0;
    ::pthread_attr_destroy(&attr);
    return started;
}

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
