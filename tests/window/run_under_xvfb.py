#!/usr/bin/env python3
"""Runs a command against a fresh Xvfb server and exits with the command's status.

Usage: run_under_xvfb.py PROGRAM [ARGS...]. The program gets DISPLAY set to
the new server and no WAYLAND_DISPLAY, and CHAOS_REFUSING_DISPLAY set
to a display that hands its first connection on to it and refuses the
second one only once a third one comes (xvfb.RefusingAfterTheFirst, with
`hold`); both are stopped afterwards.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xvfb  # noqa: E402


def main(argv):
    if len(argv) < 2:
        sys.exit("usage: run_under_xvfb.py PROGRAM [ARGS...]")
    with xvfb.Xvfb() as server, xvfb.RefusingAfterTheFirst(
        int(server.display[1:]), hold=True
    ) as gone:
        env = server.env()
        env["CHAOS_REFUSING_DISPLAY"] = gone.display
        return subprocess.call(argv[1:], env=env)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
