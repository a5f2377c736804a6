#!/usr/bin/env python3
"""Runs a command against a fresh Xvfb server and exits with the command's status.

Usage: run_under_xvfb.py PROGRAM [ARGS...]. The program gets DISPLAY set to
the new server and no WAYLAND_DISPLAY; the server is stopped afterwards.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xvfb  # noqa: E402


def main(argv):
    if len(argv) < 2:
        sys.exit("usage: run_under_xvfb.py PROGRAM [ARGS...]")
    with xvfb.Xvfb() as server:
        return subprocess.call(argv[1:], env=server.env())


if __name__ == "__main__":
    sys.exit(main(sys.argv))
