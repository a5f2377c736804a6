# packages.sh: sourced by the other scripts. ensure_packages installs the
# Debian packages it is given that are not installed yet, saying so in one
# line; apt's own output goes to build/apt.log and is shown only when the
# installation fails.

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
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  mkdir -p build
  local log=build/apt.log
  echo "installing: ${missing[*]} (a minute or more on a new machine) ..." >&2
  # A fresh machine has no package lists yet; refresh them before installing.
  if ! { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive \
           $sudo apt-get install -y -q "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "installing the packages failed (log: $log)" >&2
    exit 1
  fi
}

# What building the programs needs.
BUILD_PACKAGES=(g++ cmake make pkg-config libsdl2-dev libx11-dev libwayland-dev libstb-dev)
# What the tests and benchmarks need besides: openbox and fluxbox are the
# window managers the focus is tried under, and mutter (GNOME), kwin-wayland
# (KDE) and weston the Wayland compositors, nested in Xvfb with their
# XWayland, in namespaces of their own (unshare, nsenter: util-linux; mutter
# and KWin under dbus-run-session); strace shows the save key's opens,
# clang-format checks the C++ files' format.
TEST_PACKAGES=(clang-format googletest libgtest-dev libbenchmark-dev python3 python3-xlib xvfb x11-apps openbox fluxbox strace
               mutter kwin-wayland weston xwayland dbus dbus-daemon util-linux
               clang libclang-rt-dev dpkg-dev lintian man-db)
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
  mkdir -p build
  echo "installing the npm packages of package-lock.json ..." >&2
  if ! npm ci --no-audit --no-fund >build/npm.log 2>&1; then
    cat build/npm.log >&2
    echo "npm ci failed (log: build/npm.log)" >&2
    exit 1
  fi
  cp package-lock.json "$stamp"
}
