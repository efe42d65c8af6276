// The system sort of a roster, the yardstick the program is held to.

#include "bench/XBench.h"
#include "bench/XBenchParts.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xb {

// The clock runs from before the fork until wait4 returns, so starting the child counts as part of
// the sort.
SortRun RunSort(const std::string& file)
{
    SortRun run;
    const double t0 = NowMs();
    pid_t pid = fork();
    if (pid < 0)
        Fail("fork failed");
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        // The sort must not inherit the bench's other open descriptors.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        PinChild();
        // In the C locale sort compares plain bytes, whatever the user's language.
        setenv("LC_ALL", "C", 1);
        execlp("sort", "sort", file.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp fails; 127 then makes run.ok false.
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.ms = NowMs() - t0;
    run.maxRssKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace xb
