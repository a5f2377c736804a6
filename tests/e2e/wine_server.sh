#!/usr/bin/env bash
# The Wine prefixes and servers the Windows end-to-end tests run in.
# Usage: wine_server.sh start|stop WINE64 WINESERVER, with WINEPREFIX set.
#   start  creates the prefix if it is not there yet, keeps Wine from waiting
#          for a window manager that is not there, makes its twin
#          WINEPREFIX-nodisplay, and starts a wineserver for each that stays
#          up between the tests' programs
#   stop   stops both wineservers and every Wine process in the prefixes
#
# Programs with no display run in the twin. A wineserver has one desktop,
# whose process (explorer.exe) is started by the first program that opens a
# window and keeps the display that program had while any program uses it:
# a program with no display would leave the others a desktop on which no
# window can open.
set -euo pipefail
action=$1 wine=$2 wineserver=$3
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEPREFIX

# Wine's servers and services outlive the commands that start them, and keep
# the descriptors they were given; they get a log file, so that the test
# ends when this script does rather than when they do.
log=$WINEPREFIX.log
twin=$WINEPREFIX-nodisplay

case $action in
  start)
    mkdir -p "$WINEPREFIX"
    : >"$log"
    if ! {
      "$wineserver" -p
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        # No display: setting the prefix up opens no window.
        env -u DISPLAY "$wine" wineboot -i
      fi
      # Unmanaged windows: with no window manager, a managed window makes
      # Wine wait about two seconds for it on every DestroyWindow.
      if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
        env -u DISPLAY "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
      fi
      # Setting up leaves a desktop process behind that has no display, and
      # windows opened while it lives would fail; a fresh server, which
      # saves the registry first, starts with no desktop at all.
      "$wineserver" -k
      "$wineserver" -w
      "$wineserver" -p
      # Hard links for the installed files, which Wine only reads; copies of
      # the registry, which each server writes.
      WINEPREFIX=$twin "$wineserver" -k 2>/dev/null || true
      rm -rf "$twin"
      cp -al "$WINEPREFIX" "$twin"
      for reg in "$WINEPREFIX"/*.reg; do cp --remove-destination "$reg" "$twin/"; done
      WINEPREFIX=$twin "$wineserver" -p
    } </dev/null >>"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    ;;
  stop)
    # Nothing to stop after a failed start.
    "$wineserver" -k </dev/null >>"$log" 2>&1 || true
    WINEPREFIX=$twin "$wineserver" -k </dev/null >>"$log" 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop WINE64 WINESERVER" >&2
    exit 2
    ;;
esac
