/* A weston module that gives a compositor without input devices (the
 * headless back end) one seat with a keyboard and a pointer. Without a seat
 * no client can set the Wayland selection, and weston's X window manager
 * ends the compositor on the first X selection it bridges. Load it with
 * weston --modules=/path/to/weston_test_seat.so. */

#include <libweston/libweston.h>

#include <stdlib.h>

/* Exported by libweston, declared only in its private headers. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec, const char *seat_name);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
int weston_seat_init_pointer(struct weston_seat *seat);
void weston_seat_release(struct weston_seat *seat);

struct test_seat {
	struct weston_seat seat;
	struct wl_listener compositor_destroy;
};

static void on_compositor_destroy(struct wl_listener *listener, void *data)
{
	struct test_seat *s = wl_container_of(listener, s, compositor_destroy);
	(void)data;
	wl_list_remove(&s->compositor_destroy.link);
	weston_seat_release(&s->seat);
	free(s);
}

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[])
{
	(void)argc;
	(void)argv;
	struct test_seat *s = calloc(1, sizeof *s);
	if (!s)
		return -1;
	weston_seat_init(&s->seat, compositor, "nukito-test");
	if (weston_seat_init_keyboard(&s->seat, NULL) < 0 || weston_seat_init_pointer(&s->seat) < 0) {
		weston_seat_release(&s->seat);
		free(s);
		return -1;
	}
	weston_compositor_add_destroy_listener_once(compositor, &s->compositor_destroy, on_compositor_destroy);
	return 0;
}
