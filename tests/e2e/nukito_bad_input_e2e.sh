#!/usr/bin/env bash
# Runs the built program on remembered files that are hard to read: each
# time its window must come up and answer (Esc ends it). A file too large
# for the memory the program may have must show the file-error report
# first, and the program must run on after it.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

nukito=${1:?usage: nukito_bad_input_e2e.sh path/to/nukito [memory|limits|waiting]}
# "memory" runs the case of a file too large for memory alone, "limits" that
# of a file past the list's limits (gigabytes on disk and in memory),
# "waiting" that of a read that waits (a file system mounted for it).
mode=${2:-}
only_memory=
[ "$mode" = memory ] && only_memory=1
# Long enough for a loaded machine; reading a whole file of zeros or
# blocking on a FIFO would take far longer.
wait_s=15
# Gigabytes of lines read, then dropped at the end, take longer still under
# a sanitizer's allocator and leak scan, and beside other tests.
[ "$mode" = limits ] && wait_s=60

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
  # A program stuck in a read may not end on SIGTERM: a failed run must
  # still end.
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    for _ in $(seq 30); do
      kill -0 "$app_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$app_pid" 2>/dev/null || true
  fi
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
  for _ in $(seq $((wait_s * 10))); do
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

# The file-error report: a window captioned with the program's name. (A
# search by name also matches the main window, whose legacy name is not its
# title.)
report_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" --name '^nukito$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = nukito ] && echo "$w" && return
  done
  return 0
}

# Waits for the report, presses its OK, and checks that the program runs on.
expect_report() {
  local case=$1 report=
  for _ in $(seq $((wait_s * 10))); do
    report=$(report_window)
    [ -n "$report" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "$case: the program ended"
    sleep 0.1
  done
  [ -n "$report" ] || fail "$case: no report within ${wait_s}s"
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
  [ -z "$(report_window)" ] || fail "$case: the report stayed open"
  kill -0 "$app_pid" 2>/dev/null || fail "$case: the program ended with the report"
}

# Chooses the file $1 from the running program's window $2 with the keys
# alone: the focus starts on the exit button, and the change-file button is
# third after it.
choose_by_keys() {
  local path=$1 wid=$2
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers --delay 60 Tab Tab Tab space
  sleep 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$path"
  sleep 0.3
  xdotool key --clearmodifiers Return
}

# The record's bytes, to compare.
record_bytes() {
  od -An -tx1 "$work/app/Nukito.fnm"
}

if [ "$mode" = limits ]; then
  # 64,000 lines of 65,533 bytes: 2,065 blocks of the list's at most 2,047.
  need_kb=$((12 << 20))
  avail_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  mem_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
  if [ "$avail_kb" -lt "$need_kb" ] || [ "$mem_kb" -lt "$need_kb" ]; then
    echo "SKIP: a file past the list's limits needs 12 GB of disk and of memory ($((avail_kb >> 20)) GB and $((mem_kb >> 20)) GB free)"
    exit 77
  fi
  line=$(printf 'KQR70315 %065523d' 0)
  { yes "$line" || true; } | head -n 64000 >"$work/past-limits.txt"
  [ "$(stat -c %s "$work/past-limits.txt")" -eq $((64000 * 65533)) ] || fail "cannot write the file past the limits"
  printf 'KQR70315 Taro\n' >"$work/small.txt"

  start "past the limits, remembered" "$work/past-limits.txt"
  expect_report "past the limits, remembered"
  expect_window_then_end "past the limits, remembered"

  start "past the limits, chosen" "$work/small.txt"
  wid=$(window_of_program "^${title}\$")
  [ -n "$wid" ] || fail "past the limits, chosen: no window within ${wait_s}s"
  before=$(record_bytes)
  choose_by_keys "$work/past-limits.txt" "$wid"
  expect_report "past the limits, chosen"
  [ "$(record_bytes)" = "$before" ] || fail "past the limits, chosen: the record changed"
  end_with_escape "$wid" "past the limits, chosen"
  echo "ok: past the limits, chosen"
  echo "PASS: a file past the list's limits gave the report, remembered and chosen, and the window answered"
  exit 0
fi

if [ "$mode" = waiting ]; then
  # A "regular" file whose read waits for good: tracefs's trace_pipe,
  # mounted in a mount namespace of the program's own.
  mkdir "$work/tracing"
  if ! unshare -m sh -c 'mount -t tracefs nodev "$1" && test -e "$1/trace_pipe"' sh "$work/tracing" 2>/dev/null; then
    echo "SKIP: tracefs cannot be mounted in a mount namespace here"
    exit 77
  fi
  printf '#!/bin/sh\nmount -t tracefs nodev %s && exec "$@"\n' "$work/tracing" >"$work/in-tracefs"
  chmod +x "$work/in-tracefs"
  prefix="unshare -m $work/in-tracefs"
  start "a read that waits" "$work/tracing/trace_pipe"
  expect_report "a read that waits"
  expect_window_then_end "a read that waits"
  # A signal ends the program while the read waits; the record stays.
  start "a signal while a read waits" "$work/tracing/trace_pipe"
  before=$(record_bytes)
  sleep 1
  kill -TERM "$app_pid"
  expect_program_end "a signal while a read waits"
  [ "$(record_bytes)" = "$before" ] || fail "a signal while a read waits: the record changed"
  echo "ok: a signal while a read waits"
  echo "PASS: a read that waits gave the report, the window answered, and a signal ended the program"
  exit 0
fi

if [ -z "$only_memory" ]; then
  # A hundred gigabytes of zero bytes, taking no disk: the first line starts
  # with a zero byte, so loading ends there.
  truncate -s 100G "$work/zeros.bin"
  start "sparse zeros" "$work/zeros.bin"
  expect_window_then_end "sparse zeros"

  # One byte, then a hundred gigabytes of zero bytes, as a disk image
  # is: the rest of the first line is all the file's holes.
  printf 'X' >"$work/byte-then-zeros.bin"
  truncate -s 100G "$work/byte-then-zeros.bin"
  start "one byte, then sparse zeros" "$work/byte-then-zeros.bin"
  expect_window_then_end "one byte, then sparse zeros"

  # Each standard stream closed, with nowhere for Qt's warnings to go but
  # the descriptor the X connection would get.
  printf 'KQR70315 Taro\n' >"$work/small.txt"
  for fd in 0 1 2; do
    case="standard stream $fd closed"
    rm -rf "$work/app"
    mkdir "$work/app"
    cp "$nukito" "$work/app/nukito"
    printf '%s' "$work/small.txt" >"$work/app/Nukito.fnm"
    case $fd in
      0) (cd / && exec env -u XDG_RUNTIME_DIR "$work/app/nukito" 0<&- >"$work/nukito.log" 2>&1) & ;;
      1) (cd / && exec env -u XDG_RUNTIME_DIR "$work/app/nukito" >&- 2>"$work/nukito.log") & ;;
      2) (cd / && exec env -u XDG_RUNTIME_DIR "$work/app/nukito" >"$work/nukito.log" 2>&-) & ;;
    esac
    app_pid=$!
    wid=$(window_of_program "^${title}\$")
    [ -n "$wid" ] || fail "$case: no window within ${wait_s}s"
    kill -TERM "$app_pid"
    expect_program_end "$case: SIGTERM"
    echo "ok: $case"
  done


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
expect_report "too large for memory"
expect_window_then_end "too large for memory"
echo "PASS: the window came up after the report and answered"
