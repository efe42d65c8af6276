# Sourced by the end-to-end and install scripts: what each of them needs to
# skip, fail, wait and get a display. A script sets $work (its scratch
# folder, where the program's output goes to nukito.log) before it fails or
# starts Xvfb.

# The titles of the main window and of the about box, as the program's
# dialog templates give them.
title='Nukito-行からIDのみをクリップボードへ転送します'
about_title='Nukitoの説明とﾊﾞｰｼﾞｮﾝ情報'

# Makes $work, a scratch folder named after $1, and on exit ends what the
# script started ($app_pid, $wm_pid, $xvfb_pid) and removes the folder.
make_work() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  xvfb_pid=
  wm_pid=
  app_pid=
  trap end_work EXIT
}
end_work() {
  # A program stuck in a read may not end on SIGTERM: the script still ends.
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait_for 30 program_gone || kill -KILL "$app_pid" 2>/dev/null || true
  fi
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}

# Skips the test (status 77) unless every tool named is installed.
need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

# Fails the test with what is wrong, and what the program printed.
fail() {
  echo "FAIL: $*" >&2
  [ -f "${work:-}/nukito.log" ] && sed 's/^/  nukito: /' "$work/nukito.log" >&2
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# Waits for the program ($app_pid) to end after what $1 names, which must
# end it as its close box does, not kill it.
program_gone() {
  ! kill -0 "$app_pid" 2>/dev/null
}
expect_program_end() {
  wait_for 100 program_gone || fail "$1 did not end the program"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -lt 128 ] || fail "$1: the program died (status $status) instead of ending"
}

# Starts Xvfb on a display it picks itself (it writes the number to fd 3),
# sets xvfb_pid and DISPLAY.
start_xvfb() {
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
}

# Starts openbox on $DISPLAY, sets wm_pid and waits until it manages the
# screen.
start_openbox() {
  openbox --sm-disable --config-file /dev/null >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  wait_for 50 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "openbox did not start"
}

# Starts the program $1 on $DISPLAY from /, with the script's own
# environment: a caller's Qt settings (QT_QPA_PLATFORM=offscreen, a platform
# theme, a scale factor) must not take it off this display. Further
# arguments are VAR=VALUE settings for it. Sets app_pid.
start_program_x11() {
  local program=$1 name unset_qt=()
  shift
  while IFS= read -r name; do
    unset_qt+=(-u "$name")
  done < <(compgen -e | grep '^QT_' || true)
  (cd / && exec env "${unset_qt[@]}" -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@" DISPLAY="$DISPLAY" "$program") \
    >"$work/nukito.log" 2>&1 &
  app_pid=$!
}
