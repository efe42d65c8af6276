#!/usr/bin/env bash
# Runs the built program on its own virtual X display under a window
# manager, as a user meets it: it must come up with its title from a folder
# whose name the code page lacks, load the remembered ID file, copy a line's
# ID to the real X clipboard on a double-click and from the keyboard alone,
# carry its titles in WM_NAME as well where no locale is set,
# ignore a right-click in the list, offer in its frames only what the
# dialogs' styles give, open each file chooser where the last one chose, and
# end on Enter.
set -euo pipefail

nukito=${1:?usage: nukito_e2e.sh path/to/nukito}

. "$(dirname "$0")/common.sh"
need Xvfb openbox xdotool xclip xprop iconv

make_work nukito-e2e

# No locale, as on a system freshly set up: the program and the tools here
# run in the C locale.
while IFS= read -r name; do
  unset "$name"
done < <(compgen -e | grep -E '^(LANG|LANGUAGE|LC_.*)$' || true)

# The program lives in "café", which reaches it as "caf?"; so does the ID
# file's path in the record, as the program itself would have written it.
# The lines begin with IDs: the list shows them rearranged and sorted,
# " Hanako  XYZ00001" first, then " 山田  KQR70315".
home="$work/café"
mkdir -p "$home" "$work/sub"
cp "$nukito" "$home/nukito"
printf 'KQR70315 山田\r\nXYZ00001 Hanako\n' | iconv -f UTF-8 -t CP932 >"$home/名簿.txt"
printf '%s' "$work/caf?/名簿.txt" | iconv -f UTF-8 -t CP932 >"$home/Nukito.fnm"
printf 'OTA00001 Ota\n' >"$work/sub/first.txt"
printf 'ITO00002 Ito\n' >"$work/sub/second.txt"

start_xvfb

start_openbox

start_program_x11 "$home/nukito"

expect_main_window
name=$(xdotool getwindowname "$wid")
[ "$name" = "$title" ] || fail "title is '$name'"

# Managers and tools that read WM_NAME (not _NET_WM_NAME) get the title too,
# in a form they decode in any locale; xprop shows it in a UTF-8 one.
wm_name_is() {
  local got
  got=$(LC_ALL=C.UTF-8 xprop -id "$1" WM_NAME)
  [ "$got" = "WM_NAME(COMPOUND_TEXT) = \"$2\"" ] || fail "WM_NAME of $1 is $got"
}
wm_name_is "$wid" "$title"

# What the window manager lets the user do with a frame.
expect_actions() {
  local wnd=$1 actions
  shift
  actions=$(wm_property "$wnd" _NET_WM_ALLOWED_ACTIONS)
  [ -n "$actions" ] || fail "the window manager set no allowed actions on $wnd"
  for a in "$@"; do
    case $a in
      !*) ! grep -qw "_NET_WM_ACTION_${a#!}" <<<"$actions" || fail "$wnd allows ${a#!}: $actions" ;;
      *) grep -qw "_NET_WM_ACTION_$a" <<<"$actions" || fail "$wnd does not allow $a: $actions" ;;
    esac
  done
}
expect_actions "$wid" MINIMIZE CLOSE MOVE '!MAXIMIZE_HORZ' '!MAXIMIZE_VERT' '!RESIZE'

clipboard_is() {
  wait_for 30 clipboard_holds "$1" || fail "clipboard holds '$(read_clipboard)', expected $1 ($2)"
}

# Points of the client area, from the template's dialog units at the
# template font's 7x13 base units: the list starts at 7,45 (12,73 pixels),
# its rows are some 15 pixels high. The buttons' centres: copy 26,13
# 128x15, explanation 130,222 50x14, change-file 7,221 49x15.
row0_y=80
copy_x=157 copy_y=33
explain_x=270 explain_y=371
change_x=54 change_y=371
activate "$wid"

