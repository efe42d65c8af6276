#!/usr/bin/env bash
# tools/package in a copy of the source tree: it makes the .deb and prints
# its path, and its build compiles what the package holds and nothing else
# (no test, test-driver, benchmark or fuzz source: on a machine without the
# test packages those would not even compile).
#
#   tools_package.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: tools_package.sh SOURCE_DIR}
. "$(dirname "$0")/checks.sh"
need cmake ninja tar
"$src/tools/deps" package >/dev/null 2>&1 || { echo "SKIP: tools/deps package finds packages missing"; exit 77; }

work=$(mktemp -d /tmp/nukito-tools-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd "$src" && tar --exclude='./build*' --exclude='./.git' -cf - .) | tar -xf - -C "$work"

status=0
(cd "$work" && CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}" tools/package) \
  >"$work/package.out" 2>"$work/package.err" || status=$?
[ "$status" -eq 0 ] || fail "tools/package ended with status $status: $(tail -20 "$work/package.err")"
deb=$(tail -n1 "$work/package.out")
[ -f "$deb" ] && [[ "$deb" == "$work"/build-package/nukito_*.deb ]] || fail "tools/package printed '$deb', not its .deb"

compiled=$(ninja -C "$work/build-package" -t commands all | grep -oE -- '-c [^ ]+' | sed "s|-c $work/||" | sort -u)
[ -n "$compiled" ] || fail "found no compile command in build-package"
extra=$(grep -E '(^|/)(tests|testing|bench|fuzz)/' <<<"$compiled" || true)
[ -z "$extra" ] || fail "the package's build compiles $(tr '\n' ' ' <<<"$extra")"
grep -q '^app/' <<<"$compiled" || fail "the package's build compiles no app/ source: $compiled"
echo "PASS: tools/package made $(basename "$deb") from $(wc -l <<<"$compiled") sources"
