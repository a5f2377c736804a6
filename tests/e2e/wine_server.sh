#!/usr/bin/env bash
# The Wine prefixes and servers the Windows end-to-end tests run in.
# Usage: wine_server.sh start|twin|stop WINE64 WINESERVER TWIN..., with
# WINEPREFIX naming the prepared prefix and CHAOS_WINE_RETRIES the file in
# which the tests note each program start they ran again (program.py).
#   start  creates the prefix if it is not there yet and keeps Wine from
#          waiting for a window manager that is not there; then makes a twin
#          WINEPREFIX-TWIN of it for each TWIN and starts a wineserver in
#          each twin that stays up between the tests' programs; empties the
#          notes of retried starts
#   twin   makes each TWIN anew from the prepared prefix, its wineserver
#          too, ending what ran in it before (with_wine_slot.py, as a test
#          begins)
#   stop   stops those wineservers and every Wine process in the twins;
#          tells how many starts the run retried, and fails when more than
#          two: a rare stumble of Wine's is run again, a frequent one is a
#          fault to see
#
# A wineserver has one desktop, whose process (explorer.exe) is started by
# the first program that opens a window and keeps that program's display
# while any program uses it. Tests that run at the same time on Xvfb servers
# of their own, and programs started with no display at all, each need a
# desktop of their own, so each gets a twin: one made anew for each test as
# it begins (in a slot no running test holds, with_wine_slot.py), and one
# for every program with no display.
set -euo pipefail
action=$1 wine=$2 wineserver=$3
shift 3
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
: "${CHAOS_WINE_RETRIES:?CHAOS_WINE_RETRIES must name the file of retried starts}"
base=$WINEPREFIX
most_retries=2

# Wine's servers and services outlive the commands that start them, and keep
# the descriptors they were given; they get a log file, so that the test
# ends when this script does rather than when they do.
log=$base.log

set_up_base() {
  export WINEPREFIX=$base
  mkdir -p "$base"
  "$wineserver" -p
  if [ ! -f "$base/system.reg" ]; then
    # No display: setting the prefix up opens no window.
    env -u DISPLAY "$wine" wineboot -i
  fi
  # Unmanaged windows: with no window manager, a managed window makes Wine
  # wait about two seconds for it on every DestroyWindow.
  if ! grep -q '^"Managed"="N"' "$base/user.reg" 2>/dev/null; then
    env -u DISPLAY "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
  fi
  # Stopping the server saves the registry and ends the desktop that
  # setting up left behind, which has no display.
  "$wineserver" -k
  "$wineserver" -w
}

start_twin() {  # start_twin DIR
  local twin=$1 reg
  WINEPREFIX=$twin "$wineserver" -k 2>/dev/null || true
  rm -rf "$twin"
  # Hard links for the installed files, which Wine only reads; copies of the
  # registry, which each server writes.
  cp -al "$base" "$twin"
  for reg in "$base"/*.reg; do cp --remove-destination "$reg" "$twin/"; done
  WINEPREFIX=$twin "$wineserver" -p
}

stop_all() {  # all at once: each server takes a moment to end its processes
  local twin
  for twin in "$base"-*/; do
    if [ -d "$twin" ]; then WINEPREFIX=${twin%/} "$wineserver" -k & fi
  done
  wait || true
}

case $action in
  start)
    : >"$log"
    : >"$CHAOS_WINE_RETRIES"
    if ! {
      stop_all
      set_up_base
      for name in "$@"; do start_twin "$base-$name"; done
    } </dev/null >>"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    ;;
  twin)
    for name in "$@"; do start_twin "$base-$name"; done </dev/null >>"$log" 2>&1 || {
      cat "$log"
      exit 1
    }
    ;;
  stop)
    stop_all </dev/null >>"$log" 2>&1
    retried=$(wc -l 2>/dev/null <"$CHAOS_WINE_RETRIES" || echo 0)
    echo "program starts that Wine ended before they began, each run again: $retried"
    cat "$CHAOS_WINE_RETRIES" 2>/dev/null || true
    if [ "$retried" -gt $most_retries ]; then
      echo "more than $most_retries in one run"
      exit 1
    fi
    ;;
  *)
    echo "usage: $0 start|twin|stop WINE64 WINESERVER TWIN..." >&2
    exit 2
    ;;
esac
