// A minimal X clipboard manager for the end-to-end tests: it owns
// CLIPBOARD_MANAGER, and when a program hands its clipboard over at exit
// (SAVE_TARGETS) it fetches the text as UTF8_STRING, confirms the hand-over,
// and then owns CLIPBOARD itself, serving that text. It prints "ready" once
// it owns CLIPBOARD_MANAGER and "saved" once it holds a handed-over text.

#include "platform/gui/X11.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

// Tells the requestor how its request ended: `property` is where the data was put, or
// XCB_ATOM_NONE for a refusal. The data must be written before this is called, since the requestor
// may read it as soon as the event comes. Time, selection and target are repeated from the request
// so that the requestor can match the answer to it.
void Notify(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    // xcb_send_event reads 32 bytes whatever the event, and this struct has only 24, so it is sent
    // from a zeroed buffer of the full size.
    char event[32] = {};
    std::memcpy(event, &notify, sizeof notify);
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(c);
}

}  // namespace

int main()
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for.
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    // Screens can only be reached by stepping through the iterator, so it is moved on to the one
    // the display name chose.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(c);
    // The window is never mapped; it exists to own the selections and to receive the property with
    // the text. An input-only window must have depth 0 and no border.
    xcb_create_window(c, 0, window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screens.data->root_visual, 0, nullptr);
    const xcb_atom_t manager = gui::x11::AtomOf(c, "CLIPBOARD_MANAGER");
    const xcb_atom_t clipboard = gui::x11::AtomOf(c, "CLIPBOARD");
    const xcb_atom_t saveTargets = gui::x11::AtomOf(c, "SAVE_TARGETS");
    const xcb_atom_t targets = gui::x11::AtomOf(c, "TARGETS");
    const xcb_atom_t utf8 = gui::x11::AtomOf(c, "UTF8_STRING");
    const xcb_atom_t saved = gui::x11::AtomOf(c, "NUKITO_TEST_SAVED");
    xcb_set_selection_owner(c, window, manager, XCB_CURRENT_TIME);
    // Setting the owner gives no reply, so the server is asked who owns the selection now. Waiting
    // for that answer also ensures that the ownership is in force before "ready" is printed.
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr), &std::free);
    if (!owner || owner->owner != window) {
        std::fprintf(stderr, "cannot own CLIPBOARD_MANAGER\n");
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is buffered in blocks, so without the flush a test waiting for the line
    // would not see it.
    std::fflush(stdout);

    std::string text;
    bool haveText = false;
    xcb_selection_request_event_t pending{};
    bool saving = false;
    // The wait returns null once the connection is broken, which is how the program ends.
    while (xcb_generic_event_t* raw = xcb_wait_for_event(c)) {
        const Event event(raw, &std::free);
        // The top bit marks an event sent by another client, as selection notifications are: 31
        // arrives as 159 and would miss its case without the mask.
        switch (raw->response_type & 0x7F) {
        case XCB_SELECTION_REQUEST: {
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(raw);
            // A requestor of the older kind gives no property; by convention the target's atom
            // then names it.
            const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
            // One hand-over runs at a time; another that comes while `saving` is set falls through
            // to the refusal below.
            if (request.selection == manager && request.target == saveTargets && !saving) {
                // Fetch the text from the program that hands it over.
                pending = request;
                // The request is kept as a copy because its event is freed at the end of this
                // turn, while its answer must wait until the text arrives as a SelectionNotify.
                saving = true;
                xcb_convert_selection(c, window, clipboard, utf8, saved, request.time);
                xcb_flush(c);
            } else if (request.selection == clipboard && haveText && request.target == targets) {
                const xcb_atom_t offered[] = {targets, utf8, XCB_ATOM_STRING};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 3,
                                    offered);
                Notify(c, request, property);
            } else if (request.selection == clipboard && haveText &&
                       (request.target == utf8 || request.target == XCB_ATOM_STRING)) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                    static_cast<uint32_t>(text.size()), text.data());
                Notify(c, request, property);
            } else {
                Notify(c, request, XCB_ATOM_NONE);
            }
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            const auto& notify = *reinterpret_cast<xcb_selection_notify_event_t*>(raw);
            // A notification that no hand-over is waiting for is ignored.
            if (!saving || notify.selection != clipboard)
                break;
            saving = false;
            bool ok = false;
            if (notify.property != XCB_ATOM_NONE) {
                // The 1 has the property deleted once it is read to its end. The length counts
                // units of four bytes, so 1 << 20 asks for up to 4 MiB.
                std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
                    xcb_get_property_reply(c, xcb_get_property(c, 1, window, saved, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                               1 << 20),
                                           nullptr),
                    &std::free);
                if (reply) {
                    text.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                static_cast<size_t>(xcb_get_property_value_length(reply.get())));
                    ok = true;
                }
            }
            // The program that handed over is answered in either case, so that it does not wait in
            // vain. On a failure an earlier saved text stays as it was and is still served.
            Notify(c, pending, ok ? (pending.property != XCB_ATOM_NONE ? pending.property : saveTargets)
                                  : static_cast<xcb_atom_t>(XCB_ATOM_NONE));
            if (ok) {
                // Set before CLIPBOARD is taken, so that requests which follow the change of owner
                // are answered with the text.
                haveText = true;
                xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
                xcb_flush(c);
                std::printf("saved\n");
                std::fflush(stdout);
            }
            break;
        }
        default:
            break;
        }
    }
    return 0;
}
