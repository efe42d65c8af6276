#pragma once

// The session bus and the accessibility bus for the program's environment,
// set before Qt starts. Private to platform/gui: only the program's start
// (Main.cpp) and SessionBus.cpp include this header.

struct xcb_connection_t;

namespace gui {

// DIFFERS(no-session-bus): the program starts no session bus where none runs.
// It needs none of its own. Where none is set, the bus
// library would start one for the display (dbus-launch), whose daemon
// outlives the program and the display alike: for the program's own
// environment, before Qt starts, autolaunch is turned off
// (DBUS_SESSION_BUS_ADDRESS=disabled:). The accessibility bus, which Qt
// then looks for only in AT_SPI_BUS_ADDRESS, is taken from where a session
// without a bus publishes it, the X root window's AT_SPI_BUS property, when
// that variable is unset too. The X connection that read it stays open
// until Close(), so that it does not end just before Qt connects.
class SessionBusSetting {
public:
    SessionBusSetting();
    ~SessionBusSetting() { Close(); }
    SessionBusSetting(const SessionBusSetting&) = delete;
    SessionBusSetting& operator=(const SessionBusSetting&) = delete;

    void Close();

private:
    xcb_connection_t* m_x = nullptr;
};

}  // namespace gui
