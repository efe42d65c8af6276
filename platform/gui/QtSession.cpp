#include "platform/gui/QtSession.h"

#include "platform/base/StopRequest.h"
#include "platform/gui/QtModal.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace gui {

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_ending = false;

void OnSignal(int)
{
    const int saved = errno;
    // A file being read gives up at once; the pipe then ends the program
    // once its loop runs.
    RequestStop();
    const char byte = 1;
    // A full pipe already holds a request to end.
    if (write(g_signalPipe[1], &byte, 1) < 0) {
    }
    errno = saved;
}

}  // namespace

void EndOnSignals()
{
    if (g_signalPipe[0] >= 0 || pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[64];
        while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        EndProgram();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal ignored from the start (nohup, a background job of a
        // script) stays ignored, as whoever started the program asked.
        struct sigaction inherited {};
        if (sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

bool ProgramEnding()
{
    return g_ending;
}

void ForgetProgramEnding()
{
    g_ending = false;
    ForgetStopRequest();
}

void EndProgram()
{
    g_ending = true;
    CloseInnermostModal();
}

}  // namespace gui
