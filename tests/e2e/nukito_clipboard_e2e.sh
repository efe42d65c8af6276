#!/usr/bin/env bash
# The copied ID outlives the program: on a virtual X display with a window
# manager and no clipboard manager, copy an ID in the built program, end the
# program each way a user or the session can (Esc, the close box, SIGTERM,
# SIGINT, SIGHUP, a signal while the about box, a message box or the file
# chooser is open), and read the ID from
# the X clipboard afterwards. The background keeper that serves it must let go
# as soon as another program takes the clipboard, and when the display closes.
# Where a clipboard manager runs, the program hands the text to it and
# starts no keeper.
# A signal ends the program as the close box does: no death by the signal,
# the record as it was.
# Started without a session bus, the program leaves nothing running behind
# it but the keeper (no bus daemon autolaunched for the display), and still
# finds the accessibility bus that the X root window names.
set -euo pipefail

nukito=${1:?usage: nukito_clipboard_e2e.sh path/to/nukito path/to/fake_clipboard_manager}
manager=${2:?usage: nukito_clipboard_e2e.sh path/to/nukito path/to/fake_clipboard_manager}

. "$(dirname "$0")/common.sh"
need Xvfb openbox xdotool xclip xprop iconv pgrep dbus-launch dbus-daemon dbus-send

make_work nukito-clip
cat_pid=
keeper="$work/nukito --internal-clipboard-keeper"
manager_pid=
bus_pid=
# Every process the program starts, and all they start, carry this in their
# environment.
tag="NUKITO_E2E_RUN=$work"
# Whatever this run's program left running, and only this run's keeper: it
# runs from this run's private copy.
end_left_running() {
  local pid
  for pid in $(tagged) $(pgrep -f -x "$keeper" || true); do kill "$pid" 2>/dev/null || true; done
}
end_at_exit bus_pid
end_at_exit -f end_left_running
end_at_exit manager_pid
end_at_exit cat_pid

keeper_runs() {
  pgrep -f -x "$keeper" >/dev/null
}
keeper_gone() {
  ! keeper_runs
}
cat_gone() {
  ! kill -0 "$cat_pid" 2>/dev/null
}
# The processes of this run's program and all it started, but for $1.
tagged() {
  # One grep for all of them; a process may end between the listing and the
  # read.
  grep -lzxF -- "$tag" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | grep -vx -- "${1:-none}" || true
}
keeper_pid() {
  pgrep -f -x "$keeper" | head -n1
}
# Nothing of the program runs but its keeper (when $1 is "keeper").
nothing_left() {
  local keep=
  [ "${1:-}" = keeper ] && keep=$(keeper_pid)
  [ -z "$(tagged "$keep")" ]
}
describe_left() {
  local pid
  for pid in $(tagged "$(keeper_pid)"); do
    printf ' %s (%s)' "$pid" "$(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null)"
  done
}

cp "$nukito" "$work/nukito"
printf 'KQR70315 山田\r\nXYZ00001 Hanako\n' | iconv -f UTF-8 -t CP932 >"$work/名簿.txt"
printf '%s' "$work/名簿.txt" | iconv -f UTF-8 -t CP932 >"$work/Nukito.fnm"
cp "$work/Nukito.fnm" "$work/record.before"

start_xvfb
unset WAYLAND_DISPLAY
export HOME="$work"
start_wm openbox 50 openbox

# Starts the program with its output through a pipe: the run ends only when
# every holder of the pipe has let go, so a keeper that kept the program's
# output open would show as a run that never ends.
start_program() {
  rm -f "$work/out"
  mkfifo "$work/out"
  cat "$work/out" >"$work/nukito.log" &
  cat_pid=$!
  # With job control on, a background job keeps SIGINT as a terminal's
  # job would; without it the shell starts the job with SIGINT ignored.
  set -m
  # No session bus, as where the program runs outside a desktop session.
  (cd / && exec env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS "$tag" "$work/nukito") >"$work/out" 2>&1 &
  app_pid=$!
  set +m
  expect_main_window
  activate "$wid"
}

