#include "platform/gui/ClipboardKeeper.h"

#include "platform/gui/ClipboardKeeperReply.h"
#include "platform/gui/ClipboardKeeperWayland.h"
#include "platform/gui/ClipboardKeeperX11.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace gui {

namespace {

using keeper::kKept;
using keeper::kManagerRuns;

// The hidden arguments: the first makes the executable a keeper, the one
// after it chooses the kind.
constexpr const char kKeeperArgument[] = "--internal-clipboard-keeper";
constexpr const char kIgnoreManagerArgument[] = "--ignore-manager";
constexpr const char kWaylandArgument[] = "--wayland";

// How long the program waits for its keeper at exit.
constexpr int kStartTimeoutMs = 5000;

bool ReadAll(int fd, std::string& out)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

// The executable as the program started from it, opened before main: a
// package upgrade may delete or replace the file under the running program,
// and the keeper must still be this program.
struct StartupExecutable {
    StartupExecutable()
    {
        char path[PATH_MAX] = {};
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length > 0)
            this->path.assign(path, static_cast<size_t>(length));
    }
    const int fd = Open();
    std::string path;

private:
    // Above the standard streams, which the keeper's start replaces (one of
    // them may be closed when the program starts).
    static int Open()
    {
        const int fd = open("/proc/self/exe", O_PATH | O_CLOEXEC);
        if (fd < 0 || fd > STDERR_FILENO)
            return fd;
        const int high = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        return high;
    }
};
const StartupExecutable g_executable;

bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool IsKeeperCommandLine(int argc, char** argv, KeeperKind& kind)
{
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], kKeeperArgument) != 0)
        return false;
    if (argc == 2)
        kind = KeeperKind::X11;
    else if (std::strcmp(argv[2], kIgnoreManagerArgument) == 0)
        kind = KeeperKind::X11IgnoringManager;
    else if (std::strcmp(argv[2], kWaylandArgument) == 0)
        kind = KeeperKind::Wayland;
    else
        return false;
    return true;
}

int RunClipboardKeeper(KeeperKind kind)
{
    std::string text;
    if (!ReadAll(STDIN_FILENO, text))
        return 1;
    if (kind == KeeperKind::Wayland)
        return keeper::RunWaylandKeeper(std::move(text));
    return keeper::RunX11Keeper(std::move(text), kind == KeeperKind::X11IgnoringManager);
}

KeeperOutcome StartClipboardKeeper(const std::string& utf8, KeeperKind kind)
{
    const int executable = g_executable.fd;
    if (executable < 0 || g_executable.path.empty())
        return KeeperOutcome::Failed;
    char* const self = const_cast<char*>(g_executable.path.c_str());

    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return KeeperOutcome::Failed;
    const pid_t pid = fork();
    if (pid < 0) {
        close(channel[0]);
        close(channel[1]);
        return KeeperOutcome::Failed;
    }
    if (pid == 0) {
        // The parent has threads: only async-signal-safe calls until exec.
        setsid();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        dup2(channel[1], STDIN_FILENO);
        dup2(channel[1], STDOUT_FILENO);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0)
            dup2(devnull, STDERR_FILENO);
        if (chdir("/") != 0) {
            // Any directory will do; the keeper opens no file by name.
        }
        // The executable's descriptor closes on exec.
        if (executable > 3)
            close_range(3, static_cast<unsigned>(executable) - 1, 0);
        close_range(static_cast<unsigned>(executable) + 1, ~0U, 0);
        const char* const kindArgument = kind == KeeperKind::X11IgnoringManager ? kIgnoreManagerArgument
                                         : kind == KeeperKind::Wayland            ? kWaylandArgument
                                                                                  : nullptr;
        char* const argv[] = {self, const_cast<char*>(kKeeperArgument), const_cast<char*>(kindArgument), nullptr};
        fexecve(executable, argv, environ);
        _exit(127);
    }
    close(channel[1]);
    KeeperOutcome outcome = KeeperOutcome::Failed;
    if (SendAll(channel[0], utf8) && shutdown(channel[0], SHUT_WR) == 0) {
        pollfd reply{channel[0], POLLIN, 0};
        int ready;
        while ((ready = poll(&reply, 1, kStartTimeoutMs)) < 0 && errno == EINTR) {
        }
        char status = 0;
        if (ready == 1 && read(channel[0], &status, 1) == 1) {
            if (status == kKept)
                outcome = KeeperOutcome::Kept;
            else if (status == kManagerRuns)
                outcome = KeeperOutcome::ManagerRuns;
        }
    }
    close(channel[0]);
    if (outcome == KeeperOutcome::Kept)
        return outcome;
    // A keeper that answered otherwise ends at once; one that did not
    // answer in time is stuck and is not left behind.
    if (outcome == KeeperOutcome::Failed)
        kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return outcome;
}

}  // namespace gui
