/*
 * Takes the CLIPBOARD selection on an X display and hands the kept text to clients that ask for
 * it. RunX11Keeper connects, makes a window to own the selection, confirms the ownership and only
 * then answers the waiting program. After that a Keeper serves requests in one thread, from an
 * event loop that ends when the selection or the connection is lost. A return without an answer
 * closes the reply channel, which the starting program reads as failure.
 */
#include "platform/gui/ClipboardKeeperX11.h"

#include "platform/gui/ClipboardKeeperReply.h"
#include "platform/gui/ClipboardKeeperText.h"
#include "platform/gui/X11.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace gui::keeper {

namespace {

// xcb_connect returns an object even when connecting failed, and that too has to go through
// xcb_disconnect.
struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// Waits for the server's reply, so requests queued earlier have been processed by then. A broken
// connection gives no reply and reads as no owner.
xcb_window_t SelectionOwner(xcb_connection_t* c, xcb_atom_t selection)
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    return reply ? reply->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// A server time to own the selection from (ICCCM: not CurrentTime): the
// time stamp of a property change on our own window.
xcb_timestamp_t ServerTime(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    // Appending zero bytes leaves the property as it was but still raises PropertyNotify, which
    // carries the server's time.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(c);
    // Other events are dropped here, which is harmless only while the window owns no selection:
    // call this before taking ownership.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        // The top bit marks events sent by another client; the mask leaves the event's type.
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == window && notify->atom == property)
                return notify->time;
        }
    }
    // Reached only when the connection broke; the caller's ownership check then fails.
    return XCB_CURRENT_TIME;
}

class Keeper {
public:
    Keeper(xcb_connection_t* c, xcb_window_t window, xcb_timestamp_t since, std::string utf8)
        : m_c(c), m_window(window), m_since(since), m_utf8(std::move(utf8)), m_latin1(Latin1Of(m_utf8))
    {
        m_clipboard = x11::AtomOf(c, "CLIPBOARD");
        m_targets = x11::AtomOf(c, "TARGETS");
        m_timestamp = x11::AtomOf(c, "TIMESTAMP");
        m_utf8String = x11::AtomOf(c, "UTF8_STRING");
        m_text = x11::AtomOf(c, "TEXT");
        m_mimeUtf8 = x11::AtomOf(c, "text/plain;charset=utf-8");
        // A reply goes in one property change; beyond that INCR would be
        // needed, which a line edit's text never comes near.
        m_maxBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - sizeof(xcb_change_property_request_t);
    }

    // Serves until another client owns the selection or the display closes.
    void Serve()
    {
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_c)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            switch (event->response_type & 0x7F) {
            case XCB_SELECTION_REQUEST:
                Reply(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                break;
            case XCB_SELECTION_CLEAR:
                if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == m_clipboard)
                    return;
                break;
            default:
                // Errors about requestors that went away meanwhile, and the rest.
                break;
            }
        }
    }

private:
    // count is in units of format bits, bytes is the total size: the six targets are count 6,
    // format 32, 24 bytes. False means nothing was written, and Reply turns that into a refusal.
    bool Put(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count,
             const void* data, size_t bytes)
    {
        if (bytes > m_maxBytes)
            return false;
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, requestor, property, type, format, count, data);
        return true;
    }

    // Answers each request, refused ones included, since the requestor waits for the notify. The
    // data is written before the notify that tells the requestor to read it.
    void Reply(const xcb_selection_request_event_t& request)
    {
        // Obsolete clients name no property: the reply goes in the target's.
        const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        const xcb_atom_t target = request.target;
        bool done = false;
        if (request.selection == m_clipboard && request.owner == m_window) {
            if (target == m_targets) {
                const xcb_atom_t targets[] = {m_targets, m_timestamp, m_utf8String, XCB_ATOM_STRING, m_text, m_mimeUtf8};
                done = Put(request.requestor, property, XCB_ATOM_ATOM, 32, std::size(targets), targets, sizeof targets);
            } else if (target == m_timestamp) {
                done = Put(request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &m_since, sizeof m_since);
            } else if (target == m_utf8String || target == m_text || target == m_mimeUtf8) {
                // TEXT leaves the encoding to the owner.
                const xcb_atom_t type = target == m_text ? m_utf8String : target;
                done = Put(request.requestor, property, type, 8, static_cast<uint32_t>(m_utf8.size()), m_utf8.data(),
                           m_utf8.size());
            } else if (target == XCB_ATOM_STRING) {
                done = Put(request.requestor, property, XCB_ATOM_STRING, 8, static_cast<uint32_t>(m_latin1.size()),
                           m_latin1.data(), m_latin1.size());
            }
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = target;
        // Property None tells the requestor that the conversion was refused.
        notify.property = done ? property : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        // xcb_send_event reads a full 32 bytes, more than the notify structure holds, so it is
        // copied into a zeroed buffer.
        char event[32] = {};
        static_assert(sizeof notify <= sizeof event);
        std::memcpy(event, &notify, sizeof notify);
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
        // Waiting for the next event does not flush, so the reply would otherwise stay in the
        // output buffer.
        xcb_flush(m_c);
    }

    // Borrowed from RunX11Keeper, whose connection must outlive this object.
    xcb_connection_t* m_c;
    xcb_window_t m_window;
    xcb_timestamp_t m_since;
    // Must stay declared before m_latin1, which is initialised from it.
    std::string m_utf8;
    std::string m_latin1;
    size_t m_maxBytes = 0;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_timestamp = XCB_ATOM_NONE;
    xcb_atom_t m_utf8String = XCB_ATOM_NONE;
    xcb_atom_t m_text = XCB_ATOM_NONE;
    xcb_atom_t m_mimeUtf8 = XCB_ATOM_NONE;
};

}  // namespace

int RunX11Keeper(std::string text, bool ignoreManager)
{
    int screenNumber = 0;
    const Connection c(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(c.get()))
        return 1;
    if (!ignoreManager && SelectionOwner(c.get(), x11::AtomOf(c.get(), "CLIPBOARD_MANAGER")) != XCB_WINDOW_NONE) {
        Answer(kManagerRuns);
        return 0;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    // xcb_connect gave the screen's number: for display :0.1 it is 1, so the iterator moves one
    // step.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return 1;
    const xcb_screen_t* screen = screens.data;

    const xcb_window_t window = xcb_generate_id(c.get());
    // Needed for ServerTime, which would otherwise wait forever; selection events arrive without
    // any mask.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c.get(), 0, window, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t clipboard = x11::AtomOf(c.get(), "CLIPBOARD");
    const xcb_timestamp_t since = ServerTime(c.get(), window, XCB_ATOM_WM_NAME);
    xcb_set_selection_owner(c.get(), window, clipboard, since);
    // The server ignores a claim older than the last ownership change without raising an error, so
    // the owner is asked for.
    if (SelectionOwner(c.get(), clipboard) != window)
        return 1;
    Keeper keeper(c.get(), window, since, std::move(text));
    // Requests that arrive before Serve runs wait in the connection's queue.
    Answer(kKept);
    keeper.Serve();
    return 0;
}

}  // namespace gui::keeper
