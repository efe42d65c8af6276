/*
 * Settles the bus variables in the constructor, each step depending on the one before: a session
 * bus address already set ends it at once, otherwise autolaunch is turned off and the X display
 * may be asked for the accessibility bus. The connection is left open only when it succeeded;
 * otherwise m_x is null, which Close() accepts, so calling it twice is harmless.
 */
#include "platform/gui/SessionBus.h"

#include "platform/gui/X11.h"

#include <cstdlib>
#include <string>

namespace gui {

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The root window's AT_SPI_BUS property of the display on `c`, or empty.
std::string AccessibilityBusOf(xcb_connection_t* c)
{
    // Only if it exists: a display without the property needs no new atom.
    const xcb_atom_t property = x11::AtomOf(c, "AT_SPI_BUS", true);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (property == XCB_ATOM_NONE || !screen)
        return {};
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, property, XCB_ATOM_STRING, 0, 1024), nullptr);
    if (!reply)
        return {};
    std::string address;
    if (reply->format == 8)
        address.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return address;
}

}  // namespace

SessionBusSetting::SessionBusSetting()
{
    if (IsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (IsSet("AT_SPI_BUS_ADDRESS") || !IsSet("DISPLAY"))
        return;
    m_x = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that too has to be disconnected.
    if (xcb_connection_has_error(m_x) != 0) {
        Close();
        return;
    }
    const std::string address = AccessibilityBusOf(m_x);
    if (!address.empty())
        ::setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
}

void SessionBusSetting::Close()
{
    if (m_x)
        xcb_disconnect(m_x);
    m_x = nullptr;
}

}  // namespace gui
