"""Runs one Windows end-to-end test in a Wine prefix twin of its own.

Usage: with_wine_slot.py PREFIX SLOTS COMMAND...

Takes the first of SLOTS slots that no other test holds, holding a lock on
PREFIX-slotN.lock for as long as COMMAND runs (the lock goes with the
process, however it ends), makes the twin PREFIX-slotN anew from the
prepared prefix with a wineserver of its own (wine_server.sh twin, with
CHAOS_WINE and CHAOS_WINESERVER), and runs COMMAND with WINEPREFIX naming
it: so a test finds neither the programs nor the registry another left
there. When every slot is taken it waits for one."""

import fcntl
import os
import subprocess
import sys
import time


def take_slot(prefix, slots):
    while True:
        for slot in range(1, slots + 1):
            fd = os.open(f"{prefix}-slot{slot}.lock", os.O_RDWR | os.O_CREAT, 0o644)
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                os.close(fd)
                continue
            os.set_inheritable(fd, True)
            return f"{prefix}-slot{slot}"
        time.sleep(0.2)


def main(argv):
    prefix, slots, command = argv[0], int(argv[1]), argv[2:]
    twin = take_slot(prefix, slots)
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine_server.sh")
    made = subprocess.run(
        [
            script,
            "twin",
            os.environ["CHAOS_WINE"],
            os.environ["CHAOS_WINESERVER"],
            twin[len(prefix) + 1 :],
        ],
        env={**os.environ, "WINEPREFIX": prefix},
    )
    if made.returncode != 0:
        sys.exit(f"could not make the Wine prefix twin {twin}")
    os.environ["WINEPREFIX"] = twin
    os.execvp(command[0], command)


if __name__ == "__main__":
    main(sys.argv[1:])
