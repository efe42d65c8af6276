#include "platform/gui/QtClipboardHandOff.h"

#include "platform/gui/ClipboardKeeper.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <string>

namespace gui {

namespace {

// How long the program waits at exit for the compositor to pass the
// keeper's X selection on to Wayland programs.
constexpr int kBridgeTimeoutMs = 2000;

// The compositor's X bridge reads the keeper's X selection a moment after
// the keeper owns it, and only then replaces our Wayland selection with it
// (cancelling ours). A program that ended before that would withdraw its
// selection first, and a compositor that keeps a copy of its own (weston
// keeps one type of it, plain text) would then put that copy on the X side
// too, taking the X clipboard from the keeper; weston 10 at times crashes
// there.
void AwaitBridge(QClipboard& clipboard)
{
    const QDeadlineTimer deadline(kBridgeTimeoutMs);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!clipboard.ownsClipboard() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(10);
    loop.exec();
}

}  // namespace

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
        // Without the data-control protocol the compositor's X server
        // (mutter's, weston's) still carries an X selection over to Wayland
        // clients. Where there is none, the compositor's own keeping, if any,
        // is all there is.
        if (qEnvironmentVariableIsSet("DISPLAY") &&
            StartClipboardKeeper(text, KeeperKind::X11IgnoringManager) == KeeperOutcome::Kept)
            AwaitBridge(*clipboard);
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
