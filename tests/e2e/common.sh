# Sourced by the end-to-end and install scripts: what each of them needs to
# skip, fail, wait and get a display. A script sets $work (its scratch
# folder, where the program's output goes to nukito.log) before it fails or
# starts Xvfb.

# The titles of the main window and of the about box, as the program's
# dialog templates give them.
title='Nukito-行からIDのみをクリップボードへ転送します'
about_title='Nukitoの説明とﾊﾞｰｼﾞｮﾝ情報'

# Makes $work, a scratch folder named after $1, and on exit ends what the
# script started ($app_pid, $wm_pid, $xvfb_pid, and what end_at_exit names)
# and removes the folder.
make_work() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  xvfb_pid=
  wm_pid=
  app_pid=
  exit_steps=()
  trap end_work EXIT
}
# On exit, before the display goes: -f runs the function named, -g ends the
# process group whose leader's id the variable named holds then, and a bare
# name ends the process whose id that variable holds then (none when it is
# empty).
end_at_exit() {
  case $1 in
    -f | -g) exit_steps+=("$1 $2") ;;
    *) exit_steps+=("-p $1") ;;
  esac
}
end_work() {
  # A program stuck in a read may not end on SIGTERM: the script still ends.
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait_for 30 program_gone || kill -KILL "$app_pid" 2>/dev/null || true
  fi
  local step kind name
  for step in "${exit_steps[@]}"; do
    read -r kind name <<<"$step"
    case $kind in
      -f) "$name" || true ;;
      -g) [ -n "${!name:-}" ] && kill -- "-${!name}" 2>/dev/null || true ;;
      -p) [ -n "${!name:-}" ] && kill "${!name}" 2>/dev/null || true ;;
    esac
  done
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

# Waits up to $2 tenths of a second (ten seconds unless given) for the
# program ($app_pid) to end after what $1 names, which must end it as its
# close box does, not kill it.
program_gone() {
  ! kill -0 "$app_pid" 2>/dev/null
}
expect_program_end() {
  wait_for "${2:-100}" program_gone || fail "$1 did not end the program"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -lt 128 ] || fail "$1: the program died (status $status) instead of ending"
}

# Starts Xvfb on a display it picks itself (it writes the number to fd 3),
# sets xvfb_pid and DISPLAY. Without -noreset the server resets whenever its
# last client leaves, and a client that connects meanwhile (a manager right
# after a probe with xprop) is refused.
start_xvfb() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  wait_for 50 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# Starts the window manager $1 on $DISPLAY with the command after $2, its
# output to wm.log, sets wm_pid and waits up to $2 tenths of a second until
# it manages the screen.
start_wm() {
  local name=$1 tenths=$2
  shift 2
  "$@" >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wait_for "$tenths" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "$name did not start: $(cat "$work/wm.log")"
}
start_openbox() {
  start_wm openbox 50 openbox --sm-disable --config-file /dev/null
}

# Sets unset_qt to env's options that take away a caller's Qt settings
# (QT_QPA_PLATFORM=offscreen, a platform theme, a scale factor): they must
# not take the program off the display a test gives it.
without_qt_settings() {
  local name
  unset_qt=()
  while IFS= read -r name; do
    unset_qt+=(-u "$name")
  done < <(compgen -e | grep '^QT_' || true)
}

# Starts the program $1 on $DISPLAY from /, with the script's own
# environment but for Qt's settings. Further arguments are VAR=VALUE
# settings for it. Sets app_pid.
start_program_x11() {
  local program=$1 unset_qt
  shift
  without_qt_settings
  (cd / && exec env "${unset_qt[@]}" -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@" DISPLAY="$DISPLAY" "$program") \
    >"$work/nukito.log" 2>&1 &
  app_pid=$!
}

# Sets wid to the program's main window, waiting up to $1 seconds (15
# unless given) for it to show; fails, the failure led by $2 if given, when
# it does not.
expect_main_window() {
  wid=$(timeout "${1:-15}" xdotool search --sync --onlyvisible --pid "$app_pid" --name "^${title}\$" 2>/dev/null | head -n1) || true
  [ -n "$wid" ] || fail "${2:+$2: }no window titled $title appeared within ${1:-15}s"
}

# The program's visible windows, sorted.
visible_windows() {
  xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | sort || true
}

# A property of window $1 once it is set (waited for up to three seconds),
# without its name: what xprop prints after "= ".
wm_property() {
  local value=
  wait_for 30 sh -c 'xprop -id "$1" "$2" 2>/dev/null | grep -q =' _ "$1" "$2" || true
  value=$(xprop -id "$1" "$2" 2>/dev/null | grep '=' || true)
  echo "${value#*= }"
}

# What the X clipboard holds as text (further arguments are xclip's, such as
# -t STRING); nothing when no one holds it.
read_clipboard() {
  timeout 3 xclip -o -selection clipboard "$@" 2>/dev/null || true
}
clipboard_holds() {
  [ "$(read_clipboard)" = "$1" ]
}
clipboard_differs_from() {
  [ "$(read_clipboard)" != "$1" ]
}

# Starts a private session bus and the accessibility bus on it, each in a
# process group of its own that end_work ends with what they started; sets
# bus_pid, launcher_pid and DBUS_SESSION_BUS_ADDRESS. Skips the test when
# either does not start.
start_session_buses() {
  local launcher=/usr/libexec/at-spi-bus-launcher
  [ -x "$launcher" ] || { echo "SKIP: at-spi2-core is not installed ($launcher)"; exit 77; }
  exec 4>"$work/bus-address"
  setsid dbus-daemon --session --nofork --print-address=4 >"$work/bus.log" 2>&1 &
  bus_pid=$!
  exec 4>&-
  end_at_exit -g bus_pid
  wait_for 50 test -s "$work/bus-address" || { echo "SKIP: the session bus did not start: $(cat "$work/bus.log")"; exit 77; }
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus-address")
  export DBUS_SESSION_BUS_ADDRESS
  # Started now rather than on the first request, so that the registry is
  # there when the program looks for it.
  setsid "$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
  launcher_pid=$!
  end_at_exit -g launcher_pid
  wait_for 100 a11y_bus_up || { echo "SKIP: the accessibility bus did not start: $(cat "$work/launcher.log")"; exit 77; }
}
a11y_bus_up() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null | grep -q unix
}

# Raises window $1 and gives it the keyboard focus: through the window
# manager, or of X itself where the manager takes no such request.
activate() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
}

# Whether window $1 has the keyboard focus; take_focus also asks for it
# (of the window manager, or of X where none runs) when it has not.
has_focus() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
take_focus() {
  has_focus "$1" && return 0
  xdotool windowactivate "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null || true
  return 1
}
