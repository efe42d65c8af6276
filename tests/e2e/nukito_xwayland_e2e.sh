#!/usr/bin/env bash
# The copied ID outlives the program under a Wayland compositor without the
# data-control protocol (mutter, weston), headless, with its Xwayland: the
# copy is driven through the accessibility bus (the seat has no keyboard of
# its own), the program ends through its exit button, and afterwards the ID
# is read on the X side (xclip on the compositor's Xwayland) and on the
# Wayland side (wl-paste, on a seat given a keyboard: mutter's
# remote-desktop keyboard, or weston's from a module of the test's own).
# For the program on Wayland and on X11 through Xwayland; the keeper lets go
# when another program copies and when the compositor ends.
set -euo pipefail

compositor=${1:?usage: nukito_xwayland_e2e.sh mutter|weston path/to/nukito [weston_test_seat.so]}
nukito=${2:?usage: nukito_xwayland_e2e.sh mutter|weston path/to/nukito [weston_test_seat.so]}
weston_seat=${3:+$(realpath "$3")}
here=$(cd "$(dirname "$0")" && pwd)
id=KQR70315

. "$here/common.sh"
case "$compositor" in
  mutter) need mutter ;;
  weston)
    need weston
    [ -f "$weston_seat" ] || { echo "SKIP: the weston seat module was not built (libweston-10-dev is not installed)"; exit 77; }
    ;;
  *) echo "unknown compositor $compositor" >&2; exit 2 ;;
esac
need Xwayland xclip wl-paste iconv dbus-daemon dbus-send setsid pgrep
# Debian's pyatspi is for Debian's own python.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
if ! compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null; then
  echo "SKIP: Qt's Wayland platform plugin (qt6-wayland) is not installed"
  exit 77
fi

make_work nukito-xwayland
keeper="$work/nukito --internal-clipboard-keeper"
compositor_pid=
keyboard_pid=
copier_pid=
keepers() {
  pgrep -f "^$keeper" || true
}
end_keepers() {
  local pid
  for pid in $(keepers); do kill "$pid" 2>/dev/null || true; done
}
end_at_exit copier_pid
end_at_exit -f end_keepers
end_at_exit keyboard_pid
end_at_exit compositor_pid

cp "$nukito" "$work/nukito"
printf 'XYZ00001 Hanako\n%s 山田\n' "$id" | iconv -f UTF-8 -t CP932 >"$work/名簿.txt"
printf '%s' "$work/名簿.txt" | iconv -f UTF-8 -t CP932 >"$work/Nukito.fnm"
cp "$work/Nukito.fnm" "$work/record.before"
export HOME="$work"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY

# A private session bus (mutter's interfaces and the accessibility bus's
# address are on it).
start_session_buses

# Each case has a compositor of its own, in a runtime folder of its own:
# sets XDG_RUNTIME_DIR, WAYLAND_DISPLAY, x_display and x_authority.
runs=0
start_compositor() {
  runs=$((runs + 1))
  XDG_RUNTIME_DIR="$work/run$runs"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  export WAYLAND_DISPLAY=wayland-nukito
  log="$work/$compositor$runs.log"
  x_authority=
  case "$compositor" in
    mutter)
      mutter --wayland --headless --virtual-monitor 1024x768 --wayland-display="$WAYLAND_DISPLAY" >"$log" 2>&1 &
      compositor_pid=$!
      wait_for 100 grep -qs 'Using public X11 display :' "$log" || fail "mutter did not start: $(tail -5 "$log")"
      x_display=$(grep -o 'Using public X11 display :[0-9]*' "$log" | grep -o ':[0-9]*$')
      wait_for 50 sh -c 'ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* >/dev/null 2>&1' || fail "mutter made no X authority file"
      x_authority=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*)
      "$python" "$here/mutter_keyboard.py" >"$work/keyboard.log" 2>&1 &
      keyboard_pid=$!
      wait_for 100 grep -qs '^ready$' "$work/keyboard.log" || fail "mutter gave no keyboard: $(cat "$work/keyboard.log")"
      ;;
    weston)
      weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --xwayland \
        --modules="$weston_seat" --socket="$WAYLAND_DISPLAY" --no-config --log="$log" >/dev/null 2>&1 &
      compositor_pid=$!
      wait_for 100 grep -qs 'xserver listening on display :' "$log" || fail "weston did not start: $(tail -5 "$log")"
      x_display=$(grep -o 'xserver listening on display :[0-9]*' "$log" | grep -o ':[0-9]*$')
      ;;
  esac
  wait_for 50 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "$compositor made no Wayland socket"
  wait_for 50 seat_has_keyboard || fail "$compositor's seat has no keyboard: $(paste_wayland 2>&1)"
}

