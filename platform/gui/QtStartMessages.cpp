#include "platform/gui/QtStartMessages.h"

#include "platform/gui/DisplayProbe.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace gui {

namespace {

// While the Qt application is being constructed its messages are held
// back: should the window system fail, one line says so instead of Qt's
// lines and abort (naming the display when it is the display that does not
// open); otherwise they go out as usual afterwards.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> g_held;
const char* g_name = "";

// Qt advises reinstalling the program when no platform plugin starts; where
// the Wayland one is simply not installed, its package is the cure.
bool WaylandPluginMissing()
{
    for (const HeldMessage& m : g_held) {
        if (m.text.contains(QLatin1String("Could not find the Qt platform plugin \"wayland")))
            return true;
    }
    return false;
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        if (!DisplayOpens(g_name, true)) {
            std::fflush(stderr);
            std::_Exit(1);
        }
        if (WaylandPluginMissing()) {
            std::fprintf(stderr, "%s: cannot start the window system: Qt's Wayland platform plugin is missing; "
                         "install the package qt6-wayland\n", g_name);
        } else {
            const QString first = text.section(QLatin1Char('\n'), 0, 0);
            std::fprintf(stderr, "%s: cannot start the window system: %s\n", g_name, first.toLocal8Bit().constData());
        }
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_held.push_back({type, context.category ? context.category : "", text});
}

}  // namespace

QtMessageHandler HoldStartMessages(const char* name)
{
    g_name = name;
    return qInstallMessageHandler(HoldMessage);
}

void ReleaseStartMessages(QtMessageHandler usual)
{
    qInstallMessageHandler(usual);
    for (const HeldMessage& m : g_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        if (usual)
            usual(m.type, context, m.text);
        else
            std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
    }
    g_held.clear();
}

}  // namespace gui
