#!/usr/bin/env bash
# The Debian package, made by CPack from the build:
#   build     make it into OUT_DIR
#   contents  its control fields, and its files unpacked into a scratch root
#   install   apt-get install it on this machine, run it as an ordinary
#             user, and remove it again (only with NUKITO_TEST_INSTALL_DEB=1)
set -euo pipefail
mode=${1:?usage: deb.sh build|contents|install BUILD_DIR OUT_DIR APP_ID VERSION}
build=${2:?}
out_dir=${3:?}
id=${4:?}
version=${5:?}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/checks.sh"

find_deb() {
  deb=$(ls "$out_dir"/nukito_*.deb 2>/dev/null | head -n1 || true)
  [ -n "$deb" ] || fail "no package in $out_dir: the deb_build test makes it"
}

case $mode in
build)
  need cpack dpkg-deb dpkg-shlibdeps
  rm -rf "$out_dir"
  mkdir -p "$out_dir"
  (cd "$build" && cpack -G DEB -B "$out_dir" >"$out_dir/cpack.log" 2>&1) || fail "cpack: $(cat "$out_dir/cpack.log")"
  find_deb
  echo "PASS: built $deb"
  ;;
contents)
  need dpkg-deb desktop-file-validate appstreamcli groff man file readelf
  find_deb
  arch=$(dpkg --print-architecture)
  [ "$(basename "$deb")" = "nukito_${version}_$arch.deb" ] || fail "the package is named $(basename "$deb")"
  [ "$(dpkg-deb -f "$deb" Package)" = nukito ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"

  # What the program needs at run time: Qt's widgets and its GUI library,
  # which carries the X11 platform plugin, from the linked libraries; a
  # Japanese font for its texts.
  depends=$(dpkg-deb -f "$deb" Depends)
  for dep in 'libqt6widgets6 (>= ' 'libqt6gui6 (>= ' 'libqt6core6 (>= ' 'libc6 (>= ' \
    'fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic | fonts-takao-gothic'; do
    grep -qF -- "$dep" <<<"$depends" || fail "Depends lacks '$dep': $depends"
  done
  plugin=$(dpkg -S '*/qt6/plugins/platforms/libqxcb.so' 2>/dev/null | cut -d: -f1 | head -n1 || true)
  if [ -n "$plugin" ]; then
    grep -qE "(^|, )$plugin( |,|$)" <<<"$depends" || fail "Depends lacks $plugin, which holds the X11 plugin"
  fi

  root=$(mktemp -d /tmp/nukito-debroot-XXXXXX)
  trap 'rm -rf "$root"' EXIT
  dpkg-deb -x "$deb" "$root"
  # Nothing outside /usr, nothing left from the build directory.
  stray=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/' || true)
  [ -z "$stray" ] || fail "files outside /usr: $stray"
  owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"' || true)
  [ -z "$owners" ] || fail "files not owned by root: $owners"
  check_tree "$root" /usr "$id" "$version"

  bin=$root/usr/bin/nukito
  file -b "$bin" | grep -q ', stripped' || fail "the program is not stripped: $(file -b "$bin")"
  ! readelf -d "$bin" | grep -qE 'RPATH|RUNPATH' || fail "the program keeps a library path: $(readelf -d "$bin" | grep -E 'RPATH|RUNPATH')"
  [ "$(stat -c %a "$bin")" = 755 ] || fail "the program's mode is $(stat -c %a "$bin")"

  # The dependencies resolve on this system (a simulation changes nothing).
  if command -v apt-get >/dev/null; then
    sim=$(cd "$out_dir" && apt-get install -s -o Debug::NoLocking=1 "./$(basename "$deb")" 2>&1) ||
      fail "apt-get cannot install it: $sim"
    grep -q '^Inst nukito ' <<<"$sim" || fail "apt-get would not install it: $sim"
  fi
  echo "PASS: $(basename "$deb"): Depends: $depends"
  ;;
install)
  if [ "${NUKITO_TEST_INSTALL_DEB:-}" != 1 ]; then
    echo "SKIP: installing the package changes this machine; set NUKITO_TEST_INSTALL_DEB=1 to do it"
    exit 77
  fi
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: installing a package needs root"; exit 77; }
  if dpkg-query -W -f='${Status}' nukito 2>/dev/null | grep -q 'ok installed'; then
    echo "SKIP: a nukito package is installed already; it is left alone"
    exit 77
  fi
  need apt-get
  find_deb
  export DEBIAN_FRONTEND=noninteractive
  apt=(apt-get -y -q -o DPkg::Lock::Timeout=120)
  trap '"${apt[@]}" remove --purge nukito >/dev/null 2>&1 || true' EXIT
  log=$(cd "$out_dir" && "${apt[@]}" install "./$(basename "$deb")" 2>&1) || fail "apt-get install: $log"
  [ "$(dpkg-query -W -f='${Version}' nukito)" = "$version" ] || fail "nukito $version is not installed"
  [ -x /usr/bin/nukito ] || fail "no /usr/bin/nukito"
  # The installed copy keeps its record in the user's configuration
  # directory, for an ordinary user and for root, who could write /usr/bin.
  "$here/drive_installed.sh" /usr/bin/nukito "/usr/share/applications/$id.desktop" '~/.config/nukito/Nukito.fnm' nobody
  "$here/drive_installed.sh" /usr/bin/nukito "/usr/share/applications/$id.desktop" '~/.config/nukito/Nukito.fnm'
  [ ! -e /usr/bin/Nukito.fnm ] || fail "the installed program wrote /usr/bin/Nukito.fnm"
  "${apt[@]}" remove --purge nukito >/dev/null || fail "apt-get remove failed"
  trap - EXIT
  [ ! -e /usr/bin/nukito ] || fail "/usr/bin/nukito is left after removal"
  echo "PASS: installed, started as nobody and as root from /usr/bin/nukito, changed file, restarted, removed"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
