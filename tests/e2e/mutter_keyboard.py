"""Gives a headless mutter's seat a keyboard: a remote-desktop session,
whose virtual keyboard makes the seat offer one to Wayland clients (a
clipboard reader needs it for the selection, a program for keyboard focus).
Mutter ends the session when its caller goes, so this stays until it is
killed. Prints "ready" once the keyboard has sent a key.

usage: mutter_keyboard.py  (on the session bus mutter is on)
"""

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
LEFT_SHIFT = 42  # evdev code: a key no program acts on by itself

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
(session,) = bus.call_sync(SERVICE, "/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession",
                           None, GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, -1, None).unpack()


def call(method, args=None):
    bus.call_sync(SERVICE, session, SERVICE + ".Session", method, args, None, Gio.DBusCallFlags.NONE, -1, None)


call("Start")
# The seat shows the keyboard once it has been used.
for pressed in (True, False):
    call("NotifyKeyboardKeycode", GLib.Variant("(ub)", (LEFT_SHIFT, pressed)))
print("ready", flush=True)
GLib.MainLoop().run()
