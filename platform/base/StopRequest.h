#pragma once

// A request to end the program, made by a signal handler while the program's
// own thread may be deep inside a long read: a file being read gives up at
// its next read, or within a moment of a read that waits, by throwing
// CStopRequest, so that the window's close runs as soon as the read is left.
void RequestStop() noexcept;  // async-signal-safe
bool StopRequested() noexcept;
// Tests that end the program more than once start afresh.
void ForgetStopRequest() noexcept;

// Thrown out of a read once a stop is requested; what was being done is
// abandoned without a report, as the program is ending.
struct CStopRequest {};