# A double-click on the first row, " Hanako  XYZ00001", copies its ID.
copy_id() {
  xdotool mousemove --window "$wid" 60 80 click --repeat 2 --delay 100 1
  wait_for 50 clipboard_holds XYZ00001 || fail "clipboard holds '$(read_clipboard)' while the program runs"
}

open_about_box() {
  # A right-click on the dialog outside its controls opens the window menu;
  # its last entry is the about box.
  xdotool mousemove --window "$wid" 5 5 click 3
  sleep 0.3
  xdotool key Up Return
  timeout 10 xdotool search --sync --pid "$app_pid" --name "^${about_title}\$" >/dev/null ||
    fail "the about box did not open"
}

# Whether the program shows $1 windows (or more, when $2 is "or-more").
shows_windows() {
  local n
  n=$(xdotool search --onlyvisible --pid "$app_pid" --name . 2>/dev/null | wc -l)
  if [ "${2:-}" = or-more ]; then [ "$n" -ge "$1" ]; else [ "$n" -eq "$1" ]; fi
}
# Waits for a second window of the program to show: a message box or the
# file chooser over the dialog.
wait_second_window() {
  wait_for 100 shows_windows 2 or-more || fail "$1 did not open"
}

end_program() {
  case "$1" in
    Esc) xdotool key --clearmodifiers Escape ;;
    close-box) xdotool key --clearmodifiers alt+F4 ;;
    SIGTERM | SIGINT | SIGHUP) kill -s "${1#SIG}" "$app_pid" ;;
    about-SIGTERM)
      open_about_box
      kill -s TERM "$app_pid"
      ;;
    help-report-SIGTERM)
      # F1: this platform has no help viewer, so a message box reports it.
      xdotool key --clearmodifiers F1
      wait_second_window "the help failure report"
      kill -s TERM "$app_pid"
      ;;
    chooser-SIGTERM)
      # The change-file button, 7,221 dialog units: 12,359 pixels at 7x13.
      xdotool mousemove --window "$wid" 30 365 click 1
      wait_second_window "the file chooser"
      kill -s TERM "$app_pid"
      ;;
  esac
  expect_program_end "$1"
  wait_for 30 cat_gone || fail "$1: something still holds the program's output after it ended"
  cat_pid=
  wait_for 20 nothing_left keeper || fail "$1: still running after the program ended:$(describe_left)"
  cmp -s "$work/Nukito.fnm" "$work/record.before" || fail "$1: the record changed"
}

passed=()
for ending in Esc close-box SIGTERM SIGINT SIGHUP about-SIGTERM help-report-SIGTERM chooser-SIGTERM; do
  start_program
  copy_id
  end_program "$ending"
  # The program waits for its keeper before it ends: no retry here.
  got=$(read_clipboard)
  [ "$got" = XYZ00001 ] || fail "$ending: after the program ended the clipboard holds '$got'"
  [ "$(read_clipboard -t STRING)" = XYZ00001 ] || fail "$ending: no STRING target"
  keeper_runs || fail "$ending: no keeper runs"
  # Another program takes the clipboard: the keeper ends.
  echo x | xclip -selection clipboard >/dev/null 2>&1
  wait_for 50 keeper_gone || fail "$ending: the keeper still runs after another program took the clipboard"
  clipboard_holds x || fail "$ending: clipboard holds '$(read_clipboard)' after another program took it"
  passed+=("$ending")
done

