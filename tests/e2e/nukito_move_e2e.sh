#!/usr/bin/env bash
# The window menu's move under the window manager named, on a virtual X
# display: the arrow keys move the main dialog, Return ends the move where
# it is and Esc ends it where it began, and no key of a move reaches the
# dialog: the program runs on, opens nothing, and its exit button still has
# the focus, so that a Return after the moves ends it. Where the manager
# takes no keyboard move, the program moves the window itself.
set -euo pipefail

usage='usage: nukito_move_e2e.sh path/to/nukito openbox|icewm|kwin_x11|fluxbox|mutter|xfwm4'
nukito=${1:?$usage}
manager=${2:?$usage}

. "$(dirname "$0")/common.sh"
need Xvfb "$manager" xdotool xprop

make_work nukito-move

home="$work/home"
mkdir -p "$home"
cp "$nukito" "$home/nukito"
printf 'KQR70315 Yamada\nXYZ00001 Hanako\n' >"$home/ids.txt"
printf '%s' "$home/ids.txt" >"$home/Nukito.fnm"

start_xvfb
wait_for 50 sh -c 'xprop -root >/dev/null 2>&1' || fail "Xvfb on $DISPLAY takes no connection"
# The managers keep their settings under $HOME; a caller's Qt settings and
# session bus are not theirs.
export HOME="$work"
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
case $manager in
  openbox) start_wm "$manager" 150 openbox --sm-disable --config-file /dev/null ;;
  icewm) start_wm "$manager" 150 icewm ;;
  kwin_x11) start_wm "$manager" 150 env -u QT_QPA_PLATFORM KWIN_COMPOSE=N kwin_x11 ;;
  fluxbox)
    # Without a background of its own, fluxbox runs a wallpaper setter whose
    # error box would take the focus.
    mkdir -p "$HOME/.fluxbox"
    printf 'background: none\n' >"$HOME/.fluxbox/overlay"
    start_wm "$manager" 150 fluxbox
    ;;
  mutter) start_wm "$manager" 150 mutter --x11 ;;
  xfwm4) start_wm "$manager" 150 xfwm4 --compositor=off ;;
  *) fail "no way known to start $manager" ;;
esac

start_program_x11 "$home/nukito"
expect_main_window 15 "$manager"
# The manager has framed the window once it tells the frame's extents.
wait_for 50 sh -c "xprop -id $wid _NET_FRAME_EXTENTS 2>/dev/null | grep -q =" ||
  fail "$manager never framed the window"

position() {
  xdotool getwindowgeometry "$wid" | awk '/Position/ {print $2}'
}
menu_open() {
  [ "$(visible_windows)" != "$shown" ]
}
menu_closed() {
  [ "$(visible_windows)" = "$shown" ]
}
alive() {
  kill -0 "$app_pid" 2>/dev/null || fail "$1 ended the program under $manager"
  [ "$(visible_windows)" = "$shown" ] || fail "$1 opened a window of the program under $manager"
}
# Waits for the window to be at a place the predicate $1 accepts, given
# the place, and the place from which the move began as "x y x0 y0".
placed() {
  local at x y
  at=$(position)
  IFS=, read -r x y <<<"$at"
  "$1" "$x" "$y" "$2" "$3"
}
right_and_down() { [ "$1" -gt "$3" ] && [ "$2" -gt "$4" ]; }
right_only() { [ "$1" -gt "$3" ] && [ "$2" -eq "$4" ]; }
same() { [ "$1" -eq "$3" ] && [ "$2" -eq "$4" ]; }

# Opens the window menu with a right-click outside the controls, chooses
# its move entry with its access key and waits until the menu is gone.
start_move() {
  activate "$wid"
  xdotool mousemove --window "$wid" 5 5 click 3
  wait_for 50 menu_open ||
    fail "the window menu did not open under $manager"
  sleep 0.3
  xdotool key m
  wait_for 50 menu_closed ||
    fail "the window menu did not close on its move entry under $manager"
  sleep 0.5
}

shown=$(visible_windows)
[ -n "$shown" ] || fail "the program shows no window of its own under $manager"
IFS=, read -r x0 y0 <<<"$(position)"
echo "$manager: the dialog is at $x0,$y0"

start_move
xdotool key --delay 80 Right Right Right Down Down
wait_for 30 placed right_and_down "$x0" "$y0" ||
  fail "Right Right Right Down Down did not move the dialog right and down under $manager (at $(position) from $x0,$y0)"
xdotool key Return
sleep 1
alive "Return at the end of the move"
IFS=, read -r x1 y1 <<<"$(position)"
echo "$manager: Right x3, Down x2, Return: $x0,$y0 to $x1,$y1"

start_move
xdotool key --delay 80 Right Right
wait_for 30 placed right_only "$x1" "$y1" ||
  fail "Right Right did not move the dialog right under $manager (at $(position) from $x1,$y1)"
xdotool key Escape
wait_for 30 placed same "$x1" "$y1" || fail "Esc did not put the dialog back under $manager (at $(position), not $x1,$y1)"
sleep 0.5
alive "Esc in the move"
echo "$manager: Right x2, Esc: back at $(position)"

# The exit button kept the focus through both moves.
activate "$wid"
xdotool key Return
expect_program_end "Return after the moves"
echo "PASS: the window menu's keyboard move under $manager"
