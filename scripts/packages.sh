# packages.sh: sourced by the other scripts. Every script reports its steps
# the same way, through these:
#   step LOG TEXT COMMAND...  prints "TEXT (log: LOG) ..." on standard error,
#                             runs COMMAND with all its output in LOG, and
#                             when it fails shows LOG and "TEXT failed" and
#                             returns 1
#   section TEXT              "== TEXT ==" on standard output, above the
#                             results that follow it there
#   usage                     "usage: SCRIPT $USAGE" and exit status 2, for
#                             a bad argument
# ensure_packages installs the Debian packages it is given that are not
# installed yet, as one step (log build/apt.log); python_with_xlib prints
# the Python 3 that has the Xlib module (python3-xlib); chaos_programs the
# programs' names, chaos_program_fact what a program's program.cmake says.

step() {
  local log=$1 text=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  echo "$text (log: $log) ..." >&2
  if ! "$@" >"$log" 2>&1 </dev/null; then
    cat "$log" >&2
    echo "$text failed (log: $log)" >&2
    return 1
  fi
}

section() {
  echo "== $* =="
}

usage() {
  echo "usage: $0 $USAGE" >&2
  exit 2
}

# The programs' names, as cmake/programs.cmake lists them, on one line;
# each is built in the folder of its name without "chaos_".
chaos_programs() {
  sed -n 's/^set(CHAOS_PROGRAMS \(.*\))$/\1/p' cmake/programs.cmake
}

# chaos_program_fact PROGRAM FACT: the value that the program.cmake in
# PROGRAM's folder gives FACT on one line, set(FACT value) or
# set(FACT "value"), without the quotes.
chaos_program_fact() {
  sed -n "s/^set($2 \"\{0,1\}\([^\"]*\)\"\{0,1\})\$/\1/p" "${1#chaos_}/program.cmake"
}

# The Python 3 first on PATH when it has the Xlib module, else Debian's
# (another python3 earlier on PATH may lack it); nothing and status 1 when
# neither has it. CMake asks this too (tests/CMakeLists.txt).
python_with_xlib() {
  local candidate
  for candidate in "$(command -v python3 || true)" /usr/bin/python3; do
    if [ -n "$candidate" ] && "$candidate" -c 'import Xlib' 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

# Runs apt-get (as root, through sudo when need be): a fresh machine has no
# package lists yet, so they are refreshed first.
apt_install() {
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$@"
}

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "Please install these packages, then run this again: ${missing[*]}" >&2
    exit 1
  fi
  step build/apt.log "installing ${missing[*]} (a minute or more on a new machine)" \
    apt_install "${missing[@]}" || exit 1
}

# What building the programs needs (the Wayland backend's libraries, found
# with pkg-config: the client library, libdecor for the window's frame and
# xkbcommon for its keys), and packaging them (dpkg-dev and file find the
# .deb's dependencies).
BUILD_PACKAGES=(g++ cmake make pkg-config libsdl2-dev libx11-dev libwayland-dev libdecor-0-dev libxkbcommon-dev
                libstb-dev dpkg-dev file)
# What the tests and benchmarks need besides: openbox and fluxbox are the
# window managers the focus is tried under, and mutter (GNOME), kwin-wayland
# (KDE) and weston the Wayland compositors, nested in Xvfb with their
# XWayland, in namespaces of their own (unshare, nsenter: util-linux; mutter
# and KWin under dbus-run-session); strace shows the save key's opens,
# clang-format and black check the C++ and Python files' format (prettier,
# the JavaScript files', comes from package-lock.json); desktop-file-utils and
# appstream validate the package's desktop entries and metadata.
TEST_PACKAGES=(clang-format black googletest libgtest-dev libbenchmark-dev python3 python3-xlib xvfb x11-apps openbox fluxbox strace
               mutter kwin-wayland weston xwayland dbus dbus-daemon util-linux
               clang libclang-rt-dev dpkg-dev lintian man-db desktop-file-utils appstream)
# What the Windows build and its tests need: the MinGW-w64 cross compiler
# (the posix variant, whose C++ library has std::thread), Wine to run the
# .exe files, NSIS for CPack to make the installer with, and xterm, the
# terminal the focus test starts them in under a window manager.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 nsis xterm)
# What the web build, the page and its browser test need: Emscripten, node
# with npm, and the three engines the test drives: Chromium, Firefox, and
# WebKit (WebKitGTK's WebDriver, whose library brings its MiniBrowser; it
# runs under Xvfb, one of the test packages).
WEB_PACKAGES=(emscripten chromium nodejs firefox-esr webkit2gtk-driver)

# Installs the web packages, and npm where node came without it.
ensure_web_tools() {
  ensure_packages "${WEB_PACKAGES[@]}"
  command -v npm >/dev/null 2>&1 || ensure_packages npm
}

# Installs the npm packages of package-lock.json into node_modules/, again
# only when the lock file changed since.
ensure_node_modules() {
  local stamp=node_modules/.installed-lock
  if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then return 0; fi
  step build/npm.log "installing the npm packages of package-lock.json" npm ci --no-audit --no-fund || exit 1
  cp package-lock.json "$stamp"
}
