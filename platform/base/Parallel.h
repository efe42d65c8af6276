#pragma once

// Work shared out among the processors, for the loops over every line of a
// large file.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace parallel {

// The threads a loop may use: the processors the program may run on, unless
// set (for tests and benchmarks; 0 goes back to the processors).
void SetThreads(unsigned count);
unsigned Threads();

// Runs body(part) for every part from 0 to parts - 1 on up to `threads`
// threads, the calling one included, and rethrows the first exception a part
// threw. Parts must not depend on each other.
template <class Body>
void ForEachPart(unsigned threads, size_t parts, Body&& body)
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
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) {
        // Fewer threads only cost time: the caller takes the parts left.
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace parallel
