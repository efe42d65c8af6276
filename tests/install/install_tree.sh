#!/usr/bin/env bash
# cmake --install of the build into a scratch prefix, then one of:
#   files    every installed file present and valid
#   run      the installed program started through its menu entry
#   version  `nukito --version` agrees with the package version
set -euo pipefail
mode=${1:?usage: install_tree.sh files|run|version BUILD_DIR APP_ID VERSION}
build=${2:?}
id=${3:?}
version=${4:?}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/checks.sh"

prefix=$(mktemp -d /tmp/nukito-prefix-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
chmod 755 "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

case $mode in
files)
  need desktop-file-validate appstreamcli groff man file xdg-mime gio update-desktop-database
  check_tree "" "$prefix" "$id" "$version"
  echo "PASS: $prefix holds the program, its entry, icons, metainfo and manual page"
  ;;
run)
  # An installed copy keeps its record in the user's folder, also where its
  # prefix is writable (as root every folder is) and for root itself; the
  # prefix gets nothing written into it.
  before=$(cd "$prefix" && find . | sort)
  "$here/drive_installed.sh" "$prefix/bin/nukito" "$prefix/share/applications/$id.desktop" '~/.config/nukito/Nukito.fnm'
  if [ "$(id -u)" -eq 0 ]; then
    chmod -R a+rX "$prefix"
    "$here/drive_installed.sh" "$prefix/bin/nukito" "$prefix/share/applications/$id.desktop" '~/.config/nukito/Nukito.fnm' nobody
  fi
  after=$(cd "$prefix" && find . | sort)
  [ "$before" = "$after" ] || fail "the program wrote into its prefix: $(diff <(echo "$before") <(echo "$after") | grep '^>')"
  echo "PASS: the record of the installed copy lives in the user's folder, not in $prefix"
  ;;
version)
  # A program that knows the option carries its name.
  if ! grep -a -q -e '--version' "$prefix/bin/nukito"; then
    echo "SKIP: this nukito takes no --version option yet"
    exit 77
  fi
  # Both options answer without a display.
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$prefix/bin/nukito" --help 2>&1) ||
    fail "nukito --help failed: $help"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$prefix/bin/nukito" --version 2>&1) ||
    fail "nukito --version failed: $out"
  grep -qwF -- "$version" <<<"$out" || fail "nukito --version says '$out', the package says $version"
  # Whatever --help offers, the manual page explains.
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/nukito.1.gz" 2>/dev/null)
  for option in $(grep -o -e '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "$option" <<<"$page" || fail "the manual page does not explain $option"
  done
  echo "PASS: nukito --version: $out"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
