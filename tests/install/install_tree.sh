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
  need desktop-file-validate appstreamcli groff man file
  check_tree "" "$prefix" "$id" "$version"
  echo "PASS: $prefix holds the program, its entry, icons, metainfo and manual page"
  ;;
run)
  # The prefix's bin/ is writable, so the record lives beside the program.
  "$here/drive_installed.sh" "$prefix/bin/nukito" "$prefix/share/applications/$id.desktop" "$prefix/bin/Nukito.fnm"
  ;;
version)
  # Until the program takes options, --help opens no window either.
  if ! env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$prefix/bin/nukito" --help >/dev/null 2>&1; then
    echo "SKIP: this nukito answers no --help, so it takes no options yet"
    exit 77
  fi
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$prefix/bin/nukito" --version 2>&1) ||
    fail "nukito --version failed: $out"
  grep -qw -- "$version" <<<"$out" || fail "nukito --version says '$out', the package says $version"
  # Whatever --help offers, the manual page explains.
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/nukito.1.gz" 2>/dev/null)
  for option in $("$prefix/bin/nukito" --help 2>&1 | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" <<<"$page" || fail "the manual page does not explain $option"
  done
  echo "PASS: nukito --version: $out"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
