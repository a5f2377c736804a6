#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds the Debian package from
# it, then checks that both hold both programs and their manual pages (which
# man reads), that the package depends on the SDL2 runtime library, and that
# lintian finds no error in it. Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for program in chaos_points chaos_lines; do
  [ -x "$scratch/prefix/bin/$program" ] || { echo "cmake --install: no bin/$program"; exit 1; }
  page=$(MANPATH="$scratch/prefix/share/man" MANWIDTH=80 man 6 "$program" 2>&1) ||
    { echo "man 6 $program: $page"; exit 1; }
  for text in "inserire nmax" "ancora? s/n" "EXIT STATUS" "106" "Ctrl+S"; do
    grep -qF "$text" <<<"$page" || { echo "man 6 $program: no \"$text\""; exit 1; }
  done
done

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb=$(ls "$scratch"/package/*.deb)
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/chaos_points usr/bin/chaos_lines usr/share/man/man6/chaos_points.6.gz \
            usr/share/man/man6/chaos_lines.6.gz usr/share/doc/chaos-game/copyright \
            usr/share/doc/chaos-game/changelog.gz; do
  grep -q "\./$file\$" <<<"$contents" || { echo "$deb: no $file"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libsdl2-2\.0-0' <<<"$depends" || { echo "$deb: no SDL2 in Depends: $depends"; exit 1; }
# Lintian's errors are what Debian will not take; warnings are advice.
lint=$(lintian --allow-root "$deb" 2>&1 || true)
if grep -q '^E:' <<<"$lint"; then
  echo "lintian: $lint"
  exit 1
fi
echo "$(basename "$deb"): usr/bin/chaos_points, usr/bin/chaos_lines; Depends: $depends"
