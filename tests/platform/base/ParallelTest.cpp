#include "platform/base/Parallel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace {

// Whatever processors the caller may use, every part runs once, and a
// helper, however it was started, may then run wherever the caller may:
// a helper left bound to the processor it started on would crowd every
// later piece of work there.
TEST(ForEachPart, EveryPartRunsOnceAndHelpersEndAsFreeAsTheCaller)
{
    cpu_set_t had;
    ASSERT_EQ(::sched_getaffinity(0, sizeof had, &had), 0);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE && processors.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &had))
            processors.push_back(cpu);
    for (size_t count = 1; count <= processors.size(); ++count) {
        SCOPED_TRACE(count);
        cpu_set_t mine;
        CPU_ZERO(&mine);
        for (size_t i = 0; i < count; ++i)
            CPU_SET(processors[i], &mine);
        ASSERT_EQ(::sched_setaffinity(0, sizeof mine, &mine), 0);
        const pthread_t caller = ::pthread_self();
        std::mutex lock;
        std::condition_variable started;
        std::vector<int> runs(2);
        std::vector<cpu_set_t> helpers;
        bool together = true;
        // Each part waits for the other, so that the helper has one.
        parallel::ForEachPart(2, runs.size(), [&](size_t part) {
            cpu_set_t now;
            ::sched_getaffinity(0, sizeof now, &now);
            std::unique_lock<std::mutex> hold(lock);
            ++runs[part];
            if (!::pthread_equal(::pthread_self(), caller))
                helpers.push_back(now);
            started.notify_all();
            together = started.wait_for(hold, std::chrono::seconds(10), [&] { return runs[0] && runs[1]; }) && together;
        });
        EXPECT_TRUE(together);
        EXPECT_EQ(helpers.size(), 1u);
        EXPECT_EQ(runs, std::vector<int>(runs.size(), 1));
        for (const cpu_set_t& helper : helpers)
            EXPECT_TRUE(CPU_EQUAL(&helper, &mine));
    }
    ::sched_setaffinity(0, sizeof had, &had);
}

// Processors taken away meanwhile (a changed cpuset) cost only the placing:
// a helper asked to start on none the program may use (no machine has the
// last number a set holds) still starts.
TEST(StartThread, StartsWhereverItMayWhenItsProcessorsCannotBeHad)
{
    cpu_set_t none;
    CPU_ZERO(&none);
    CPU_SET(CPU_SETSIZE - 1, &none);
    bool ran = false;
    pthread_t thread;
    ASSERT_TRUE(parallel::StartThread(&thread, parallel::kHelperStack, [](void* r) -> void* {
        *static_cast<bool*>(r) = true;
        return nullptr;
    }, &ran, &none));
    ::pthread_join(thread, nullptr);
    EXPECT_TRUE(ran);
}

}  // namespace
