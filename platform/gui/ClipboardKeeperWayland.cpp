/*
 * Holds the Wayland clipboard for one text and serves it to readers. RunWaylandKeeper binds the
 * seat and the manager, sets its source as the selection, reports success and then dispatches
 * events. OnSend answers each reader, and OnCancelled or OnFinished sets done, which ends the
 * loop. The callbacks share one WaylandKeeper on RunWaylandKeeper's stack, so they may run only
 * while that function does.
 */
#include "platform/gui/ClipboardKeeperWayland.h"

#include "platform/gui/ClipboardKeeperReply.h"
#include "platform/gui/ClipboardKeeperText.h"
#include "platform/gui/wlr-data-control-client.h"

#include <wayland-client.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gui::keeper {

namespace {

// Wayland: the data-control protocol offers a selection without a surface
// or an input event of our own (wlroots compositors, KWin).
struct WaylandKeeper {
    std::string utf8;
    std::string latin1;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    bool done = false;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* k = static_cast<WaylandKeeper*>(data);
    // The first seat announced is taken and later ones are passed over.
    if (!k->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        k->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!k->manager && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        k->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, uint32_t)
{
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, int32_t fd)
{
    auto* k = static_cast<WaylandKeeper*>(data);
    // Only STRING gets Latin-1; the other types offered, TEXT included, get UTF-8.
    const std::string& bytes = std::strcmp(mimeType, "STRING") == 0 ? k->latin1 : k->utf8;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A failed write gives up this reader only; the keeper goes on serving others.
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    // The descriptor is ours to close, and the reader sees the end of the text only then.
    close(fd);
}

void OnCancelled(void* data, zwlr_data_control_source_v1*)
{
    static_cast<WaylandKeeper*>(data)->done = true;
}

const zwlr_data_control_source_v1_listener kSourceListener = {OnSend, OnCancelled};

// Offers of other clients' selections: not ours to read.
void OnDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    // Each offer is a new object on our side, so it is destroyed at once or they would pile up.
    zwlr_data_control_offer_v1_destroy(offer);
}

void OnSelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*)
{
}

void OnFinished(void* data, zwlr_data_control_device_v1*)
{
    static_cast<WaylandKeeper*>(data)->done = true;
}

const zwlr_data_control_device_v1_listener kDeviceListener = {OnDataOffer, OnSelection, OnFinished};

}  // namespace

int RunWaylandKeeper(std::string text)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    WaylandKeeper k;
    // Must come before the move on the next line, which takes the text away.
    k.latin1 = Latin1Of(text);
    k.utf8 = std::move(text);
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &k);
    // The round trip returns once the compositor has answered, so the globals have reached
    // OnGlobal by then.
    if (wl_display_roundtrip(display) < 0 || !k.seat || !k.manager) {
        wl_display_disconnect(display);
        return 1;
    }
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(k.manager);
    zwlr_data_control_source_v1_add_listener(source, &kSourceListener, &k);
    for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"})
        zwlr_data_control_source_v1_offer(source, type);
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(k.manager, k.seat);
    zwlr_data_control_device_v1_add_listener(device, &kDeviceListener, &k);
    zwlr_data_control_device_v1_set_selection(device, source);
    // The second round trip lets the compositor act on the selection; done is already set if it
    // was cancelled meanwhile.
    if (wl_display_roundtrip(display) < 0 || k.done) {
        wl_display_disconnect(display);
        return 1;
    }
    // Sent only now, as the starting program takes it as proof. The earlier returns send nothing,
    // which it reads as a failure.
    Answer(kKept);
    // A reader that goes away while we write must not end the keeper.
    signal(SIGPIPE, SIG_IGN);
    // Dispatch sleeps until events arrive and fails when the connection is lost, so the keeper
    // ends with the display.
    while (!k.done && wl_display_dispatch(display) >= 0) {
    }
    wl_display_disconnect(display);
    return 0;
}

}  // namespace gui::keeper
