#!/usr/bin/env bash
# tools/run in a copy of the source tree: it builds the program and nothing
# else (no test, benchmark or fuzz target, tests and benchmarks switched off
# in its build/), and without a display it says how to get one instead of
# starting. What it installs is checked where the packages are: tools/deps
# run must find nothing missing on a machine that has them all.
#
#   tools_run.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: tools_run.sh SOURCE_DIR}
. "$(dirname "$0")/checks.sh"
need cmake ninja tar
# What tools/run installs must be there (or installable) first, or its
# failure would read as a build that made nothing.
"$src/tools/deps" run >/dev/null 2>&1 || { echo "SKIP: tools/deps run finds packages missing"; exit 77; }

work=$(mktemp -d /tmp/nukito-tools-run-XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd "$src" && tar --exclude='./build*' --exclude='./.git' -cf - .) | tar -xf - -C "$work"

status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}" \
  tools/run) >"$work/run.log" 2>&1 || status=$?
[ -x "$work/build/nukito" ] || fail "tools/run built no program: $(tail -20 "$work/run.log")"
[ "$status" -eq 1 ] || fail "tools/run without a display ended with status $status: $(tail -5 "$work/run.log")"
grep -q 'xvfb-run -a build/nukito' "$work/run.log" || fail "tools/run did not say how to run without a display"
# It offers xvfb-run as it stands on this machine: to be installed first
# where it is missing (it is in package xvfb), and needing xauth beside it.
advice_is_for() {
  local log=$1 missing=$2
  if [ -n "$missing" ]; then
    grep -qE "apt-get install --no-install-recommends $missing\$" "$log" ||
      fail "tools/run did not say to install $missing first: $(cat "$log")"
  elif grep -q 'apt-get' "$log"; then
    fail "tools/run says to install what is here: $(cat "$log")"
  fi
}
here_missing=$( (command -v xvfb-run >/dev/null || echo xvfb; command -v xauth >/dev/null || echo xauth) | xargs)
advice_is_for "$work/run.log" "$here_missing"
# Again where the same tools lack xvfb-run: a folder of links to every
# command on the path but that one stands for the path.
bin=$work/bin-without-xvfb-run
mkdir "$bin"
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  for tool in "$dir"/*; do
    name=${tool##*/}
    [ -x "$tool" ] && [ "$name" != xvfb-run ] && [ ! -e "$bin/$name" ] && ln -s "$tool" "$bin/$name"
  done
done
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$bin" tools/run) >"$work/run-bare.log" 2>&1 || true
advice_is_for "$work/run-bare.log" "$( (echo xvfb; command -v xauth >/dev/null || echo xauth) | xargs)"

grep -qx 'NUKITO_TESTS:BOOL=OFF' "$work/build/CMakeCache.txt" || fail "tools/run configured the tests"
grep -qx 'NUKITO_BENCH:BOOL=OFF' "$work/build/CMakeCache.txt" || fail "tools/run configured the benchmarks"
built=$(find "$work/build" -type f -perm -u+x -newer "$work/build/build.ninja" ! -name '*.sh' ! -path '*/CMakeFiles/*' \
  -printf '%P\n' | sort)
[ "$built" = nukito ] || fail "tools/run built more than the program: $(tr '\n' ' ' <<<"$built")"
echo "PASS: tools/run built only $built"
