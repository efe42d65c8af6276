#!/usr/bin/env bash
# A roster saved as UTF-8 with a byte-order mark, and as UTF-16, must look
# and work in the real program exactly as the same roster saved in CP932:
# the same pixels in the window, and walking the list from the keyboard
# puts the same IDs on the X clipboard, row by row.
#
# The roster is built so that reading the Unicode bytes as CP932 shows:
# a mark before the first ID stops the ID-first rearrangement, UTF-8 bytes
# sort differently, and ア (0x83 0x41 in CP932) ends in the capital A that
# makes "アBC12345" yield the ID ABC12345 only in CP932.
set -euo pipefail

nukito=${1:?usage: nukito_unicode_e2e.sh path/to/nukito}

. "$(dirname "$0")/common.sh"
need Xvfb openbox xdotool xclip xprop iconv import sha1sum

make_work nukito-unicode-e2e

roster='KQR70315 山田　太郎 東京都\r\nXYZ00001 佐藤 (sato_01)\r\nMNO00003 メモ アBC12345\r\nABD00002 ｽｽﾞｷ ①\r\nAAA00004 Abe\r\n'
rows=5
home="$work/prog"
mkdir -p "$home"
cp "$nukito" "$home/nukito"
# Every form goes in turn to the same path, so that the file field shows
# the same text.
printf '%s' "$work/名簿.txt" | iconv -f UTF-8 -t CP932 >"$home/Nukito.fnm"

start_xvfb
start_openbox


# Whether a grab of the window's pixels agrees with the one before it, kept
# in sum.
settled() {
  local now
  sleep 0.2
  now=$(import -window "$wid" rgb:- 2>/dev/null | sha1sum | cut -d' ' -f1)
  [ -n "$sum" ] && [ "$now" = "$sum" ] && return 0
  sum=$now
  return 1
}

# Starts the program on the roster in $1 (a form's name), prints the
# window's pixels' digest, then the ID each row copies, one a line.
run_form() {
  local form=$1 wid sum clip previous ids=() i
  case $form in
    cp932) printf "$roster" | iconv -f UTF-8 -t CP932 >"$work/名簿.txt" ;;
    utf8-mark) { printf '\xEF\xBB\xBF'; printf "$roster"; } >"$work/名簿.txt" ;;
    utf16le) { printf '\xFF\xFE'; printf "$roster" | iconv -f UTF-8 -t UTF-16LE; } >"$work/名簿.txt" ;;
  esac
  start_program_x11 "$home/nukito"
  expect_main_window 15 "$form"
  activate "$wid"
  # The first frame to settle: two grabs in a row that agree.
  sum=
  wait_for 30 settled || true
  echo "pixels $sum"
  # From the exit button, four Tabs reach the list; from the list three
  # reach the copy button, and three more the list again.
  xdotool key --delay 60 Tab Tab Tab Tab Home
  previous=$(read_clipboard)
  for i in $(seq "$rows"); do
    [ "$i" -gt 1 ] && xdotool key --delay 60 Tab Tab Tab Down
    xdotool key --delay 60 Tab Tab Tab space
    wait_for 50 clipboard_differs_from "$previous" || true
    clip=$(read_clipboard)
    [ "$clip" != "$previous" ] || fail "$form: row $i copied nothing new (clipboard '$clip')"
    echo "row $i $clip"
    previous=$clip
  done
  xdotool key --clearmodifiers Escape
  expect_program_end "$form: Esc"
}

run_form cp932 >"$work/cp932.out"
grep -q '^row 1 AAA00004$' "$work/cp932.out" || fail "the CP932 roster's first row is not Abe's: $(cat "$work/cp932.out")"
grep -q ' ABC12345$' "$work/cp932.out" || fail "the CP932 roster gave no ABC12345: $(cat "$work/cp932.out")"
for form in utf8-mark utf16le; do
  run_form "$form" >"$work/$form.out"
  diff -u "$work/cp932.out" "$work/$form.out" >&2 || fail "$form shows or copies otherwise than its CP932 twin"
done
echo "PASS: UTF-8 with a mark and UTF-16 rosters show the same window and copy the same IDs as their CP932 twin ($(grep -c '^row' "$work/cp932.out") rows)"
