#!/usr/bin/env bash
# Runs the built program on remembered files that are hard to read: each
# time its window must come up and answer (Esc ends it). A file too large
# for the memory the program may have must show the file-error report
# first, and the program must run on after it.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

nukito=${1:?usage: nukito_bad_input_e2e.sh path/to/nukito [memory]}
# "memory" runs the case of a file too large for memory alone.
only_memory=${2:-}
title='Nukito-行からIDのみをクリップボードへ転送します'
# Long enough for a loaded machine; reading a whole file of zeros or
# blocking on a FIFO would take far longer.
wait_s=15

. "$(dirname "$0")/common.sh"
need Xvfb xdotool prlimit taskset truncate
# AddressSanitizer maps its own memory ahead and cannot start under an
# address-space limit. Clang links its runtime in (its messages are in the
# program); GCC links libasan, and the program only calls __asan_init.
if [ -n "$only_memory" ] && grep -q -a -e AddressSanitizer -e __asan_init "$nukito"; then
  echo "SKIP: an address-space limit does not hold under AddressSanitizer"
  exit 77
fi

work=$(mktemp -d /tmp/nukito-bad-e2e-XXXXXX)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb

# The window named $1 of the running program, waited for.
window_of_program() {
  local wid
  wid=$(timeout "$wait_s" xdotool search --sync --onlyvisible --pid "$app_pid" --name "$1" 2>/dev/null | head -n1) || true
  echo "$wid"
}

# Esc in the main window ends the program: it is answering.
end_with_escape() {
  local wid=$1 case=$2
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers Escape || true
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "$case: the program did not end on Esc"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -lt 128 ] || fail "$case: the program died (status $status)"
}

# Starts a copy of the program whose record names $2 (or is made by $3),
# under the command prefix in $prefix.
start() {
  local case=$1 remembered=$2
  rm -rf "$work/app"
  mkdir "$work/app"
  cp "$nukito" "$work/app/nukito"
  printf '%s' "$remembered" >"$work/app/Nukito.fnm"
  (cd / && exec ${prefix:-} "$work/app/nukito") >"$work/nukito.log" 2>&1 &
  app_pid=$!
}

expect_window_then_end() {
  local case=$1 wid
  wid=$(window_of_program "^${title}\$")
  [ -n "$wid" ] || fail "$case: no window within ${wait_s}s"
  end_with_escape "$wid" "$case"
  echo "ok: $case"
}

if [ -z "$only_memory" ]; then
  # A hundred gigabytes of zero bytes, taking no disk: the first line starts
  # with a zero byte, so loading ends there.
  truncate -s 100G "$work/zeros.bin"
  start "sparse zeros" "$work/zeros.bin"
  expect_window_then_end "sparse zeros"

  mkfifo "$work/fifo"
  start "FIFO" "$work/fifo"
  expect_window_then_end "FIFO"

  start "endless device" /dev/zero
  expect_window_then_end "endless device"

  # The record itself is a FIFO that no one writes.
  rm -rf "$work/app"
  mkdir "$work/app"
  cp "$nukito" "$work/app/nukito"
  mkfifo "$work/app/Nukito.fnm"
  (cd / && exec "$work/app/nukito") >"$work/nukito.log" 2>&1 &
  app_pid=$!
  expect_window_then_end "record is a FIFO"

  # One line of 150 MB without a line feed, painted, clicked and selected.
  { printf 'ABC12345 '; head -c 150000000 /dev/zero | tr '\0' x; } >"$work/long.txt"
  start "one 150 MB line" "$work/long.txt"
  wid=$(window_of_program "^${title}\$")
  [ -n "$wid" ] || fail "one 150 MB line: no window within ${wait_s}s"
  # The list's first row lies some 80 pixels down the client area.
  xdotool mousemove --window "$wid" 100 85 click 1 || true
  xdotool key --clearmodifiers Down || true
  sleep 1
  kill -0 "$app_pid" 2>/dev/null || fail "one 150 MB line: the program died after the click"
  end_with_escape "$wid" "one 150 MB line"
  rm -f "$work/long.txt"
  echo "ok: one 150 MB line"
  echo "PASS: the window came up and answered for every bad input"
  exit 0
fi

# Lines that fit under an address-space limit, but not with the room a load
# must leave for what follows. One heap for all threads keeps the limit
# about memory rather than about per-thread heap reservations, and one
# processor keeps Qt's painting threads (one per processor, each with its
# stack) few on any machine.
line=$(printf 'KQR70315 %04990d' 0)
{ yes "$line" || true; } | head -c $((896 << 20)) >"$work/large.txt"
[ "$(stat -c %s "$work/large.txt")" -eq $((896 << 20)) ] || fail "cannot write the large file"
cpu=$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')
prefix="env MALLOC_ARENA_MAX=1 taskset -c $cpu prlimit --as=$((1024 << 20))"
start "too large for memory" "$work/large.txt"
prefix=
# The report: a window captioned with the program's name. (A search by
# name also matches the main window, whose legacy name is not its title.)
report_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" --name '^nukito$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = nukito ] && echo "$w" && return
  done
  return 0
}
report=
for _ in $(seq $((wait_s * 10))); do
  report=$(report_window)
  [ -n "$report" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "too large for memory: the program ended"
  sleep 0.1
done
[ -n "$report" ] || fail "too large for memory: no report within ${wait_s}s"
# Return presses the report's OK, once the box has the keyboard focus.
for _ in $(seq 50); do
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$report" ] && break
  xdotool windowfocus "$report" 2>/dev/null || true
  sleep 0.1
done
xdotool key --clearmodifiers Return || true
for _ in $(seq 50); do
  [ -z "$(report_window)" ] && break
  sleep 0.1
done
[ -z "$(report_window)" ] || fail "too large for memory: the report stayed open"
kill -0 "$app_pid" 2>/dev/null || fail "too large for memory: the program ended with the report"
expect_window_then_end "too large for memory"
echo "PASS: the window came up after the report and answered"