end_compositor() {
  kill "$compositor_pid"
  wait "$compositor_pid" 2>/dev/null || true
  compositor_pid=
  if [ -n "$keyboard_pid" ]; then
    kill "$keyboard_pid" 2>/dev/null || true
    wait "$keyboard_pid" 2>/dev/null || true
    keyboard_pid=
  fi
}

on_x() {
  env DISPLAY="$x_display" ${x_authority:+XAUTHORITY="$x_authority"} "$@"
}
paste_x() {
  (
    export DISPLAY="$x_display"
    [ -z "$x_authority" ] || export XAUTHORITY="$x_authority"
    read_clipboard
  )
}
paste_wayland() {
  timeout 3 wl-paste -n
}
seat_has_keyboard() {
  local said
  said=$(paste_wayland 2>&1 || true)
  ! grep -q -e 'no keyboard' -e 'Missing a seat' <<<"$said"
}
x_pastes() {
  [ "$(paste_x)" = "$1" ]
}
wayland_pastes() {
  [ "$(paste_wayland 2>/dev/null || true)" = "$1" ]
}
keeper_gone() {
  [ -z "$(keepers)" ]
}

# $1: Qt platform (wayland or xcb). The program gets the environment a
# session's programs have, both displays and the X authority, and none of
# the caller's Qt settings.
start_program() {
  local unset_qt
  without_qt_settings
  (cd / && exec env "${unset_qt[@]}" QT_QPA_PLATFORM="$1" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 DISPLAY="$x_display" \
    ${x_authority:+XAUTHORITY="$x_authority"} "$work/nukito") >"$work/nukito.log" 2>&1 &
  app_pid=$!
}

press() {
  "$python" "$here/press_accessible.py" "$app_pid" "$@"
}

cases=(wayland xcb)
passed=()
for platform in "${cases[@]}"; do
  start_compositor
  start_program "$platform"
  press --type "$id" '↑IDをクリップボードへ' || fail "$platform: the copy through the accessibility bus"
  # Only the Wayland side is read while the program runs: weston starts its
  # X server for the first X client, which is then the keeper.
  wait_for 50 wayland_pastes "$id" || fail "$platform: wl-paste gives '$(paste_wayland)' while the program runs"
  press '終了' || fail "$platform: the exit button through the accessibility bus"
  expect_program_end "$platform: the exit button"
  cmp -s "$work/Nukito.fnm" "$work/record.before" || fail "$platform: the record changed"

  got=$(paste_x)
  [ "$got" = "$id" ] || fail "$platform: after the program ended xclip on $compositor's Xwayland gives '$got'"
  got=$(paste_wayland 2>"$work/paste.err" || true)
  [ "$got" = "$id" ] || fail "$platform: after the program ended wl-paste gives '$got' $(cat "$work/paste.err")"
  [ -n "$(keepers)" ] || fail "$platform: no keeper runs"

  # Another program copies, a Wayland one after the program on Wayland, an
  # X one after the program on X11: the keeper lets go, and both sides get
  # the new text.
  if [ "$platform" = wayland ]; then
    printf other | wl-copy --foreground >/dev/null 2>&1 &
  else
    printf other | on_x xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
  fi
  copier_pid=$!
  # Weston's X window manager takes the X clipboard for a Wayland copy only
  # when it next handles an X event: a reader on the X side makes one.
  wait_for 50 x_pastes other || fail "$platform: xclip gives '$(paste_x)' after another program copied"
  wait_for 50 keeper_gone || fail "$platform: the keeper still runs after another program copied"
  wait_for 50 wayland_pastes other || fail "$platform: wl-paste gives '$(paste_wayland)' after another program copied"
  kill "$copier_pid"
  wait "$copier_pid" 2>/dev/null || true
  copier_pid=
  end_compositor
  passed+=("$platform")
done

# The compositor goes, and its X server with it: the keeper ends too.
start_compositor
start_program wayland
press --type "$id" '↑IDをクリップボードへ' || fail "the copy through the accessibility bus"
wait_for 50 wayland_pastes "$id" || fail "wl-paste gives '$(paste_wayland)' while the program runs"
press '終了' || fail "the exit button through the accessibility bus"
expect_program_end "the exit button"
[ -n "$(keepers)" ] || fail "no keeper runs before $compositor ends"
end_compositor
wait_for 50 keeper_gone || fail "the keeper still runs after $compositor ended"

echo "PASS: under $compositor, xclip on its Xwayland and wl-paste give the ID after the program on ${passed[*]} ended; the keeper ended when another program copied and when $compositor ended"
