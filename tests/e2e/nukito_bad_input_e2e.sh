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

make_work nukito-bad-e2e
start_xvfb

# Esc in the main window ends the program: it is answering.
end_with_escape() {
  local wid=$1 case=$2
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers Escape || true
  expect_program_end "$case: Esc" $((wait_s * 10))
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
# A window of the program's name can show for a moment before the report
# (while a box is built, under a slow sanitizer build): the report is the
# one still there a moment later.
report_shown_or_ended() {
  program_gone && return 0
  [ -n "$(report_window)" ] || return 1
  sleep 0.3
  [ -n "$(report_window)" ] || program_gone
}
report_gone() {
  [ -z "$(report_window)" ]
}

# Waits for the report, presses its OK, and checks that the program runs on.
expect_report() {
  local case=$1 report
  wait_for $((wait_s * 10)) report_shown_or_ended || true
  report=$(report_window)
  # A window being framed by the manager can be missed by one search.
  [ -n "$report" ] || { sleep 0.3; report=$(report_window); }
  if [ -z "$report" ]; then
    program_gone && fail "$case: the program ended"
    fail "$case: no report within ${wait_s}s"
  fi
  # Return presses the report's OK, once the box has the keyboard focus.
  wait_for 50 take_focus "$report" || true
  xdotool key --clearmodifiers Return || true
  wait_for 50 report_gone || fail "$case: the report stayed open"
  ! program_gone || fail "$case: the program ended with the report"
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

# The inputs the cases read, made once each.
made=" "
make_input() {
  [[ $made == *" $1 "* ]] && return 0
  made+="$1 "
  case $1 in
    zeros.bin)
      # A hundred gigabytes of zero bytes, taking no disk: the first line
      # starts with a zero byte, so loading ends there.
      truncate -s 100G "$work/zeros.bin"
      ;;
    byte-then-zeros.bin)
      # One byte, then a hundred gigabytes of zero bytes, as a disk image
      # is: the rest of the first line is all the file's holes.
      printf 'X' >"$work/byte-then-zeros.bin"
      truncate -s 100G "$work/byte-then-zeros.bin"
      ;;
    small.txt) printf 'KQR70315 Taro\n' >"$work/small.txt" ;;
    fifo) mkfifo "$work/fifo" ;;
    long.txt)
      # One line of 150 MB without a line feed.
      { printf 'ABC12345 '; head -c 150000000 /dev/zero | tr '\0' x; } >"$work/long.txt"
      ;;
    large.txt)
      # Lines that fit under an address-space limit, but not with the room
      # a load must leave for what follows.
      line=$(printf 'KQR70315 %04990d' 0)
      { yes "$line" || true; } | head -c $((896 << 20)) >"$work/large.txt"
      [ "$(stat -c %s "$work/large.txt")" -eq $((896 << 20)) ] || fail "cannot write the large file"
      ;;
    past-limits.txt)
      # 64,000 lines of 65,533 bytes: 2,065 blocks of the list's at most 2,047.
      line=$(printf 'KQR70315 %065523d' 0)
      { yes "$line" || true; } | head -n 64000 >"$work/past-limits.txt"
      [ "$(stat -c %s "$work/past-limits.txt")" -eq $((64000 * 65533)) ] || fail "cannot write the file past the limits"
      ;;
    trace_pipe) ;;
    *) fail "no way known to make $1" ;;
  esac
}

