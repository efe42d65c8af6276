#pragma once

// What the files of the X benchmarks' library share among themselves; the
// benchmarks include XBench.h only.

#include <string>
#include <sys/types.h>
#include <vector>

namespace xb {

// Throws the failure of a benchmark's step.
[[noreturn]] void Fail(const std::string& what);

std::string ReadFile(const std::string& path);

// Starts `argv` with its output to `log`, on `display` when one is given,
// with no file of ours open in it but `keepFd`.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, const std::string& log,
            int keepFd = -1);
// Ends a child, asking first, and reaps it.
void Stop(pid_t pid);
bool OnPath(const std::string& tool);

// In a child just forked: runs it on the processors UseCores chose.
void PinChild();

}  // namespace xb
