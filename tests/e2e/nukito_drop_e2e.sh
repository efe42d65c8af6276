#!/usr/bin/env bash
# A file dragged from a file manager onto the running program over the X
# drag-and-drop protocol (xdnd_source plays the file manager): one local file
# is taken, loaded and remembered as a change of file; two files are refused
# and change nothing.
set -euo pipefail

nukito=${1:?usage: nukito_drop_e2e.sh path/to/nukito path/to/xdnd_source}
source_tool=${2:?}

. "$(dirname "$0")/common.sh"
need Xvfb xdotool xclip

make_work nukito-drop

cp "$nukito" "$work/nukito"
printf 'KQR70315 Taro\n' >"$work/a.txt"
printf 'memo DRP00007\n' >"$work/dropped file.txt"
printf 'memo TWO00002\n' >"$work/second.txt"
printf '%s' "$work/a.txt" >"$work/Nukito.fnm"

start_xvfb
start_program_x11 "$work/nukito"
expect_main_window

# The first row's ID, as a double-click copies it.
first_row_id() {
  xdotool mousemove --window "$wid" 60 80 click --repeat 2 --delay 100 1
  wait_for 30 clipboard_holds "$1" || true
  read_clipboard
}
record() { cat "$work/Nukito.fnm"; }

[ "$(first_row_id KQR70315)" = KQR70315 ] || fail "the remembered file did not load"

# Two files are refused: the source hears so, and nothing changes.
status=0
out=$("$source_tool" "$wid" 60 80 "file://$work/a.txt" "file://$work/second.txt" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a drag of two files: the source says '$out' (status $status), expected a refusal"
sleep 0.5
[ "$(record)" = "$work/a.txt" ] || fail "a refused drag rewrote the record: '$(record)'"

# One local file (its name percent-encoded, as file managers send it).
status=0
out=$("$source_tool" "$wid" 60 80 "file://$work/dropped%20file.txt" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "a drag of one file: the source says '$out' (status $status), expected the drop taken"
wait_for 50 sh -c '[ "$(cat "$1")" = "$2" ]' _ "$work/Nukito.fnm" "$work/dropped file.txt" ||
  fail "after the drop the record holds '$(record)', expected $work/dropped file.txt"
[ "$(first_row_id DRP00007)" = DRP00007 ] || fail "the dropped file's row does not copy DRP00007"

xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers Escape
expect_program_end "Esc"
echo "PASS: two files refused, one dropped file loaded and remembered, over the X drag-and-drop protocol"
