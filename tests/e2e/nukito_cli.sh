#!/usr/bin/env bash
# The built program as a command: --help and --version print and end without
# a window, anything else on the command line is refused with status 2, and
# without a display it says so in one line and fails instead of aborting.
# Qt's offscreen platform still starts it without any display.
set -euo pipefail

nukito=${1:?usage: nukito_cli.sh path/to/nukito}

. "$(dirname "$0")/common.sh"
make_work nukito-cli
listener_pid=
end_at_exit listener_pid

# Runs the program without any display; sets status, out and err.
run_without_display() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$@" >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

cp "$nukito" "$work/nukito"

# Without a display a window could not even be tried: these succeed only
# because none is.
run_without_display "$work/nukito" --version
[ "$status" -eq 0 ] || fail "--version: status $status, stderr '$err'"
[ "$out" = "nukito 1.1" ] || fail "--version printed '$out'"
[ -z "$err" ] || fail "--version wrote '$err' on stderr"

run_without_display "$work/nukito" --help
[ "$status" -eq 0 ] || fail "--help: status $status, stderr '$err'"
[ -z "$err" ] || fail "--help wrote '$err' on stderr"
for expected in 'Usage: nukito' '--help' '--version' 'clipboard' 'Nukito.fnm beside the executable' \
  '$XDG_CONFIG_HOME/nukito/Nukito.fnm' 'a folder you cannot write'; do
  grep -qF -- "$expected" "$work/out" || fail "--help does not say '$expected': $out"
done

for args in --bogus -h -x 'a.txt b.txt' 'a.txt --bogus' '-platform' '--help --version' '--version x' 'x --help' \
  '-reverse=x' '--internal-clipboard-keeper x'; do
  # shellcheck disable=SC2086
  run_without_display "$work/nukito" $args
  [ "$status" -eq 2 ] || fail "'$args': status $status, expected 2"
  [ -z "$out" ] || fail "'$args' printed '$out' on stdout"
  [ -n "$err" ] || fail "'$args' gave no message on stderr"
done

# No display at all, and a display that does not open: one line, non-zero.
free_display=
for n in $(seq 900 999); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    free_display=":$n"
    break
  fi
done
[ -n "$free_display" ] || fail "no unused display number between 900 and 999"
for setting in '' "DISPLAY=$free_display" "QT_QPA_PLATFORM=xcb" "WAYLAND_DISPLAY=nukito-none-$$"; do
  # shellcheck disable=SC2086
  run_without_display $setting "$work/nukito"
  [ "$status" -ne 0 ] || fail "without a display ($setting): status 0"
  [ "$status" -lt 128 ] || fail "without a display ($setting): died with status $status"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "without a display ($setting): stderr is not one line: $err"
  grep -qi 'display' "$work/err" || fail "without a display ($setting): '$err' does not name the display"
done

# A Wayland display that opens, no X display, and Qt without its Wayland
# plugin (a copy whose qt.conf points at Qt's platform plugins minus the
# Wayland ones, as where qt6-wayland is not installed): one line naming the
# package, in whichever way Qt comes to choose Wayland.
plugins=$(compgen -G "/usr/lib/*/qt6/plugins/platforms/libqxcb.so" | head -n1 || true)
if [ -z "$plugins" ] || ! command -v perl >/dev/null; then
  echo "SKIP (the missing Wayland plugin): needs Qt's platform plugins and perl"
else
  mkdir -p "$work/nowl/plugins/platforms" "$work/run"
  chmod 700 "$work/run"
  for f in "$(dirname "$plugins")"/*.so; do
    case $f in *wayland*) ;; *) ln -s "$f" "$work/nowl/plugins/platforms/" ;; esac
  done
  cp "$nukito" "$work/nowl/nukito"
  printf '[Paths]\nPlugins=%s\n' "$work/nowl/plugins" >"$work/nowl/qt.conf"
  # Accepts and hangs up: enough for the program to see a display that opens.
  perl -MIO::Socket::UNIX -e 'my $s = IO::Socket::UNIX->new(Type => SOCK_STREAM(), Local => $ARGV[0], Listen => 16)
    or die "listen: $!"; while (my $c = $s->accept) { close $c }' "$work/run/wayland-9" &
  listener_pid=$!
  wait_for 50 test -S "$work/run/wayland-9" || true
  for setting in QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland 'QT_QPA_PLATFORM=wayland;xcb'; do
    run_without_display "$setting" XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY=wayland-9 "$work/nowl/nukito"
    [ "$status" -eq 1 ] || fail "no Wayland plugin ($setting): status $status, stderr '$err'"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "no Wayland plugin ($setting): stderr is not one line: $err"
    grep -qF 'qt6-wayland' "$work/err" || fail "no Wayland plugin ($setting): '$err' does not name qt6-wayland"
    ! grep -qi 'reinstall' "$work/err" || fail "no Wayland plugin ($setting): '$err' advises reinstalling"
  done
  kill -KILL "$listener_pid" 2>/dev/null || true
  wait "$listener_pid" 2>/dev/null || true
  listener_pid=
fi

# The offscreen platform needs no display: the program runs until it is
# told to end. Started under nohup, a hang-up leaves it running.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen nohup "$work/nukito" >"$work/out" 2>"$work/err" &
app_pid=$!
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "offscreen: the program did not stay up: $(cat "$work/err")"
kill -HUP "$app_pid"
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "nohup: SIGHUP ended the program"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "offscreen: SIGTERM ended the program with status $status"

# Qt's own options pass to Qt, and a file named after them (relative to the
# folder the program starts in) is opened as a change of file is: the record
# beside this copy names it in full. Set alone, -platform chooses the display.
printf 'KQR70315 Taro\n' >"$work/ids.txt"
rm -f "$work/Nukito.fnm"
record_named() {
  [ "$(cat "$work/Nukito.fnm" 2>/dev/null)" = "$work/ids.txt" ]
}
record_named_or_gone() {
  record_named || program_gone
}
for args in '-platform offscreen ids.txt' '--platform=offscreen -reverse -- ids.txt'; do
  # shellcheck disable=SC2086
  (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ./nukito $args) >"$work/out" 2>"$work/err" &
  app_pid=$!
  wait_for 100 record_named_or_gone || true
  kill -0 "$app_pid" 2>/dev/null || fail "'$args': the program did not stay up: $(cat "$work/err")"
  record_named ||
    fail "'$args': the record holds '$(cat "$work/Nukito.fnm" 2>/dev/null)', expected $work/ids.txt"
  kill -TERM "$app_pid"
  wait "$app_pid" || true
  app_pid=
  rm -f "$work/Nukito.fnm"
done

echo "PASS: --help, --version, refused arguments, one line without a display, offscreen start, Qt options and a file"