# The keyboard alone: the focus starts on the exit button; Tab visits the
# copy, the explanation and the change-file buttons, then the list. Home
# selects the first line of the fresh list; three Tabs reach the copy
# button again (the ID field, the exit button, the copy button).
xdotool key --delay 60 Tab Tab Tab Tab Home Tab Tab Tab space
clipboard_is XYZ00001 "Home in a fresh list, then Space on the copy button"
xdotool key --delay 60 Tab Tab Tab Down Tab Tab Tab space
clipboard_is KQR70315 "Down, then Space on the copy button"

# A right-click on the first line leaves the second selected: the copy
# button copies its ID again, not the first line's.
xdotool mousemove --window "$wid" 60 "$row0_y" click 3
sleep 0.3
xdotool mousemove --window "$wid" "$copy_x" "$copy_y" click 1
sleep 0.3
clipboard_is KQR70315 "right-click on the first line, then the copy button"
xdotool mousemove --window "$wid" 60 "$row0_y" click --repeat 2 --delay 100 1
clipboard_is XYZ00001 "double-click on the first line"

# The about box can be closed and moved, not maximised or resized (openbox
# offers minimising to every dialog; nukito_frames_e2e.sh checks the frames
# under other window managers too).
activate "$wid" 2>/dev/null || true
xdotool mousemove --window "$wid" "$explain_x" "$explain_y" click 1
about=$(timeout 10 xdotool search --sync --onlyvisible --name "^${about_title}\$" | head -n1) || true
[ -n "$about" ] || fail "the about box did not open"
wm_name_is "$about" "$about_title"
expect_actions "$about" CLOSE MOVE '!MAXIMIZE_HORZ' '!MAXIMIZE_VERT' '!RESIZE'
xdotool key --window "$about" Escape 2>/dev/null || xdotool key Escape
about_gone() {
  ! xdotool search --onlyvisible --name "^${about_title}\$" >/dev/null 2>&1
}
wait_for 30 about_gone || fail "Esc did not close the about box"

# Two changes of file in a row: the second chooser opens in the folder the
# first one chose, so a bare name names a file there.
# The first visible window of the program that is not in the list given.
new_window() {
  comm -13 <(echo "$1") <(visible_windows) | head -n1
}
has_new_window() {
  [ -n "$(new_window "$1")" ]
}
record_bytes_are() {
  [ "$(od -An -tx1 "$home/Nukito.fnm")" = "$1" ]
}
record_is() {
  local want
  want=$(printf '%s' "$1" | iconv -f UTF-8 -t CP932 | od -An -tx1)
  wait_for 50 record_bytes_are "$want" || fail "the record holds '$(cat "$home/Nukito.fnm")', expected $1 ($2)"
}
choose() {
  local typed=$1 chooser
  local before
  before=$(visible_windows)
  activate "$wid" 2>/dev/null || true
  xdotool mousemove --window "$wid" "$change_x" "$change_y" click 1
  wait_for 100 has_new_window "$before" || fail "no file chooser opened"
  chooser=$(new_window "$before")
  # The keys go to the chooser only once it has the keyboard focus; on a
  # loaded machine that can take longer than any fixed wait.
  wait_for 100 take_focus "$chooser" || true
  has_focus "$chooser" || fail "the file chooser never had the keyboard focus"
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$typed"
  sleep 0.3
  # Return may first close the name completion's list.
  for _ in 1 2 3; do
    visible_windows | grep -qx "$chooser" || break
    xdotool key Return
    sleep 0.5
  done
}
choose "$work/sub/first.txt"
record_is "$work/sub/first.txt" "the first change"
choose second.txt
record_is "$work/sub/second.txt" "a bare name in the second chooser"
cp "$home/Nukito.fnm" "$work/record.before"

# Enter in the list presses the default exit button.
xdotool mousemove --window "$wid" 60 "$row0_y" click 1
xdotool key --clearmodifiers Return
# Any exit code will do; a crash on the way out would lose the clipboard.
expect_program_end "Enter" 50
# Closing saves nothing.
cmp -s "$home/Nukito.fnm" "$work/record.before" || fail "the record changed on closing"
echo "PASS: window '$title' from $home, keyboard and mouse copies, frames, two changes of file, ended on Enter"
