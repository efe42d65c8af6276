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
  check_not_default_opener "$top/share" "$id"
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

# check_not_default_opener SHARE APP_ID: a single-purpose tool is offered
# for a file, never chosen to open it. On a desktop without a defaults list,
# neither xdg-mime nor gio answers the entry below SHARE as the opener of
# text: alone, beside an editor's entry in the same folder (as packages
# install them; its name sorts after ours, as org.… does after io.…), and
# in a folder searched before the editor's (~/.local, /usr/local).
check_not_default_opener() {
  local share=$1 id=$2
  local scratch
  scratch=$(mktemp -d /tmp/nukito-opener-XXXXXX)
  mkdir -p "$scratch/ours/applications" "$scratch/both/applications" "$scratch/editor/applications" \
    "$scratch/bin" "$scratch/home" "$scratch/config"
  cp "$share/applications/$id.desktop" "$scratch/ours/applications/"
  cp "$share/applications/$id.desktop" "$scratch/both/applications/"
  printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Editor' 'Exec=true %F' 'MimeType=text/plain;' \
    >"$scratch/editor/applications/org.example.Editor.desktop"
  cp "$scratch/editor/applications/org.example.Editor.desktop" "$scratch/both/applications/"
  # The entry's TryExec finds a program; the MIME database gives the kinds
  # of text (C source is text) where it is installed.
  ln -s /bin/true "$scratch/bin/nukito"
  local mime=
  if [ -d /usr/share/mime ]; then
    mkdir "$scratch/mime"
    ln -s /usr/share/mime "$scratch/mime/mime"
    mime=:$scratch/mime
  fi
  # As the packages' triggers do: the caches gio reads.
  local dir
  for dir in ours both editor; do
    update-desktop-database "$scratch/$dir/applications"
  done
  opener() {
    local tool=$1 type=$2 dirs=$3
    local run=(env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/share"
      XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config" XDG_DATA_DIRS="$dirs$mime")
    case $tool in
    xdg-mime) "${run[@]}" xdg-mime query default "$type" 2>/dev/null || true ;;
    gio) "${run[@]}" gio mime "$type" 2>/dev/null | sed -n 's/^Default application for .*: //p' || true ;;
    esac
  }
  local layout dirs tool type got
  for layout in alone same-folder searched-first; do
    case $layout in
    alone) dirs=$scratch/ours ;;
    same-folder) dirs=$scratch/both ;;
    searched-first) dirs=$scratch/ours:$scratch/editor ;;
    esac
    for tool in xdg-mime gio; do
      for type in text/plain text/x-csrc; do
        got=$(opener "$tool" "$type" "$dirs")
        [ "$got" != "$id.desktop" ] || { rm -rf "$scratch"; fail "$tool opens $type with $id ($layout)"; }
      done
      # The editor is found where it is: the question reached the entries.
      got=$(opener "$tool" text/plain "$dirs")
      if [ "$layout" != alone ] && [ "$got" != org.example.Editor.desktop ]; then
        rm -rf "$scratch"
        fail "$tool opens text/plain with '$got', not the editor ($layout)"
      fi
    done
  done
  rm -rf "$scratch"
}
