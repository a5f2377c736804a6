"""Runs one Windows end-to-end test in a Wine prefix twin that no other test
uses meanwhile.

Usage: with_wine_slot.py PREFIX SLOTS COMMAND...

wine_start makes the twins PREFIX-slot1 .. PREFIX-slotSLOTS, each with a
wineserver of its own (wine_server.sh). This takes the first twin free,
holding a lock on PREFIX-slotN.lock for as long as COMMAND runs (the lock
goes with the process, however it ends), and runs COMMAND with WINEPREFIX
naming the twin. When every twin is taken it waits for one."""

import fcntl
import os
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
    os.environ["WINEPREFIX"] = take_slot(prefix, slots)
    os.execvp(command[0], command)


if __name__ == "__main__":
    main(sys.argv[1:])
