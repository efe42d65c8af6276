#!/usr/bin/env bash
# Runs the built program on its own virtual X display: it must come up with
# its title, load the remembered ID file, copy a line's ID to the real X
# clipboard on a double-click and end on Enter.
set -euo pipefail

nukito=${1:?usage: nukito_e2e.sh path/to/nukito}
title='Nukito-行からIDのみをクリップボードへ転送します'

for tool in Xvfb xdotool xclip iconv; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d /tmp/nukito-e2e-XXXXXX)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Lines in CP932 that begin with IDs: the list shows them rearranged and
# sorted, " Hanako  XYZ00001" first.
cp "$nukito" "$work/nukito"
printf 'KQR70315 山田\r\nXYZ00001 Hanako\n' | iconv -f UTF-8 -t CP932 >"$work/名簿.txt"
printf '%s' "$work/名簿.txt" | iconv -f UTF-8 -t CP932 >"$work/Nukito.fnm"
cp "$work/Nukito.fnm" "$work/record.before"

# Xvfb picks a free display itself and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

(cd / && exec "$work/nukito") >"$work/nukito.log" 2>&1 &
app_pid=$!

wid=$(timeout 15 xdotool search --sync --name "^${title}\$" | head -n1) || true
[ -n "$wid" ] || fail "no window titled $title appeared: $(cat "$work/nukito.log")"
name=$(xdotool getwindowname "$wid")
[ "$name" = "$title" ] || fail "title is '$name'"

# The list starts 7,45 dialog units into the client area (12,73 pixels at
# the template font's 7x13 base units); its first row is just below that.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" 60 80 click --repeat 2 --delay 100 1

clip=
for _ in $(seq 50); do
  clip=$(timeout 2 xclip -o -selection clipboard 2>/dev/null || true)
  [ "$clip" = "XYZ00001" ] && break
  sleep 0.1
done
[ "$clip" = "XYZ00001" ] || fail "clipboard holds '$clip', expected XYZ00001"

# Enter in the list presses the default exit button.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers Return
for _ in $(seq 50); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "the program did not end on Enter"
fi
status=0
wait "$app_pid" || status=$?
app_pid=
# Any exit code will do; a crash on the way out would lose the clipboard.
[ "$status" -lt 128 ] || fail "the program died on the way out (status $status): $(cat "$work/nukito.log")"
# Closing saves nothing.
cmp -s "$work/Nukito.fnm" "$work/record.before" || fail "the record changed on closing"
echo "PASS: window '$title' ($WIDTH x $HEIGHT), copied $clip, ended on Enter"
