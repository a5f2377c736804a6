"""What a program waiting at a prompt costs, with its window open: the CPU
time the process uses over 10 s of waiting at "ancora? s/n" after a pass,
as a share of one core (target: under 1 %), at the usual window scale and
with the window four times as large; then the same over 10 s of a walk
paused with the window's Space key, at 10 jumps a second. Usage: idle_cost.py BUILD_DIR. With
CHAOS_LAUNCHER=wine (see tests/e2e/program.py), BUILD_DIR is a Windows
build and its .exe files run under Wine."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import program  # noqa: E402
import xvfb  # noqa: E402

SECONDS = 10


def cpu_seconds(pid):
    """User plus system CPU time of process `pid`, all its threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_share(path, width, height):
    with xvfb.Xvfb(width, height) as server:
        p = program.Session(path, server)
        p.type(b"100\n100\n50000\n")
        p.wait_for(program.AGAIN)
        if p.window() is None:
            sys.exit(f"{path}: no window")
        time.sleep(1)  # the last frames of the walk
        before = cpu_seconds(p.process.pid)
        time.sleep(SECONDS)
        used = cpu_seconds(p.process.pid) - before
        p.finish(b"n\n")
    return used / SECONDS


def paused_share(path, width, height):
    """A first pass opens the window; 1 and Space pressed in it at the
    again question make the next walk start paused, at 10 jumps a second."""
    with xvfb.Xvfb(width, height) as server:
        p = program.Session(path, server)
        p.type(b"100\n100\n0\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        if window is None:
            sys.exit(f"{path}: no window")
        p.press_key(window, "1")
        p.press_key(window, "space")
        p.type(b"s\n100\n100\n50000\n")
        title = program.title(path) + ": 0 of 50 000 jumps, 10 jumps/s, paused"
        if not xvfb.wait_until(lambda: xvfb.title(p.disp, window) == title):
            sys.exit(f"{path}: not paused")
        time.sleep(1)  # the window's last frames
        before = cpu_seconds(p.process.pid)
        time.sleep(SECONDS)
        used = cpu_seconds(p.process.pid) - before
        p.press_key(window, "0")
        p.press_key(window, "space")
        p.wait_for(program.AGAIN)
        p.finish(b"n\n")
    return used / SECONDS


def main(build):
    for folder, name in (("points", "chaos_points"), ("lines", "chaos_lines")):
        for width, height in ((1024, 768), (3840, 2160)):
            path = os.path.join(build, folder, name + (".exe" if program.UNDER_WINE else ""))
            share = idle_share(path, width, height)
            print(
                f"{name} waiting {SECONDS} s, window on a {width}x{height} screen: "
                f"{100 * share:.2f} % of a core  (target < 1 %)"
            )
            share = paused_share(path, width, height)
            print(
                f"{name} paused {SECONDS} s mid-walk, window on a {width}x{height} screen: "
                f"{100 * share:.2f} % of a core  (target < 1 %)"
            )


if __name__ == "__main__":
    main(*sys.argv[1:2])
