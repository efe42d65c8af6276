#!/usr/bin/env bash
# The Debian package, made by CPack from the build:
#   build     make it into OUT_DIR
#   contents  its control fields, and its files unpacked into a scratch root
#   lint      Debian's own checks: lintian on the package, hardening-check
#             on its program
#   install   apt-get install it on this machine, run it as an ordinary
#             user, and remove it again (only with NUKITO_TEST_INSTALL_DEB=1)
# VERSION is the program's, DEB_VERSION the package's (with its revision).
set -euo pipefail
mode=${1:?usage: deb.sh build|contents|lint|install BUILD_DIR OUT_DIR APP_ID VERSION DEB_VERSION MAINTAINER}
build=${2:?}
out_dir=${3:?}
id=${4:?}
version=${5:?}
deb_version=${6:?}
maintainer=${7:?}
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
  need dpkg-deb desktop-file-validate appstreamcli groff man file readelf xdg-mime gio update-desktop-database
  find_deb
  arch=$(dpkg --print-architecture)
  [ "$(basename "$deb")" = "nukito_${deb_version}_$arch.deb" ] || fail "the package is named $(basename "$deb")"
  [ "$(dpkg-deb -f "$deb" Package)" = nukito ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$deb_version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"

  # What the program needs at run time: Qt's widgets and its GUI library,
  # which carries the X11 platform plugin, from the linked libraries; a
  # Japanese font for its texts.
  depends=$(dpkg-deb -f "$deb" Depends)
  for dep in 'libqt6widgets6 (>= ' 'libqt6gui6 (>= ' 'libqt6core6 (>= ' 'libc6 (>= ' \
    'fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic | fonts-takao-gothic'; do
    grep -qF -- "$dep" <<<"$depends" || fail "Depends lacks '$dep': $depends"
  done
  # What apt installs with it unless told not to: Qt's Wayland plugin, for a
  # Wayland desktop without Xwayland, and Qt's Japanese texts.
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for dep in qt6-wayland qt6-translations-l10n; do
    grep -qE "(^|, )$dep( |,|$)" <<<"$recommends" || fail "Recommends lacks $dep: $recommends"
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
  # --reinstall: a nukito already installed would otherwise plan nothing.
  if command -v apt-get >/dev/null; then
    sim=$(cd "$out_dir" && apt-get install -s --reinstall -o Debug::NoLocking=1 "./$(basename "$deb")" 2>&1) ||
      fail "apt-get cannot install it: $sim"
    grep -q '^Inst nukito ' <<<"$sim" || fail "apt-get would not install it: $sim"
  fi
  echo "PASS: $(basename "$deb"): Depends: $depends"
  ;;
lint)
  need dpkg-deb lintian hardening-check
  # Sanitizer, fuzzing and unoptimised builds go without Debian's hardening
  # (fortify needs the optimiser; the sanitizers bring checks of their own).
  if [ "${NUKITO_HARDENED:-}" != 1 ]; then
    echo "SKIP: this build is not hardened (a sanitizer, fuzzing or unoptimised build): the package's checks are for release builds"
    exit 77
  fi
  find_deb
  root=$(mktemp -d /tmp/nukito-debroot-XXXXXX)
  trap 'rm -rf "$root"' EXIT
  dpkg-deb -x "$deb" "$root"

  # Every error and warning fails, overridden ones aside; information and
  # pedantic notes do not.
  out=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) ||
    fail "lintian: $(grep -v 'running with root privileges' <<<"$out")"
  # The maintainer signs the changelog as the control file names them.
  zcat "$root/usr/share/doc/nukito/changelog.Debian.gz" | grep -qF -- " -- $maintainer  " ||
    fail "the changelog is not signed by $maintainer: $(zcat "$root/usr/share/doc/nukito/changelog.Debian.gz")"
  copyright=$root/usr/share/doc/nukito/copyright
  for expected in 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    'Copyright: 2026 The Nukito developers' 'License: Expat' 'Qt 6'; do
    grep -qF -- "$expected" "$copyright" || fail "the copyright file does not say '$expected'"
  done

  out=$(hardening-check "$root/usr/bin/nukito" 2>&1) || fail "hardening-check: $out"
  echo "PASS: lintian clean, hardening-check passes: $(tr '\n' ' ' <<<"$out")"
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
  [ "$(dpkg-query -W -f='${Version}' nukito)" = "$deb_version" ] || fail "nukito $deb_version is not installed"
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
