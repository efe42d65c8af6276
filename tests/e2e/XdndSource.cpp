// Drags addresses onto a window through the X drag-and-drop protocol, as a
// file manager does, and drops them when the window accepts:
//
//   xdnd_source WINDOW X Y URI...
//
// WINDOW is the target's X window id, X and Y a point in it. The source
// offers text/uri-list (the URIs, each ending in CR LF) and text/plain. It
// exits 0 when the window accepted and finished the drop, 1 when it refused
// the drag, 2 on any other outcome (no answer in time, an X error).

#include "platform/gui/X11.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kVersion = 5;

// Set once near the start of main. Atom, SendClientMessage and NextEvent all use it, so none of
// them may run before the connection is open.
xcb_connection_t* g_c = nullptr;
xcb_window_t g_source = 0;

xcb_atom_t Atom(const char* name)
{
    return gui::x11::AtomOf(g_c, name);
}

// Word 0 of each message is the source window, by which the target knows whom to answer. Callers
// fill only the other four words.
void SendClientMessage(xcb_window_t target, xcb_atom_t type, std::uint32_t l1, std::uint32_t l2, std::uint32_t l3,
                       std::uint32_t l4)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = type;
    event.data.data32[0] = g_source;
    event.data.data32[1] = l1;
    event.data.data32[2] = l2;
    event.data.data32[3] = l3;
    event.data.data32[4] = l4;
    // With an empty event mask the server hands the event to the client that created the target
    // window, whatever events that client selected.
    xcb_send_event(g_c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(g_c);
}

