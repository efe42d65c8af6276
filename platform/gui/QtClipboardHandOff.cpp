#include "platform/gui/QtClipboardHandOff.h"

#include "platform/gui/ClipboardKeeper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <string>

namespace gui {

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
