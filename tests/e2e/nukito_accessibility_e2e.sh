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
# Debian's pyatspi is for Debian's own python.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

make_work nukito-a11y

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

start_session_buses

start_openbox

start_program_x11 "$home/nukito" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

expect_main_window

# The rows as the list shows them: sorted, each line as it is.
"$python" "$here/read_list_accessibility.py" "$app_pid" "$wid" "$work/rows.txt" "$max_name_bytes" \
  || fail "the list as the accessibility bus shows it"

xdotool key --clearmodifiers Escape
expect_program_end "Esc"
echo "PASS: the list's rows, names, states and extents on the accessibility bus; the selection after Down and a click; the focus and the selection after Tab and Shift+Tab into the list"
