#pragma once

// Work shared out among the processors, for the loops over every line of a
// large file.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace parallel {

// The threads a loop may use: the processors the program may run on, unless
// set (for tests and benchmarks; 0 goes back to the processors).
void SetThreads(unsigned count);
unsigned Threads();

// A helper's stack: the parts are loops over lines, with no deep calls.
inline constexpr size_t kHelperStack = 512 * 1024;

// Where a pass's helpers start: on the processors the calling thread may
// use other than the one it is on. Left to itself, the system may start a
// helper on the caller's processor and keep both there, taking turns, while
// another processor the program may use stays idle for the whole pass (seen
// with the program held to two processors). Each helper then lets itself
// go anywhere the caller may (Unpin), so nothing stays bound.
class HelperStart {
public:
    // The calling thread's processors, read now.
    HelperStart();
    // The start a helper is given; null when the caller has no processor
    // to spare.
    const cpu_set_t* Elsewhere() const { return m_apart ? &m_elsewhere : nullptr; }
    // In the helper: it may now run wherever the caller may.
    void Unpin() const;

private:
    cpu_set_t m_all;
    cpu_set_t m_elsewhere;
    bool m_apart = false;
};

// Starts a thread that runs `work` on a stack of `stackBytes`, or of the
// system's size for 0, on one of the processors of `on` when given; false
// when no thread can be had.
bool StartThread(pthread_t* thread, size_t stackBytes, void* (*run)(void*), void* work,
                 const cpu_set_t* on = nullptr);

// Runs body(part) for every part from 0 to parts - 1 on up to `threads`
// threads, the calling one included, and rethrows the first exception a part
// threw. Parts must not depend on each other. The helpers' stacks are of
// `stackBytes` (0: the system's size): a load under an address-space limit
// counts on the room that the system's size would take.
template <class Body>
void ForEachPart(unsigned threads, size_t parts, Body&& body, size_t stackBytes = kHelperStack)
{
    threads = static_cast<unsigned>(std::min<size_t>(threads, parts));
    if (threads <= 1) {
        for (size_t p = 0; p < parts; ++p)
            body(p);
        return;
    }
    std::atomic<size_t> next{ 0 };
    std::exception_ptr error;
    std::mutex errorLock;
    auto work = [&] {
        for (size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < parts;) {
            try {
                body(p);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(errorLock);
                if (!error)
                    error = std::current_exception();
            }
        }
    };
    // The helpers are POSIX threads with a small stack, and starting one
    // puts nothing on the heap: a thread's usual stack, and the malloc arena
    // that a thread's first allocation or release sets up (64 MiB of address
    // space, kept for good), would take, once per processor, the room that a
    // load checked for under an address-space limit. A part that allocates
    // still sets up an arena for its thread.
    std::vector<pthread_t> helpers;
    helpers.reserve(threads - 1);
    const HelperStart start;
    using Work = decltype(work);
    struct Job {
        Work& loop;
        const HelperStart& start;
    } job{ work, start };
    auto run = [](void* j) -> void* {
        Job& job = *static_cast<Job*>(j);
        job.start.Unpin();
        job.loop();
        return nullptr;
    };
    for (unsigned t = 1; t < threads; ++t) {
        // Fewer threads only cost time: the caller takes the parts left.
        pthread_t thread;
        if (!StartThread(&thread, stackBytes, run, &job, start.Elsewhere()))
            break;
        helpers.push_back(thread);
    }
    work();
    for (pthread_t t : helpers)
        ::pthread_join(t, nullptr);
    if (error)
        std::rethrow_exception(error);
}

}  // namespace parallel
