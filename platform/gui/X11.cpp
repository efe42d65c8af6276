#include "platform/gui/X11.h"

#include "platform/gui/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace gui::x11 {

xcb_atom_t AtomOf(xcb_connection_t* c, const char* name, bool onlyIfExists)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_window_t RootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// What the frame offers, in the Motif hints that X11 window managers read
// when the window is mapped.
// DIFFERS(frame-by-manager): a window manager decides the frame.
// Qt's own hints allow resizing a fixed-size window, and some managers
// (icewm, for one) offer it then. A window manager may offer more than the
// hints allow (openbox lets every dialog be minimised); the window type stays
// the dialog's all the same, as a type chosen to please one manager breaks
// the frames of others.
void SetFrameHints(xcb_connection_t* c, xcb_window_t window, DWORD style)
{
    constexpr uint32_t kFunctions = 1, kDecorations = 2;
    constexpr uint32_t kFuncMove = 4, kFuncMinimise = 8, kFuncClose = 32;
    constexpr uint32_t kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimise = 32;
    uint32_t functions = kFuncMove;
    uint32_t decorations = kDecorBorder;
    if ((style & WS_CAPTION) == WS_CAPTION)
        decorations |= kDecorTitle;
    if (style & WS_SYSMENU) {
        functions |= kFuncClose;
        decorations |= kDecorMenu;
    }
    if (style & WS_MINIMIZEBOX) {
        functions |= kFuncMinimise;
        decorations |= kDecorMinimise;
    }
    const uint32_t hints[5] = {kFunctions | kDecorations, functions, decorations, 0, 0};
    const xcb_atom_t atom = AtomOf(c, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, atom, 32, 5, hints);
    xcb_flush(c);
}

bool ManagerTakesMoves(xcb_connection_t* c)
{
    const xcb_atom_t supported = AtomOf(c, "_NET_SUPPORTED");
    const xcb_atom_t moveResize = AtomOf(c, "_NET_WM_MOVERESIZE");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, RootOf(c), supported, XCB_ATOM_ATOM, 0, 4096), nullptr),
        &std::free);
    if (!reply || reply->format != 32 || moveResize == XCB_ATOM_NONE)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, moveResize) != atoms + count;
}

void SendMoveResize(xcb_connection_t* c, xcb_window_t window, int x, int y, uint32_t direction)
{
    constexpr uint32_t kFromApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = AtomOf(c, "_NET_WM_MOVERESIZE");
    message.data.data32[0] = static_cast<uint32_t>(x);
    message.data.data32[1] = static_cast<uint32_t>(y);
    message.data.data32[2] = direction;
    message.data.data32[3] = 0;
    message.data.data32[4] = kFromApplication;
    xcb_send_event(c, 0, RootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

}  // namespace gui::x11
