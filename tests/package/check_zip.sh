#!/usr/bin/env bash
# Builds the Windows ZIP of a cross build and checks that it holds both
# programs and the README, and that each program imports only DLLs that
# every Windows has. Usage: check_zip.sh BUILD_DIR OBJDUMP
set -euo pipefail
build=$1 objdump=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
zip=$(ls "$scratch"/package/*.zip)
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
top=$(ls "$scratch/unpacked")
for file in chaos_points.exe chaos_lines.exe README.md docs/chaos_points.png; do
  [ -f "$scratch/unpacked/$top/$file" ] || { echo "$(basename "$zip"): no $top/$file"; exit 1; }
done

# The DLLs of Windows itself; a static build needs nothing else.
system_dlls='^(kernel32|user32|gdi32|msvcrt|winmm|advapi32|ntdll)\.dll$'
for program in chaos_points chaos_lines; do
  dlls=$("$objdump" -p "$scratch/unpacked/$top/$program.exe" | sed -n 's/^\s*DLL Name: //p')
  [ -n "$dlls" ] || { echo "$program.exe: no import table found"; exit 1; }
  while read -r dll; do
    grep -qiE "$system_dlls" <<<"$dll" || { echo "$program.exe needs $dll"; exit 1; }
  done <<<"$dlls"
  echo "$top/$program.exe imports: $(tr '\n' ' ' <<<"$dlls")"
done
