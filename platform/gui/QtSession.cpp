#include "platform/base/StopRequest.h"
#include "platform/gui/ClipboardKeeper.h"
#include "platform/gui/QtLayer.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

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

void KeepClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->ownsClipboard())
        return;
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasText())
        return;
    const std::string text = data->text().toStdString();
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        if (StartClipboardKeeper(text, KeeperKind::Wayland) == KeeperOutcome::Kept)
            return;
        // Without the data-control protocol the compositor's X server may
        // still carry an X selection over to Wayland clients.
        if (qEnvironmentVariableIsSet("DISPLAY"))
            StartClipboardKeeper(text, KeeperKind::X11IgnoringManager);
        return;
    }
    if (platform != QLatin1String("xcb"))
        return;
    // In a Wayland session the X side's clipboard manager is the
    // compositor's bridge, which takes a hand-over without keeping the data
    // once its owner has gone: the keeper takes the clipboard all the same.
    const bool waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    StartClipboardKeeper(text, waylandSession ? KeeperKind::X11IgnoringManager : KeeperKind::X11);
}

}  // namespace gui
