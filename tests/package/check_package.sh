#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds the Debian package from
# it, then checks that both hold both programs and that the package depends on
# the SDL2 runtime library. Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for program in chaos_points chaos_lines; do
  [ -x "$scratch/prefix/bin/$program" ] || { echo "cmake --install: no bin/$program"; exit 1; }
done

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb=$(ls "$scratch"/package/*.deb)
contents=$(dpkg-deb -c "$deb")
for program in chaos_points chaos_lines; do
  grep -q "\./usr/bin/$program\$" <<<"$contents" || { echo "$deb: no usr/bin/$program"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libsdl2-2\.0-0' <<<"$depends" || { echo "$deb: no SDL2 in Depends: $depends"; exit 1; }
echo "$(basename "$deb"): usr/bin/chaos_points, usr/bin/chaos_lines; Depends: $depends"