# Starts a fresh copy of the program, whose record names the input $1 of
# $work (or an absolute path; "-" for a record that is itself a FIFO no one
# writes), in the way $2 names.
start_case() {
  local input=$1 how=$2 path=$1 cpu
  [[ $input == /* ]] || path="$work/$input"
  [[ $input == trace_pipe ]] && path="$work/tracing/trace_pipe"
  rm -rf "$work/app"
  mkdir "$work/app"
  cp "$nukito" "$work/app/nukito"
  if [ "$input" = - ]; then
    mkfifo "$work/app/Nukito.fnm"
  else
    printf '%s' "$path" >"$work/app/Nukito.fnm"
  fi
  case $how in
    plain) (cd / && exec "$work/app/nukito") >"$work/nukito.log" 2>&1 & ;;
    # Each standard stream closed, with nowhere for Qt's warnings to go but
    # the descriptor the X connection would get.
    closed-0) (cd / && exec env -u XDG_RUNTIME_DIR "$work/app/nukito" 0<&- >"$work/nukito.log" 2>&1) & ;;
    closed-1) (cd / && exec env -u XDG_RUNTIME_DIR "$work/app/nukito" >&- 2>"$work/nukito.log") & ;;
    closed-2) (cd / && exec env -u XDG_RUNTIME_DIR "$work/app/nukito" >"$work/nukito.log" 2>&-) & ;;
    limited)
      # One heap for all threads keeps the limit about memory rather than
      # about per-thread heap reservations, and one processor keeps Qt's
      # painting threads (one per processor, each with its stack) few on
      # any machine.
      cpu=$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')
      (cd / && exec env MALLOC_ARENA_MAX=1 taskset -c "$cpu" prlimit --as=$((1024 << 20)) "$work/app/nukito") \
        >"$work/nukito.log" 2>&1 &
      ;;
    # In a mount namespace of the program's own, with tracefs mounted.
    in-tracefs) (cd / && exec unshare -m "$work/in-tracefs" "$work/app/nukito") >"$work/nukito.log" 2>&1 & ;;
    *) fail "no way known to start the program $how" ;;
  esac
  app_pid=$!
}

# What a case then checks, given the case's name.
window_then_escape() {
  expect_main_window "$wait_s" "$1"
  end_with_escape "$wid" "$1"
}
report_then_window_then_escape() {
  expect_report "$1"
  window_then_escape "$1"
}
# A signal ends the program as its close box does.
window_then_sigterm() {
  expect_main_window "$wait_s" "$1"
  kill -TERM "$app_pid"
  expect_program_end "$1: SIGTERM"
}
# The one long line painted, clicked and selected.
click_then_escape() {
  expect_main_window "$wait_s" "$1"
  # The list's first row lies some 80 pixels down the client area.
  xdotool mousemove --window "$wid" 100 85 click 1 || true
  xdotool key --clearmodifiers Down || true
  sleep 1
  ! program_gone || fail "$1: the program died after the click"
  end_with_escape "$wid" "$1"
  rm -f "$work/long.txt"
}
# The file past the limits chosen from the window: the report, and the
# record as it was.
choose_past_limits_then_escape() {
  local before
  expect_main_window "$wait_s" "$1"
  before=$(record_bytes)
  choose_by_keys "$work/past-limits.txt" "$wid"
  expect_report "$1"
  [ "$(record_bytes)" = "$before" ] || fail "$1: the record changed"
  end_with_escape "$wid" "$1"
}
# A signal ends the program while the read waits; the record stays.
sigterm_while_reading() {
  local before
  before=$(record_bytes)
  sleep 1
  kill -TERM "$app_pid"
  expect_program_end "$1"
  [ "$(record_bytes)" = "$before" ] || fail "$1: the record changed"
}

# Each case: its name | the input its record names (made by make_input) |
# how the program starts | what is then checked.
case $mode in
  '')
    cases=(
      "sparse zeros|zeros.bin|plain|window_then_escape"
      "one byte, then sparse zeros|byte-then-zeros.bin|plain|window_then_escape"
      "standard stream 0 closed|small.txt|closed-0|window_then_sigterm"
      "standard stream 1 closed|small.txt|closed-1|window_then_sigterm"
      "standard stream 2 closed|small.txt|closed-2|window_then_sigterm"
      "FIFO|fifo|plain|window_then_escape"
      "endless device|/dev/zero|plain|window_then_escape"
      "record is a FIFO|-|plain|window_then_escape"
      "one 150 MB line|long.txt|plain|click_then_escape"
    )
    passed="the window came up and answered for every bad input"
    ;;
  memory)
    cases=("too large for memory|large.txt|limited|report_then_window_then_escape")
    passed="the window came up after the report and answered"
    ;;
  limits)
    need_kb=$((12 << 20))
    avail_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
    mem_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
    if [ "$avail_kb" -lt "$need_kb" ] || [ "$mem_kb" -lt "$need_kb" ]; then
      echo "SKIP: a file past the list's limits needs 12 GB of disk and of memory ($((avail_kb >> 20)) GB and $((mem_kb >> 20)) GB free)"
      exit 77
    fi
    cases=(
      "past the limits, remembered|past-limits.txt|plain|report_then_window_then_escape"
      "past the limits, chosen|small.txt|plain|choose_past_limits_then_escape"
    )
    passed="a file past the list's limits gave the report, remembered and chosen, and the window answered"
    ;;
  waiting)
    # A "regular" file whose read waits for good: tracefs's trace_pipe,
    # mounted in a mount namespace of the program's own.
    mkdir "$work/tracing"
    if ! unshare -m sh -c 'mount -t tracefs nodev "$1" && test -e "$1/trace_pipe"' sh "$work/tracing" 2>/dev/null; then
      echo "SKIP: tracefs cannot be mounted in a mount namespace here"
      exit 77
    fi
    printf '#!/bin/sh\nmount -t tracefs nodev %s && exec "$@"\n' "$work/tracing" >"$work/in-tracefs"
    chmod +x "$work/in-tracefs"
    cases=(
      "a read that waits|trace_pipe|in-tracefs|report_then_window_then_escape"
      "a signal while a read waits|trace_pipe|in-tracefs|sigterm_while_reading"
    )
    passed="a read that waits gave the report, the window answered, and a signal ended the program"
    ;;
  *) fail "no mode $mode" ;;
esac

for row in "${cases[@]}"; do
  IFS='|' read -r case input how check <<<"$row"
  [[ $input == /* || $input == - ]] || make_input "$input"
  start_case "$input" "$how"
  "$check" "$case"
  echo "ok: $case"
done
echo "PASS: $passed"
