# Checks of an installed tree, shared by the install and package tests.
# Source it; each check calls fail with what is wrong.

. "$(dirname "${BASH_SOURCE[0]}")/../e2e/common.sh"

# check_tree ROOT PREFIX APP_ID VERSION: the files of an install below
# ROOT/PREFIX, each valid by the desktop's own tools.
check_tree() {
  local root=$1 prefix=$2 id=$3 version=$4
  local top=$root$prefix
  local desktop=$top/share/applications/$id.desktop
  local metainfo=$top/share/metainfo/$id.metainfo.xml
  local man=$top/share/man/man1/nukito.1.gz

  [ -x "$top/bin/nukito" ] || fail "no executable $prefix/bin/nukito"
  for f in "$desktop" "$metainfo" "$man"; do
    [ -f "$f" ] || fail "missing ${f#"$root"}"
  done

  local out
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  local key
  for key in Name Name\\[ja\\] Comment Comment\\[ja\\]; do
    grep -q "^$key=." "$desktop" || fail "the menu entry has no $key"
  done
  grep -qx 'Categories=Utility;' "$desktop" || fail "the menu entry is not in Utility"
  local exec_cmd icon
  exec_cmd=$(sed -n 's/^Exec=//p' "$desktop")
  # One file, so that "Open with" offers it for text files.
  [ "$exec_cmd" = 'nukito %f' ] || fail "Exec=$exec_cmd does not start the installed nukito on one file"
  grep -qx 'MimeType=text/plain;' "$desktop" || fail "the menu entry does not declare text/plain"
  icon=$(sed -n 's/^Icon=//p' "$desktop")

  # Every size the theme offers for the entry's icon is a PNG of that size.
  local size png
  for size in 16 32 48 64 128 256; do
    png=$top/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "no ${size}x${size} icon named $icon"
    file -b "$png" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
      fail "${png#"$root"} is $(file -b "$png")"
  done

  out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
  grep -q "<binary>nukito</binary>" "$metainfo" || fail "the metainfo does not provide the binary"

  # A font escape typed as its control byte (\f as a form feed) eats the
  # letters after it, and groff does not warn: the source holds no control
  # byte but the line ends.
  out=$(zcat "$man" | LC_ALL=C grep -n '[[:cntrl:]]' | cat -v) || true
  [ -z "$out" ] || fail "the manual page holds control bytes: $out"
  # groff reports what it cannot typeset; the page must render clean.
  out=$(zcat "$man" | groff -k -man -Tutf8 -ww -z 2>&1) || fail "groff: $out"
  [ -z "$out" ] || fail "groff warns: $out"
  out=$(MANWIDTH=80 man -l "$man" 2>&1) || fail "man -l: $out"
  local word
  for word in 'NUKITO(1)' --help --version Nukito.fnm XDG_CONFIG_HOME "Nukito $version"; do
    grep -qF -- "$word" <<<"$out" || fail "the manual page does not show $word"
  done
}
