// The benchmarks' children: starting, stopping and pinning them, and
// what a failure throws.

#include "bench/XBench.h"
#include "bench/XBenchParts.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xb {

namespace {

// The processors the children run on; empty for those of the benchmark.
cpu_set_t g_childCores;
// Stays false until UseCores has a full set; while it is false, PinChild leaves the affinity
// alone.
bool g_childCoresSet = false;

}  // namespace

// A failure ends the child with _exit(125), because an exception would unwind the child's copy of
// the benchmark's stack. Spawn does not call this, so the X servers started that way keep the
// benchmark's own processors.
void PinChild()
{
    if (g_childCoresSet && sched_setaffinity(0, sizeof g_childCores, &g_childCores) != 0)
        _exit(125);
}

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what);
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, const std::string& log, int keepFd)
{
    pid_t pid = fork();
    if (pid < 0)
        Fail("fork failed");
    if (pid == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0)
            dup2(in, 0);
        // A descriptor left open here would live on in the child, and a pipe's reader might then
        // never see its end; keepFd is spared for a child that has to write to one.
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                close(fd);
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execvp returns only on failure. The parent already has the pid, so it can learn of this
        // only from the exit status 127.
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid)
{
    // An id of -1 marks a server never started, and kill with -1 would signal every process it may
    // reach.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // A hundred checks 20 ms apart give the child about two seconds to end before it is killed.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool OnPath(const std::string& tool)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void UseCores(int count)
{
    // Cleared first, so a count of 0 or a failure below leaves the children unpinned.
    g_childCoresSet = false;
    if (count == 0)
        return;
    cpu_set_t mine;
    if (sched_getaffinity(0, sizeof mine, &mine) != 0)
        Fail("sched_getaffinity failed");
    CPU_ZERO(&g_childCores);
    int taken = 0;
    // Takes the lowest numbered processors allowed: from 2, 3, 6 and 7, a count of 2 gives 2 and
    // 3.
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &g_childCores);
            ++taken;
        }
    if (taken < count)
        Fail("--cores " + std::to_string(count) + ": this process may use only " + std::to_string(taken));
    g_childCoresSet = true;
}

std::string CoresName(int count)
{
    return count == 0 ? "all (" + std::to_string(Cores()) + ")" : std::to_string(count);
}

int Cores()
{
    // What `nproc` says: the processors this process may run on.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace xb
