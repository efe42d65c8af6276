#!/usr/bin/env bash
# Runs an installed nukito the way its menu entry does and checks what a
# user of the installed copy relies on: the window's class is the entry's
# StartupWMClass (so the desktop ties the window to the entry), a change of
# file is remembered in the given record, and the next start opens that file.
#
#   drive_installed.sh NUKITO DESKTOP_FILE RECORD [USER]
#
# With USER the program runs as that user. The program gets a fresh home;
# a RECORD that begins with ~/ lies in it.
# Exits 77 (skip) when a tool it needs is missing.
set -euo pipefail

nukito=${1:?usage: drive_installed.sh NUKITO DESKTOP_FILE RECORD [USER]}
desktop=${2:?}
record=${3:?}
user=${4:-}

. "$(dirname "$0")/../e2e/common.sh"
need Xvfb xdotool xclip xprop setpriv

work=$(mktemp -d /tmp/nukito-installed-XXXXXX)
chmod 755 "$work"
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The lines begin with IDs: the list shows " Hanako  XYZ00001" first.
roster=$work/roster.txt
printf 'KQR70315 Taro\r\nXYZ00001 Hanako\r\n' >"$roster"
chmod 644 "$roster"

home=$work/home
mkdir -p "$home"
case $record in '~/'*) record=$home/${record#'~/'} ;; esac
run=()
if [ -n "$user" ]; then
  chown "$user" "$home"
  run=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --)
fi

start_xvfb

# The entry's command, found on PATH as the menu finds it.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$exec_line" ] && [ -n "$wm_class" ] || fail "$desktop lacks Exec or StartupWMClass"
bindir=$(dirname "$nukito")

# Keys go to the focused window; Qt gives a new window the focus itself.
wait_focus() {
  for _ in $(seq 100); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2 did not get the focus"
}

# start [FILE]: the entry's command as the desktop runs it, %f standing for
# the file opened with it, or for nothing.
start() {
  local command=()
  local word
  for word in $exec_line; do
    if [ "$word" = %f ]; then
      [ $# -gt 0 ] && command+=("$1")
    else
      command+=("$word")
    fi
  done
  (cd / && exec env -i DISPLAY="$DISPLAY" HOME="$home" PATH="$bindir:/usr/bin:/bin" LANG=C.UTF-8 \
    "${run[@]}" "${command[@]}") >"$work/nukito.log" 2>&1 &
  app_pid=$!
  wid=$(timeout 15 xdotool search --sync --name "^${title}\$" | head -n1) || true
  [ -n "$wid" ] || fail "no window titled $title appeared"
}

stop() {
  # Without a window manager no one hands the focus back when the chooser
  # closes.
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  wait_focus "$wid" "the main window"
  xdotool key --clearmodifiers Escape
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Esc"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -lt 128 ] || fail "the program died (status $status)"
}

start
class=$(xprop -id "$wid" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[ "$class" = "$wm_class" ] || fail "the window's class is '$class', the entry says StartupWMClass=$wm_class"

# Focus starts on the exit button; three tabs reach the change-file button.
wait_focus "$wid" "the main window"
xdotool key --clearmodifiers Tab Tab Tab Return
chooser=
for _ in $(seq 100); do
  chooser=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$wid" | head -n1 || true)
  [ -n "$chooser" ] && break
  sleep 0.1
done
[ -n "$chooser" ] || fail "no file chooser opened"
# Typing goes to the chooser's name field once the chooser has the focus.
wait_focus "$chooser" "the file chooser"
sleep 0.2
xdotool type --delay 20 "$roster"
xdotool key --clearmodifiers Return
for _ in $(seq 100); do
  [ -f "$record" ] && [ "$(cat "$record")" = "$roster" ] && break
  sleep 0.1
done
[ -f "$record" ] || fail "no record at $record after the change of file"
[ "$(cat "$record")" = "$roster" ] || fail "the record holds '$(cat "$record")', expected $roster"
stop

# The next start opens the remembered file: its first row gives up its ID.
start
xdotool mousemove --window "$wid" 60 80 click --repeat 2 --delay 100 1
clip=
for _ in $(seq 50); do
  clip=$(timeout 2 xclip -o -selection clipboard 2>/dev/null || true)
  [ "$clip" = "XYZ00001" ] && break
  sleep 0.1
done
[ "$clip" = "XYZ00001" ] || fail "after a restart the first row copied '$clip', expected XYZ00001"
stop

# Opened with a file, as "Open with" does: that file loads and is remembered.
other=$work/other.txt
printf 'memo OPN00042\n' >"$other"
chmod 644 "$other"
start "$other"
for _ in $(seq 100); do
  [ "$(cat "$record" 2>/dev/null)" = "$other" ] && break
  sleep 0.1
done
[ "$(cat "$record")" = "$other" ] || fail "opened with $other, the record holds '$(cat "$record")'"
xdotool mousemove --window "$wid" 60 80 click --repeat 2 --delay 100 1
clip=
for _ in $(seq 50); do
  clip=$(timeout 2 xclip -o -selection clipboard 2>/dev/null || true)
  [ "$clip" = "OPN00042" ] && break
  sleep 0.1
done
[ "$clip" = "OPN00042" ] || fail "opened with $other, its row copied '$clip', expected OPN00042"
stop
echo "PASS: class $class, record $record, restart opened the remembered file, the entry's Exec opened a file"
