#include "platform/gui/CWinApp.h"
#include "platform/gui/QtLayer.h"

#include <QApplication>

// The program's entry point: the one application object starts the program
// in InitInstance, whose modal dialogs are the only message loops. Returning
// lets Qt tear down normally, so that on X11 a clipboard manager takes over
// what the program copied.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    gui::SetUpApplication();
    if (CWinApp* app = AfxGetApp())
        app->InitInstance();
    return 0;
}
