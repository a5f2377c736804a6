#!/usr/bin/env bash
# Builds the Windows packages of a cross build, the ZIP and the installer,
# and checks them: the ZIP holds the two programs and a README.txt with CR LF
# line ends, and nothing else; each program is stripped, imports only DLLs
# that every Windows has, and carries its icon, version information and
# manifest (read back from the file); the icons are what scripts/icons.py
# draws; the installer is a 64-bit program.
# Usage: check_zip.sh BUILD_DIR OBJDUMP PROGRAM... (the programs' list, CHAOS_PROGRAMS)
set -euo pipefail
build=$1 objdump=$2
shift 2
programs=("$@")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
zip=$(ls "$scratch"/package/*.zip)
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
top=$(ls "$scratch/unpacked")
contents=$(cd "$scratch/unpacked" && find . -mindepth 1 | sort | tr '\n' ' ')
expected=$({
  echo "./$top"
  echo "./$top/README.txt"
  for program in "${programs[@]}"; do echo "./$top/$program.exe"; done
} | sort | tr '\n' ' ')
[ "$contents" = "$expected" ] || { echo "$(basename "$zip") holds: $contents"; exit 1; }

readme="$scratch/unpacked/$top/README.txt"
# Every line ends in CR LF, the last one too.
if tr -d '\r' <"$readme" | cmp -s - "$readme" || grep -q $'[^\r]$' "$readme" ||
   [ "$(tail -c 2 "$readme" | od -An -c | tr -d ' ')" != '\r\n' ]; then
  echo "$top/README.txt: not every line ends in CR LF"
  exit 1
fi
# Its examples start the first program.
first=".\\${programs[0]}.exe"
for text in "inserire nmax" "ancora? s/n" "Ctrl+Z" "premere Invio per chiudere" "106" "Ctrl+S" "/S" \
  "$first" "Get-Content answers.txt | $first" "not chosen a licence"; do
  grep -qF "$text" "$readme" || { echo "$top/README.txt: no \"$text\""; exit 1; }
done
if grep -qiE 'scripts/|cmake|apt-get|linux' "$readme"; then
  echo "$top/README.txt speaks of building or of Linux: $(grep -iE 'scripts/|cmake|apt-get|linux' "$readme")"
  exit 1
fi

# The DLLs of Windows itself; a static build needs nothing else.
system_dlls='^(kernel32|user32|gdi32|msvcrt|winmm|advapi32|ntdll)\.dll$'
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for program in "${programs[@]}"; do
  exe="$scratch/unpacked/$top/$program.exe"
  dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  [ -n "$dlls" ] || { echo "$program.exe: no import table found"; exit 1; }
  while read -r dll; do
    grep -qiE "$system_dlls" <<<"$dll" || { echo "$program.exe needs $dll"; exit 1; }
  done <<<"$dlls"
  if "$objdump" -h "$exe" | grep -q '\.debug_'; then
    echo "$program.exe is not stripped: $("$objdump" -h "$exe" | grep -o '\.debug_[a-z_]*' | tr '\n' ' ')"
    exit 1
  fi
  # docs/windows.md gives the programs' size as under 384 KB.
  if [ "$(stat -c %s "$exe")" -ge 393216 ]; then
    echo "$program.exe: $(stat -c %s "$exe") bytes, no longer under the 384 KB docs/windows.md gives"
    exit 1
  fi
  python3 "$source_dir/tests/package/pe_resources.py" "$exe" "$version"
  echo "$top/$program.exe: $(stat -c %s "$exe") bytes, stripped, imports: $(tr '\n' ' ' <<<"$dlls")"
done
python3 "$source_dir/scripts/icons.py" --check "$source_dir/windows"

installer=$(ls "$scratch"/package/chaos-game-*-win64.exe)
"$objdump" -f "$installer" | grep -q 'file format pei-x86-64' ||
  { echo "$(basename "$installer") is not a 64-bit program: $("$objdump" -f "$installer")"; exit 1; }
echo "$(basename "$installer"): $(stat -c %s "$installer") bytes, 64-bit"
