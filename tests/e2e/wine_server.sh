#!/usr/bin/env bash
# The Wine prefix and server the Windows end-to-end tests run in.
# Usage: wine_server.sh start|stop WINE64 WINESERVER, with WINEPREFIX set.
#   start  creates the prefix if it is not there yet, starts its wineserver
#          to stay up between the tests' programs, and keeps Wine from
#          waiting for a window manager that is not there
#   stop   stops that wineserver and every Wine process in the prefix
set -euo pipefail
action=$1 wine=$2 wineserver=$3
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEPREFIX

# Wine's servers and services outlive the commands that start them, and keep
# the descriptors they were given; they get a log file, so that the test
# ends when this script does rather than when they do.
log=$WINEPREFIX.log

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
      env -u DISPLAY "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
    } </dev/null >>"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    ;;
  stop)
    "$wineserver" -k </dev/null >>"$log" 2>&1 || true  # nothing to stop after a failed start
    ;;
  *)
    echo "usage: $0 start|stop WINE64 WINESERVER" >&2
    exit 2
    ;;
esac
