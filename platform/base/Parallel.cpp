/*
 * Decides how many threads a parallel loop gets and starts its helpers. A HelperStart built on the
 * calling thread supplies the processor set that StartThread applies at creation; the helper then
 * calls Unpin to widen its own affinity again.
 */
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

HelperStart::HelperStart()
{
    CPU_ZERO(&m_all);
    CPU_ZERO(&m_elsewhere);
    const int here = ::sched_getcpu();
    // Returning here leaves m_apart false, so Elsewhere gives null and Unpin changes nothing.
    if (here < 0 || ::sched_getaffinity(0, sizeof m_all, &m_all) != 0 || !CPU_ISSET(here, &m_all))
        return;
    m_elsewhere = m_all;
    CPU_CLR(here, &m_elsewhere);
    // With a single allowed processor the set is now empty, and no thread could be placed on it.
    m_apart = CPU_COUNT(&m_elsewhere) > 0;
}

void HelperStart::Unpin() const
{
    if (m_apart)
        ::sched_setaffinity(0, sizeof m_all, &m_all);
}

// A failed placed start is retried once with a null `on`, which also ends the recursion.
bool StartThread(pthread_t* thread, size_t stackBytes, void* (*run)(void*), void* work, const cpu_set_t* on)
{
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0)
        return false;
    // Sizes below the system's minimum would be refused, leaving the default stack size in force.
    if (stackBytes > 0)
        ::pthread_attr_setstacksize(&attr, std::max<size_t>(stackBytes, PTHREAD_STACK_MIN));
    if (on)
        ::pthread_attr_setaffinity_np(&attr, sizeof *on, on);
    const bool started = ::pthread_create(thread, &attr, run, work) == 0;
    ::pthread_attr_destroy(&attr);
    // Processors that cannot be had only cost the placing.
    if (!started && on)
        return StartThread(thread, stackBytes, run, work, nullptr);
    return started;
}

void SetThreads(unsigned count)
{
    g_threads.store(count, std::memory_order_relaxed);
}

unsigned Threads()
{
    // Counted at the first call only; later affinity changes do not alter it.
    static const unsigned processors = Processors();
    const unsigned count = g_threads.load(std::memory_order_relaxed);
    return count ? count : processors;
}

}  // namespace parallel
