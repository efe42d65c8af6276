#!/usr/bin/env bash
# The frames a window manager gives the program's windows: on a virtual X
# display under the manager named, the main dialog and the about box each
# get a title bar with a close box, can be moved and neither maximised nor
# resized; the about box is a modal dialog for the main one and stays above
# it, even when the main dialog is clicked. The window menu's move entry
# moves the main dialog with the keys. Screenshots of both frames go into
# the folder given as third argument, if any.
set -euo pipefail

nukito=${1:?usage: nukito_frames_e2e.sh path/to/nukito openbox|icewm [screenshot folder]}
manager=${2:?usage: nukito_frames_e2e.sh path/to/nukito openbox|icewm [screenshot folder]}
shots=${3:-}

. "$(dirname "$0")/common.sh"
need Xvfb "$manager" xdotool xprop

make_work nukito-frames

home="$work/home"
mkdir -p "$home"
cp "$nukito" "$home/nukito"
printf 'KQR70315 Yamada\n' >"$home/ids.txt"
printf '%s' "$home/ids.txt" >"$home/Nukito.fnm"

start_xvfb
wait_for 50 sh -c 'xprop -root >/dev/null 2>&1' || fail "Xvfb on $DISPLAY takes no connection"
export HOME="$work"
case $manager in
  openbox) start_wm "$manager" 100 openbox --sm-disable --config-file /dev/null ;;
  icewm) start_wm "$manager" 100 icewm ;;
  *) fail "no way known to start $manager" ;;
esac

start_program_x11 "$home/nukito"
expect_main_window 15 "$manager"
expect_actions() {
  local wnd=$1 what=$2 actions
  shift 2
  actions=$(wm_property "$wnd" _NET_WM_ALLOWED_ACTIONS)
  [ -n "$actions" ] || fail "$manager set no allowed actions on the $what"
  echo "$manager, $what: $actions"
  for a in "$@"; do
    case $a in
      !*) ! grep -qw "_NET_WM_ACTION_${a#!}" <<<"$actions" || fail "$manager lets the $what ${a#!}: $actions" ;;
      *) grep -qw "_NET_WM_ACTION_$a" <<<"$actions" || fail "$manager does not let the $what $a: $actions" ;;
    esac
  done
}
# The frame has a title bar: its top edge is taller than its sides.
expect_title_bar() {
  local extents left right top bottom
  extents=$(wm_property "$1" _NET_FRAME_EXTENTS)
  IFS=', ' read -r left right top bottom <<<"$extents"
  [ -n "${top:-}" ] && [ "$top" -gt "$left" ] || fail "$manager gives the $2 no title bar (frame $extents)"
}
# Whether the first window is above the second in the manager's stacking.
above() {
  local stacking first second order
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING)
  first=$(printf '0x%x' "$1")
  second=$(printf '0x%x' "$2")
  order=$(tr ',' '\n' <<<"${stacking#*#}" | tr -d ' ' | grep -nxE "$first|$second" | cut -d: -f2 | tr '\n' ' ')
  [ "$order" = "$second $first " ]
}
position() {
  xdotool getwindowgeometry "$1" | awk '/Position/ {print $2}'
}

expect_actions "$wid" "main dialog" CLOSE MOVE MINIMIZE '!MAXIMIZE_HORZ' '!MAXIMIZE_VERT' '!RESIZE'
expect_title_bar "$wid" "main dialog"
[ -n "$shots" ] && import -window root "$shots/$manager-main.png"

# The window menu's move entry, then the arrow keys: the window manager
# moves the window until Return. On a loaded machine the menu, or the
# manager's hold of the keyboard, may come late for the keys: try again.
menu_opened() {
  [ "$(visible_windows)" != "$shown" ]
}
moved_from() {
  [ "$(position "$wid")" != "$1" ]
}
before=$(position "$wid")
moved=
for _ in 1 2 3; do
  activate "$wid"
  shown=$(visible_windows)
  xdotool mousemove --window "$wid" 5 5 click 3
  wait_for 30 menu_opened || continue
  sleep 0.3
  xdotool key m
  sleep 0.5
  xdotool key --delay 50 Right Right Right Right Right Down Down Down Return
  wait_for 30 moved_from "$before" && { moved=yes; break; }
  # A menu still open closes; Esc must not reach the dialog, which it ends.
  [ "$(visible_windows)" != "$shown" ] && xdotool key Escape
done
[ -n "$moved" ] || fail "the window menu's move did not move the main dialog under $manager (still at $before)"
echo "$manager, move: from $before to $(position "$wid")"

# The about box, from the explanation button (130,222 dialog units).
activate "$wid" 2>/dev/null || true
xdotool mousemove --window "$wid" 270 371 click 1
# The visible window of the program whose title is exactly the one given
# (xdotool's name match is a regular expression over bytes).
titled() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" --name . 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}
about_open() {
  titled "$about_title" >/dev/null
}
wait_for 100 about_open || fail "the about box did not open under $manager"
about=$(titled "$about_title")

types=$(wm_property "$about" _NET_WM_WINDOW_TYPE)
[[ $types == _NET_WM_WINDOW_TYPE_DIALOG* ]] || fail "the about box's window types are $types"
owner=$(xprop -id "$about" WM_TRANSIENT_FOR)
[ "${owner##* }" = "$(printf '0x%x' "$wid")" ] || fail "the about box is transient for '$owner', not the main dialog"
grep -qw _NET_WM_STATE_MODAL <<<"$(wm_property "$about" _NET_WM_STATE)" || fail "the about box is not modal"
# openbox offers minimising to every dialog, whatever the hints say.
minimise='!MINIMIZE'
[ "$manager" = openbox ] && minimise=
expect_actions "$about" "about box" CLOSE MOVE $minimise '!MAXIMIZE_HORZ' '!MAXIMIZE_VERT' '!RESIZE'
expect_title_bar "$about" "about box"
wait_for 30 above "$about" "$wid" || fail "the about box is not above the main dialog under $manager"
[ -n "$shots" ] && import -window root "$shots/$manager-about.png"

# A click on the main dialog's title bar leaves the about box above it.
IFS=, read -r x y <<<"$(position "$wid")"
xdotool mousemove "$((x + 40))" "$((y - 8))" click 1
sleep 0.5
above "$about" "$wid" || fail "a click on the main dialog put it above the about box under $manager"

xdotool key --window "$about" Escape 2>/dev/null || xdotool key Escape
about_gone() {
  ! about_open
}
wait_for 30 about_gone ||
  fail "Esc did not close the about box under $manager"
# Esc ends the program once the main dialog has the keyboard again.
for _ in 1 2 3 4 5; do
  program_gone && break
  activate "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers Escape
  wait_for 10 program_gone && break
done
expect_program_end "Esc in the main dialog"
echo "PASS: frames of the main dialog and the about box under $manager"
