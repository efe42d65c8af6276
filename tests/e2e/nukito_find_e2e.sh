#!/usr/bin/env bash
# The find box in the real program: Ctrl+F opens it over the dialog, 鈴木
# typed into it (xdotool types the characters as keystrokes, in a UTF-8
# locale) and Enter select the first line holding it, the copy button puts
# its ID on the X clipboard, F3 and Shift+F3 step through the lines holding
# it and wrap, a text no line holds gets a box over the find box and leaves
# the selection, Esc closes the find box, and Enter still ends the program.
set -euo pipefail

nukito=${1:?usage: nukito_find_e2e.sh path/to/nukito}

. "$(dirname "$0")/common.sh"
need Xvfb openbox xdotool xclip xprop iconv

make_work nukito-find-e2e

# Shown sorted, the ID moved to the end: 佐藤 XYZ00002, 田中ソフト GHI00004
# (ソ ends in a backslash byte), 鈴木一郎 DEF00003, 鈴木太郎 ABC00001.
roster='ABC00001 鈴木　太郎\r\nXYZ00002 佐藤　花子\r\nDEF00003 鈴木　一郎\r\nGHI00004 田中　ソフト\r\n'
home="$work/prog"
mkdir -p "$home"
cp "$nukito" "$home/nukito"
printf "$roster" | iconv -f UTF-8 -t CP932 >"$work/roster.txt"
printf '%s' "$work/roster.txt" | iconv -f UTF-8 -t CP932 >"$home/Nukito.fnm"

start_xvfb
start_openbox
start_program_x11 "$home/nukito"

expect_main_window
main=$wid
activate "$main"

find_box() { xdotool search --onlyvisible --name '^検索$' 2>/dev/null | head -n1; }
box_open() { [ -n "$(find_box)" ]; }
box_closed() { [ -z "$(find_box)" ]; }
not_found_box() { xdotool search --onlyvisible --name '^nukito$' 2>/dev/null | head -n1; }
# The focus sits on the copy button (one Tab from the exit button), so that
# Space copies and F3 goes to the dialog from one of its controls.
copied_after() {
  local keys=("$@") before
  before=$(read_clipboard)
  xdotool key --delay 80 "${keys[@]}" space
  wait_for 30 clipboard_differs_from "$before" || true
  read_clipboard
}

xdotool key --delay 80 ctrl+f
wait_for 50 box_open || fail "Ctrl+F opened no find box"
box=$(find_box)
transient=$(xprop -id "$box" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true)
[ "$((transient))" = "$((main))" ] || fail "the find box is not owned by the dialog (transient for ${transient:-nothing})"
LC_ALL=C.UTF-8 xdotool type --delay 120 '鈴木'
xdotool key --delay 80 Return
sleep 0.5
box_open || fail "Enter closed the find box"
xdotool key --delay 80 Escape
wait_for 50 box_closed || fail "Esc left the find box open"
box_closed
kill -0 "$app_pid" 2>/dev/null || fail "Esc in the find box ended the program"
activate "$main" 2>/dev/null || true

id=$(copied_after Tab)
[ "$id" = DEF00003 ] || fail "Ctrl+F, 鈴木, Enter copied '$id', not the first line's DEF00003"
id=$(copied_after F3)
[ "$id" = ABC00001 ] || fail "F3 copied '$id', not the next line's ABC00001"
id=$(copied_after F3)
[ "$id" = DEF00003 ] || fail "F3 past the last hit copied '$id', not DEF00003 again (wrapping)"
id=$(copied_after shift+F3)
[ "$id" = ABC00001 ] || fail "Shift+F3 before the first hit copied '$id', not ABC00001 (wrapping up)"

# ソ's trail byte is a backslash: no line holds one.
xdotool key --delay 80 ctrl+f
wait_for 50 box_open || fail "Ctrl+F did not open the find box again"
box=$(find_box)
xdotool type --delay 120 '\'
xdotool key --delay 80 Return
not_found_open() { [ -n "$(not_found_box)" ]; }
not_found_closed() { [ -z "$(not_found_box)" ]; }
wait_for 50 not_found_open ||
  fail "a text no line holds brought no box captioned nukito"
note=$(not_found_box)
transient=$(xprop -id "$note" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true)
[ "$((transient))" = "$((box))" ] || fail "the not-found box is not over the find box (transient for ${transient:-nothing})"
xdotool key --delay 80 Return
wait_for 50 not_found_closed || fail "Enter left the not-found box open"
xdotool key --delay 80 Escape
wait_for 50 box_closed || fail "Esc left the find box open"
activate "$main" 2>/dev/null || true
sleep 0.3
before=$(read_clipboard)
xdotool key --delay 80 space
sleep 0.5
[ "$(read_clipboard)" = ABC00001 ] || fail "the selection moved after a text no line holds: '$(read_clipboard)' (was $before)"

# Back on the exit button, Enter ends the program as before.
xdotool key --delay 80 shift+Tab Return
expect_program_end "Enter on the exit button"
echo "PASS"
