#include "platform/base/BoundedRead.h"

#include "platform/base/StopRequest.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {

// While a read waits, it is woken this often to see whether the program is
// to end.
constexpr long kWakeEveryMs = 100;

// The signal that wakes a read, its handler installed once.
int WakeSignal()
{
    static const int wake = [] {
        const int number = SIGRTMIN;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(number, &action, nullptr);
        return number;
    }();
    return wake;
}

long long NowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

BoundedRead::~BoundedRead()
{
    if (m_hasTimer)
        ::timer_delete(m_timer);
}

ssize_t BoundedRead::Read(int fd, char* buffer, size_t size, unsigned long long* offset, int waitMs)
{
    if (!m_hasTimer) {
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = WakeSignal();
        event._sigev_un._tid = ::gettid();
        // Without a timer a read still works; only one that waits is not bounded.
        m_hasTimer = ::timer_create(CLOCK_MONOTONIC, &event, &m_timer) == 0;
    }
    const itimerspec wake = { { 0, kWakeEveryMs * 1000000 }, { 0, kWakeEveryMs * 1000000 } };
    const itimerspec still = {};
    const long long started = NowMs();
    for (;;) {
        if (StopRequested())
            throw CStopRequest();
        if (m_hasTimer)
            ::timer_settime(m_timer, 0, &wake, nullptr);
        const ssize_t n = offset ? ::pread(fd, buffer, size, static_cast<off_t>(*offset)) : ::read(fd, buffer, size);
        const int err = errno;
        if (offset && n > 0)
            *offset += static_cast<unsigned long long>(n);
        if (m_hasTimer)
            ::timer_settime(m_timer, 0, &still, nullptr);
        if (n >= 0 || err != EINTR)
            return n;
        if (NowMs() - started >= waitMs) {
            errno = ETIMEDOUT;
            return -1;
        }
    }
}
