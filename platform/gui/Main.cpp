#include "platform/gui/ClipboardKeeper.h"
#include "platform/gui/CommandLine.h"
#include "platform/gui/CWinApp.h"
#include "platform/gui/DisplayProbe.h"
#include "platform/gui/ProgramArguments.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtClipboardHandOff.h"
#include "platform/gui/QtDrop.h"
#include "platform/gui/QtSession.h"
#include "platform/gui/QtStartMessages.h"
#include "platform/gui/SessionBus.h"
#include "platform/gui/StandardStreams.h"

#include <QApplication>

#include <optional>
#include <string>

// The program's entry point: the one application object starts the program
// in InitInstance, whose modal dialogs are the only message loops. Returning
// lets Qt tear down normally, so that on X11 a clipboard manager takes over
// what the program copied; where none runs, a keeper is started first.
int main(int argc, char** argv)
{
    gui::KeeperKind keeper;
    if (gui::IsKeeperCommandLine(argc, argv, keeper))
        return gui::RunClipboardKeeper(keeper);
    // --help and --version open nothing, and a closed stdout fails them.
    std::string file;
    if (const std::optional<int> ended = gui::HandleCommandLine(argc, argv, file))
        return *ended;
    gui::OpenClosedStandardStreams();
    const char* name = AfxGetCommandLineText().name;
    if (!gui::DisplayOpens(name, false))
        return 1;
    // What needs no window starts before the window system's set-up, which
    // takes a good part of showing a small file.
    if (CWinApp* app = AfxGetApp())
        app->InitApplication();

    gui::SessionBusSetting bus;
    const QtMessageHandler usual = gui::HoldStartMessages(name);
    QApplication application(argc, argv);
    bus.Close();
    gui::ReleaseStartMessages(usual);

    if (!file.empty())
        gui::SetCommandLineFile(file);
    gui::SetUpApplication();
    gui::EndOnSignals();
    if (CWinApp* app = AfxGetApp())
        app->InitInstance();
    gui::KeepClipboard();
    return 0;
}
