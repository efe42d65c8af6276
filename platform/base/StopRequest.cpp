/*
 * Keeps one process-wide stop flag that is set, polled and cleared.
 */
#include "platform/base/StopRequest.h"

#include <atomic>

namespace {

std::atomic<bool> g_stop{ false };
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

}  // namespace

void RequestStop() noexcept
{
    // Relaxed order publishes the flag alone, not other data written before it.
    g_stop.store(true, std::memory_order_relaxed);
}

bool StopRequested() noexcept
{
    return g_stop.load(std::memory_order_relaxed);
}

void ForgetStopRequest() noexcept
{
    g_stop.store(false, std::memory_order_relaxed);
}