# The accessibility bus of a session without a session bus is named on the
# root window: the program joins it there.
bus_address=$work/a11y-bus
dbus-daemon --session --nofork --print-address=4 4>"$bus_address" >"$work/bus.log" 2>&1 &
bus_pid=$!
wait_for 50 test -s "$bus_address" || fail "the stand-in accessibility bus did not start"
xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$(head -n1 "$bus_address")"
on_a11y_bus() {
  local name pid
  for name in $(dbus-send --bus="$(head -n1 "$bus_address")" --dest=org.freedesktop.DBus --print-reply \
      /org/freedesktop/DBus org.freedesktop.DBus.ListNames | grep -o '":[0-9.]*"' | tr -d '"'); do
    pid=$(dbus-send --bus="$(head -n1 "$bus_address")" --dest=org.freedesktop.DBus --print-reply \
      /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null |
      awk '/uint32/ {print $2}')
    [ "$pid" = "$app_pid" ] && return 0
  done
  return 1
}
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_program
wait_for 50 on_a11y_bus || fail "the program did not join the accessibility bus named on the root window"
end_program Esc
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON
xprop -root -remove AT_SPI_BUS
kill "$bus_pid"
wait "$bus_pid" 2>/dev/null || true
bus_pid=
passed+=("accessibility-bus-from-the-root-window")

# A package upgrade removes or replaces the executable under a running copy:
# the program's boxes keep its name as caption, and the keeper still starts.
for change in removed replaced; do
  start_program
  case $change in
    removed) rm "$work/nukito" ;;
    replaced)
      cp "$nukito" "$work/nukito.new"
      mv -f "$work/nukito.new" "$work/nukito"
      ;;
  esac
  # F1: the help failure report, captioned with the executable's name.
  xdotool key --clearmodifiers F1
  wait_second_window "$change: the help failure report"
  box=$(xdotool search --onlyvisible --pid "$app_pid" --name . | grep -vx "$wid" | head -n1)
  caption=$(xdotool getwindowname "$box")
  [ "$caption" = nukito ] || fail "$change: the report is captioned '$caption'"
  xdotool key --window "$box" Return 2>/dev/null || xdotool key Return
  wait_for 50 shows_windows 1 || fail "$change: the report did not close"
  activate "$wid"
  copy_id
  end_program Esc
  got=$(read_clipboard)
  [ "$got" = XYZ00001 ] || fail "$change: after the program ended the clipboard holds '$got'"
  keeper_runs || fail "$change: no keeper runs"
  echo x | xclip -selection clipboard >/dev/null 2>&1
  wait_for 50 keeper_gone || fail "$change: the keeper still runs after another program took the clipboard"
  [ -f "$work/nukito" ] || cp "$nukito" "$work/nukito"
  passed+=("Esc-after-the-executable-was-$change")
done

# A clipboard manager runs: it gets the text, and no keeper starts.
"$manager" >"$work/manager.log" 2>&1 &
manager_pid=$!
wait_for 50 grep -q '^ready$' "$work/manager.log" || fail "the clipboard manager did not start"
start_program
copy_id
end_program Esc
keeper_runs && fail "a keeper runs although a clipboard manager took the text"
nothing_left || fail "still running after the program ended:$(describe_left)"
grep -q '^saved$' "$work/manager.log" || fail "the program did not hand its clipboard to the manager"
got=$(read_clipboard)
[ "$got" = XYZ00001 ] || fail "with a clipboard manager the clipboard holds '$got' after the program ended"
kill "$manager_pid"
wait "$manager_pid" 2>/dev/null || true
manager_pid=
passed+=("Esc-with-a-clipboard-manager")

# The display closes: the keeper ends with it.
start_program
copy_id
end_program Esc
keeper_runs || fail "no keeper runs before the display closes"
kill "$wm_pid" "$xvfb_pid"
wait "$wm_pid" "$xvfb_pid" 2>/dev/null || true
wm_pid=
xvfb_pid=
wait_for 50 keeper_gone || fail "the keeper still runs after its display closed"
wait_for 50 nothing_left || fail "still running after the display closed:$(describe_left)"

echo "PASS: clipboard kept after ${passed[*]}; keeper ended when another program took the clipboard and when the display closed; nothing else of the program outlived it"
