#!/usr/bin/env bash
# The copied ID outlives the program on Wayland too: in a headless sway
# session (no clipboard manager), copy an ID in the built program running
# natively on Wayland, end it (Esc, the compositor's close, SIGTERM) and
# paste with wl-paste afterwards; the background keeper lets go when another
# program copies and when the compositor goes. The same for the program on
# X11 through the session's Xwayland, where the X side's clipboard manager is
# only the compositor's bridge.
set -euo pipefail

nukito=${1:?usage: nukito_wayland_e2e.sh path/to/nukito}

. "$(dirname "$0")/common.sh"
need sway swaymsg wtype wl-copy wl-paste iconv pgrep setpriv
if ! compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null; then
  echo "SKIP: Qt's Wayland platform plugin (qt6-wayland) is not installed"
  exit 77
fi

make_work nukito-wayland
chmod 755 "$work"
sway_pid=
keeper="$work/nukito --internal-clipboard-keeper"
end_keepers() {
  local pid
  for pid in $(pgrep -f "^$keeper" || true); do kill "$pid" 2>/dev/null || true; done
}
end_at_exit -f end_keepers
end_at_exit sway_pid

# sway refuses to run as root: the session and its clients then run as nobody.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

cp "$nukito" "$work/nukito"
printf 'XYZ00001 Hanako\nKQR70315 山田\n' | iconv -f UTF-8 -t CP932 >"$work/名簿.txt"
printf '%s' "$work/名簿.txt" | iconv -f UTF-8 -t CP932 >"$work/Nukito.fnm"
cp "$work/Nukito.fnm" "$work/record.before"
mkdir -m 700 "$work/run"
[ ${#as_user[@]} -eq 0 ] || chown nobody:nogroup "$work/run"
export XDG_RUNTIME_DIR="$work/run"
export HOME="$work/run"
unset DISPLAY WAYLAND_DISPLAY

xwayland=no
command -v Xwayland >/dev/null && xwayland=yes
if [ "$xwayland" = yes ]; then
  echo 'xwayland enable' >"$work/sway.conf"
else
  echo 'xwayland disable' >"$work/sway.conf"
fi
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as_user[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
wait_for 100 sh -c 'ls "$XDG_RUNTIME_DIR" | grep -q "^wayland-[0-9]*$"' || fail "sway did not start: $(tail -5 "$work/sway.log")"
WAYLAND_DISPLAY=$(ls "$XDG_RUNTIME_DIR" | grep '^wayland-[0-9]*$' | head -n1)
export WAYLAND_DISPLAY
# sway makes its IPC socket after the Wayland one.
wait_for 50 sh -c 'ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock' >/dev/null 2>&1 || fail "sway gave no IPC socket"
SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock)
export SWAYSOCK
if [ "$xwayland" = yes ]; then
  "${as_user[@]}" swaymsg exec 'echo "$DISPLAY" > "$XDG_RUNTIME_DIR/x-display"' >/dev/null
  wait_for 50 test -s "$work/run/x-display" || fail "sway gave no X display"
  x_display=$(cat "$work/run/x-display")
fi

paste_text() {
  timeout 3 "${as_user[@]}" wl-paste -n 2>/dev/null || true
}
pasted_is() {
  [ "$(paste_text)" = "$1" ]
}
keeper_runs() {
  pgrep -f "^$keeper" >/dev/null
}
keeper_gone() {
  ! keeper_runs
}
window_shown() {
  "${as_user[@]}" swaymsg -t get_tree | grep -qF "\"name\": \"$title\""
}

# $1: Qt platform (wayland or xcb).
start_program() {
  set -m
  if [ "$1" = xcb ]; then
    (cd / && DISPLAY="$x_display" QT_QPA_PLATFORM=xcb exec "${as_user[@]}" "$work/nukito") >"$work/nukito.log" 2>&1 &
  else
    (cd / && QT_QPA_PLATFORM=wayland exec "${as_user[@]}" "$work/nukito") >"$work/nukito.log" 2>&1 &
  fi
  app_pid=$!
  set +m
  wait_for 150 window_shown || fail "$1: no window titled $title appeared"
}

# The focus starts on the exit button; four tabs reach the list, whose
# first Down selects " 山田  KQR70315"; three more reach the copy button.
copy_id() {
  "${as_user[@]}" wtype -s 800 -k Tab -k Tab -k Tab -k Tab -k Down -s 300 -k Tab -k Tab -k Tab -k space
  wait_for 50 pasted_is KQR70315 || fail "$1: wl-paste gives '$(paste_text)' while the program runs"
}

end_program() {
  case "$1" in
    Esc) "${as_user[@]}" wtype -s 300 -k Escape ;;
    close) "${as_user[@]}" swaymsg "[title=\"^Nukito-\"] kill" >/dev/null ;;
    SIGTERM) kill -s TERM "$app_pid" ;;
  esac
  expect_program_end "$1"
  cmp -s "$work/Nukito.fnm" "$work/record.before" || fail "$1: the record changed"
}

cases=("wayland Esc" "wayland close" "wayland SIGTERM")
[ "$xwayland" = yes ] && cases+=("xcb Esc")
passed=()
for c in "${cases[@]}"; do
  read -r platform ending <<<"$c"
  start_program "$platform"
  copy_id "$platform"
  end_program "$ending"
  got=$(paste_text)
  [ "$got" = KQR70315 ] || fail "$c: after the program ended wl-paste gives '$got'"
  keeper_runs || fail "$c: no keeper runs"
  "${as_user[@]}" wl-copy other
  wait_for 50 keeper_gone || fail "$c: the keeper still runs after another program copied"
  pasted_is other || fail "$c: wl-paste gives '$(paste_text)' after another program copied"
  passed+=("$c")
done

# The compositor goes: the keeper ends with it.
start_program wayland
copy_id wayland
end_program Esc
keeper_runs || fail "no keeper runs before the compositor ends"
kill "$sway_pid"
wait "$sway_pid" 2>/dev/null || true
sway_pid=
wait_for 50 keeper_gone || fail "the keeper still runs after the compositor ended"

[ "$xwayland" = yes ] || echo "NOTE: Xwayland is not installed: the X11-in-a-Wayland-session case did not run"
echo "PASS: wl-paste gives the ID after ${passed[*]// /:}; keeper ended when another program copied and when the compositor ended"