// The next event, or null after the deadline.
xcb_generic_event_t* NextEvent(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // The queue is polled before the clock is read, so an event that has already arrived is
        // returned even past the deadline. Events xcb has already read off the socket would not
        // wake poll() below. The caller frees what it gets.
        if (xcb_generic_event_t* event = xcb_poll_for_event(g_c))
            return event;
        if (xcb_connection_has_error(g_c))
            return nullptr;
        // The cast drops fractions: 0.4 ms left becomes 0 and ends the wait. No negative count
        // gets to poll(), which would take it as no time limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(g_c), POLLIN, 0};
        // The result is not needed: after data, a timeout or a signal, the loop checks the queue,
        // the connection and the clock again.
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WINDOW X Y URI...\n", argv[0]);
        return 2;
    }
    // Base 0 takes the id in decimal or, with a 0x prefix, in hexadecimal.
    const xcb_window_t target = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    std::string uriList;
    for (int i = 4; i < argc; ++i)
        uriList += std::string(argv[i]) + "\r\n";
    std::string plain;
    for (int i = 4; i < argc; ++i)
        plain += std::string(i > 4 ? "\n" : "") + argv[i];

    int screenNumber = 0;
    g_c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(g_c)) {
        std::fprintf(stderr, "xdnd_source: cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(g_c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;

    g_source = xcb_generate_id(g_c);
    // Never mapped, this window serves only as the drag's source id and the selection's owner. An
    // input-only window must have depth 0, which XCB_COPY_FROM_PARENT is, and no border.
    xcb_create_window(g_c, XCB_COPY_FROM_PARENT, g_source, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t selection = Atom("XdndSelection");
    const xcb_atom_t uriType = Atom("text/uri-list");
    const xcb_atom_t plainType = Atom("text/plain");
    const xcb_atom_t utf8Plain = Atom("text/plain;charset=utf-8");
    const xcb_atom_t targetsType = Atom("TARGETS");
    const xcb_atom_t copy = Atom("XdndActionCopy");
    // Ownership comes before the first drag message, because a target's requests for the data go
    // to whoever owns XdndSelection.
    xcb_set_selection_owner(g_c, g_source, selection, XCB_CURRENT_TIME);

    // Where the point lies on the screen.
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(g_c, xcb_translate_coordinates(g_c, target, screen->root, x, y), nullptr);
    if (!at) {
        std::fprintf(stderr, "xdnd_source: no window 0x%x\n", target);
        return 2;
    }
    // The root position travels as x in the high 16 bits and y in the low 16: 300, 40 becomes
    // 0x012C0028. Without the 16-bit cast a negative y would sign-extend and overwrite x.
    const std::uint32_t rootPoint = (static_cast<std::uint32_t>(at->dst_x) << 16) | static_cast<std::uint16_t>(at->dst_y);
    std::free(at);

    // The version sits in the top byte, 5 << 24 being 0x05000000. Bit 0 stays clear, which says
    // that the three types in this message are the whole offer.
    SendClientMessage(target, Atom("XdndEnter"), kVersion << 24, uriType, utf8Plain, plainType);
    SendClientMessage(target, Atom("XdndPosition"), 0, rootPoint, XCB_CURRENT_TIME, copy);

    const xcb_atom_t status = Atom("XdndStatus");
    const xcb_atom_t finished = Atom("XdndFinished");
    // An answer counts only in its own stage, so a further status after the drop is ignored.
    // Selection requests are served in both stages.
    enum class Stage { WaitingForStatus, WaitingForFinish } stage = Stage::WaitingForStatus;
    // One limit of ten seconds covers the whole exchange; it does not start again after the
    // status.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (xcb_generic_event_t* event = NextEvent(deadline)) {
        // The top bit marks events sent by another client, as the target's answers are: a client
        // message, type 33, then arrives as 161.
        const int type = event->response_type & 0x7F;
        if (type == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (stage == Stage::WaitingForStatus && message->type == status) {
                const bool accepted = (message->data.data32[1] & 1) != 0;
                if (!accepted) {
                    SendClientMessage(target, Atom("XdndLeave"), 0, 0, 0, 0);
                    // The target has the leave before this window goes, as a
                    // file manager's stays: a target that never hears it takes
                    // the next drag for this one.
                    std::free(xcb_get_input_focus_reply(g_c, xcb_get_input_focus(g_c), nullptr));
                    std::printf("refused\n");
                    std::free(event);
                    xcb_disconnect(g_c);
                    return 1;
                }
                // The drop carries no data. The target fetches it through selection requests, so
                // the loop must go on serving them until the finish arrives.
                SendClientMessage(target, Atom("XdndDrop"), 0, XCB_CURRENT_TIME, 0, 0);
                stage = Stage::WaitingForFinish;
            } else if (stage == Stage::WaitingForFinish && message->type == finished) {
                const bool accepted = (message->data.data32[1] & 1) != 0;
                std::printf(accepted ? "dropped\n" : "drop not taken\n");
                std::free(event);
                xcb_disconnect(g_c);
                return accepted ? 0 : 2;
            }
        } else if (type == XCB_SELECTION_REQUEST) {
            auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            // Old requestors may name no property; the convention is then to store the data under
            // the target atom's name.
            notify.property = request->property ? request->property : request->target;
            if (request->target == uriType || request->target == plainType || request->target == utf8Plain) {
                const std::string& data = request->target == uriType ? uriList : plain;
                // Format 8 makes the length a count of bytes. The property is written before the
                // notify goes out, since the requestor may read it as soon as it hears.
                xcb_change_property(g_c, XCB_PROP_MODE_REPLACE, request->requestor, notify.property, request->target, 8,
                                    static_cast<std::uint32_t>(data.size()), data.data());
            } else if (request->target == targetsType) {
                const xcb_atom_t offered[] = {targetsType, uriType, utf8Plain, plainType};
                xcb_change_property(g_c, XCB_PROP_MODE_REPLACE, request->requestor, notify.property, XCB_ATOM_ATOM,
                                    32, 4, offered);
            } else {
                // No property in the notify tells the requestor that its type is refused; it still
                // gets an answer and need not wait.
                notify.property = XCB_NONE;
            }
            xcb_send_event(g_c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
            xcb_flush(g_c);
        }
        std::free(event);
    }
    // Reached once NextEvent gives null, and the stage tells which answer was still due.
    std::fprintf(stderr, "xdnd_source: no %s from the window in time\n",
                 stage == Stage::WaitingForStatus ? "status" : "finish");
    xcb_disconnect(g_c);
    return 2;
}
