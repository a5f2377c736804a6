#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds the Debian package from
# it, then checks that both hold both programs and their manual pages (which
# man reads), their desktop entries, hicolor icons (what scripts/icons.py
# draws) and AppStream metadata; installs the package with dpkg into a root
# of its own and validates the entries and the metadata there
# (desktop-file-validate: no error or warning; appstreamcli --strict, without
# the network: no issue); checks that the package depends on the SDL2
# runtime library, and that lintian finds no error in it.
# Usage: check_package.sh BUILD_DIR PROGRAM... (the programs' list, CHAOS_PROGRAMS)
set -euo pipefail
build=$1
shift
programs=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
icon_sizes=(16 22 24 32 48 64 128 256)

# The width and height of a PNG file, from its header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" \
                                             $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

# Checks the desktop side of an installed tree: share/ is DATA.
check_desktop() {
  local data=$1 program entry icon size notes
  for program in "${programs[@]}"; do
    entry=$data/applications/$program.desktop
    [ -f "$entry" ] || { echo "$2: no applications/$program.desktop"; exit 1; }
    # Hints are advice: Education and Graphics are both main categories, on purpose.
    notes=$(desktop-file-validate "$entry" 2>&1 || true)
    if grep -qE ': (error|warning): ' <<<"$notes"; then
      echo "desktop-file-validate $entry: $notes"
      exit 1
    fi
    for line in "Terminal=true" "Exec=$program" "Icon=$program" "StartupWMClass=$program"; do
      grep -qxF "$line" "$entry" || { echo "$entry: no $line"; exit 1; }
    done
    # The comment says how this program draws (its program.cmake's SHORT).
    grep -qE '^Comment=The Sierpinski triangle by the chaos game, [a-z]' "$entry" ||
      { echo "$entry: no Comment saying how it draws: $(grep '^Comment=' "$entry")"; exit 1; }
    grep -qE '^Categories=(.*;)?Education;' "$entry" && grep -qE '^Categories=(.*;)?Graphics;' "$entry" ||
      { echo "$entry: not under Education and Graphics"; exit 1; }
    for size in "${icon_sizes[@]}"; do
      icon=$data/icons/hicolor/${size}x$size/apps/$program.png
      [ -f "$icon" ] || { echo "$2: no icons/hicolor/${size}x$size/apps/$program.png"; exit 1; }
      [ "$(png_size "$icon")" = "${size}x$size" ] || { echo "$icon is $(png_size "$icon")"; exit 1; }
    done
    [ -f "$data/icons/hicolor/scalable/apps/$program.svg" ] ||
      { echo "$2: no icons/hicolor/scalable/apps/$program.svg"; exit 1; }
    ls "$data"/metainfo/*."$program".metainfo.xml >/dev/null 2>&1 ||
      { echo "$2: no metainfo/*.$program.metainfo.xml"; exit 1; }
  done
  notes=$(appstreamcli validate --no-net --strict "$data"/metainfo/*.metainfo.xml 2>&1) ||
    { echo "appstreamcli validate: $notes"; exit 1; }
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for program in "${programs[@]}"; do
  [ -x "$scratch/prefix/bin/$program" ] || { echo "cmake --install: no bin/$program"; exit 1; }
  page=$(MANPATH="$scratch/prefix/share/man" MANWIDTH=80 man 6 "$program" 2>&1) ||
    { echo "man 6 $program: $page"; exit 1; }
  for text in "inserire nmax" "ancora? s/n" "EXIT STATUS" "106" "Ctrl+S"; do
    grep -qF "$text" <<<"$page" || { echo "man 6 $program: no \"$text\""; exit 1; }
  done
done

check_desktop "$scratch/prefix/share" "cmake --install"
# The icons installed are the checked-in ones; those are what the script draws.
python3 "$(dirname "$0")/../../scripts/icons.py" --check

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb=$(ls "$scratch"/package/*.deb)
contents=$(dpkg-deb -c "$deb")
files=()
for program in "${programs[@]}"; do
  files+=("usr/bin/$program" "usr/share/man/man6/$program.6.gz")
done
for file in "${files[@]}" usr/share/doc/chaos-game/copyright usr/share/doc/chaos-game/changelog.gz; do
  grep -q "\./$file\$" <<<"$contents" || { echo "$deb: no $file"; exit 1; }
done

# Installed by dpkg, as apt would, but into a root of its own with an empty
# package database: its dependencies are this system's (checked below), and
# it has no maintainer scripts to run.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
installed=$(dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless \
              --log=/dev/null -i "$deb" 2>&1) || { echo "dpkg -i $deb: $installed"; exit 1; }
dpkg --root="$root" -s chaos-game | grep -qx 'Status: install ok installed' ||
  { echo "dpkg -i $deb: chaos-game is not installed: $installed"; exit 1; }
check_desktop "$root/usr/share" "$(basename "$deb")"
# The whole tree: every metadata file's desktop entry is there.
tree=$(appstreamcli validate-tree --no-net --strict "$root" 2>&1) ||
  { echo "appstreamcli validate-tree: $tree"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libsdl2-2\.0-0' <<<"$depends" || { echo "$deb: no SDL2 in Depends: $depends"; exit 1; }
# Lintian's errors are what Debian will not take; warnings are advice.
lint=$(lintian --allow-root "$deb" 2>&1 || true)
if grep -q '^E:' <<<"$lint"; then
  echo "lintian: $lint"
  exit 1
fi
echo "$(basename "$deb"): $(printf 'usr/bin/%s, ' "${programs[@]}")their desktop entries, icons" \
  "and metadata; Depends: $depends"
