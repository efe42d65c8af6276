#!/usr/bin/env bash
# tools/deps prints for an ordinary user the same install command it runs as
# root: the same packages, the same --no-install-recommends. Run with stand-ins
# for dpkg-query (two packages missing), id (the user) and apt-get (records
# what it was asked), so nothing is installed.
#
#   tools_deps.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: tools_deps.sh SOURCE_DIR}
. "$(dirname "$0")/checks.sh"

work=$(mktemp -d /tmp/nukito-tools-deps-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
for p; do :; done
case " $FAKE_MISSING " in
*" $p "*) exit 1 ;;
esac
printf 'install ok installed'
STUB
cat >"$work/bin/id" <<'STUB'
#!/bin/sh
echo "$FAKE_UID"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$APT_LOG"
STUB
chmod +x "$work/bin"/*
export FAKE_MISSING="cmake fonts-ipafont-gothic" APT_LOG=$work/apt.log PATH="$work/bin:$PATH"

status=0
FAKE_UID=1000 "$src/tools/deps" run >/dev/null 2>"$work/user.err" || status=$?
[ "$status" -eq 1 ] || fail "as a user tools/deps ended with status $status: $(cat "$work/user.err")"
[ ! -e "$APT_LOG" ] || fail "as a user tools/deps ran $(cat "$APT_LOG")"
printed=$(sed -n 's/^  sudo //p' "$work/user.err")
[ -n "$printed" ] || fail "as a user tools/deps printed no command: $(cat "$work/user.err")"

FAKE_UID=0 "$src/tools/deps" run >/dev/null 2>&1 || fail "as root tools/deps failed"
ran=$(grep -- ' install ' "$APT_LOG" || true)
# Answering yes and quietly is for the unattended run alone.
ran_words=$(tr ' ' '\n' <<<"$ran" | grep -vxE -- '-y|-qq' | sort)
printed_words=$(tr ' ' '\n' <<<"$printed" | sort)
[ "$ran_words" = "$printed_words" ] || fail "tools/deps runs '$ran' but prints '$printed'"
grep -q -- '--no-install-recommends' <<<"$printed" || fail "the command installs what packages recommend: $printed"
for p in $FAKE_MISSING; do
  grep -qw -- "$p" <<<"$printed" || fail "the command lacks $p: $printed"
done
echo "PASS: tools/deps runs and prints: $printed"
