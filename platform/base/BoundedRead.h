#pragma once

// Private to platform/base: CStdioFile.h holds one in each file it reads,
// and BoundedRead.cpp defines it. Include it nowhere else.

#include <cstddef>
#include <sys/types.h>

// Reads that give up when they bring nothing for a while, and that see a
// stop requested (StopRequest.h) while they wait. A timer signal wakes a
// read that waits: its handler does nothing and is installed without
// SA_RESTART, so that the read returns EINTR.
class BoundedRead {
public:
    // A read that brings nothing for this long gives up: long enough for a
    // disk that spins up or a network file system that reconnects, short
    // enough that the window still comes.
    static constexpr int kWaitMs = 5000;

    BoundedRead() = default;
    ~BoundedRead();
    BoundedRead(const BoundedRead&) = delete;
    BoundedRead& operator=(const BoundedRead&) = delete;

    // One read of at most `size` bytes from `fd` into `buffer`: at `*offset`,
    // which moves on by what it brings, or at the file's own offset where
    // `offset` is null. Returns read's result; -1 with ETIMEDOUT once it
    // has brought nothing for `waitMs`. Throws CStopRequest when a stop is
    // requested, before the read or while it waits. The timer is made on
    // the first read and wakes the thread that made it.
    ssize_t Read(int fd, char* buffer, size_t size, unsigned long long* offset, int waitMs);

private:
    timer_t m_timer{};
    bool m_hasTimer = false;
};
