#!/usr/bin/env bash
# Runs the built program under a window manager with its own session bus
# and accessibility bus, and reads its list the way a screen reader does:
# every row with the line it shows, its states and where it is, the row
# selected after Down, the selection events of a click, where the focus
# lands when Tab and Shift+Tab come into the list, and the list's
# selection interface.
set -euo pipefail

nukito=${1:?usage: nukito_accessibility_e2e.sh path/to/nukito}
here=$(cd "$(dirname "$0")" && pwd)
max_name_bytes=4096

. "$here/common.sh"
need Xvfb openbox xdotool xprop iconv dbus-daemon dbus-send setsid
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "SKIP: at-spi2-core is not installed ($launcher)"; exit 77; }
# Debian's pyatspi is for Debian's own python.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

work=$(mktemp -d /tmp/nukito-a11y-XXXXXX)
xvfb_pid=
wm_pid=
app_pid=
bus_pid=
launcher_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  # The launcher and the bus run in groups of their own, with the
  # accessibility bus and the registry that they started.
  [ -n "$launcher_pid" ] && kill -- "-$launcher_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill -- "-$bus_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Forty short lines and one of 10,004 bytes, whose name on the bus is its
# bounded start. No line begins with an ID, so the list shows them as they
# are, sorted.
home="$work/app"
mkdir -p "$home"
cp "$nukito" "$home/nukito"
{
  for i in $(seq 1 40); do
    printf 'r%02d 名前%d KQR%05d\n' "$i" "$i" "$i"
  done
  printf 'r41 '
  for _ in $(seq 5000); do printf 'あ'; done
  printf '\n'
} >"$work/rows.txt"
iconv -f UTF-8 -t CP932 "$work/rows.txt" >"$home/rows.txt"
printf '%s' "$home/rows.txt" >"$home/Nukito.fnm"

start_xvfb

# A private session bus, in a process group of its own.
exec 4>"$work/bus-address"
setsid dbus-daemon --session --nofork --print-address=4 >"$work/bus.log" 2>&1 &
bus_pid=$!
exec 4>&-
wait_for 50 test -s "$work/bus-address" || { echo "SKIP: the session bus did not start: $(cat "$work/bus.log")"; exit 77; }
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus-address")
export DBUS_SESSION_BUS_ADDRESS
# The accessibility bus, started now rather than on the first request, so
# that the registry is there when the program looks for it.
setsid "$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
launcher_pid=$!
a11y_bus_up() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null | grep -q unix
}
wait_for 100 a11y_bus_up || { echo "SKIP: the accessibility bus did not start: $(cat "$work/launcher.log")"; exit 77; }

start_openbox

start_program_x11 "$home/nukito" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

wid=$(timeout 15 xdotool search --sync --onlyvisible --name "^${title}\$" | head -n1) || true
[ -n "$wid" ] || fail "no window titled $title appeared"

# The rows as the list shows them: sorted, each line as it is.
"$python" "$here/read_list_accessibility.py" "$app_pid" "$wid" "$work/rows.txt" "$max_name_bytes" \
  || fail "the list as the accessibility bus shows it"

xdotool key --clearmodifiers Escape
expect_program_end "Esc"
echo "PASS: the list's rows, names, states and extents on the accessibility bus; the selection after Down and a click; the focus and the selection after Tab and Shift+Tab into the list"
