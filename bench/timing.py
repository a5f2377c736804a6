"""A program's run timed from its start to its exit, as a user's shell times
it, with a deadline that kills it.

subprocess.run with a timeout waits for the exit in sleeps that double from
half a millisecond, which rounds every time up to about 8, 16, 32 or 64 ms;
here the wait for the exit is one blocking wait, and the deadline a timer
beside it."""

import subprocess
import threading
import time


def run_seconds(command, answers, env, deadline=600):
    """Runs `command` with `answers` on its standard input and its output
    thrown away; returns (seconds, exit status)."""
    start = time.monotonic()
    process = subprocess.Popen(
        command,
        stdin=subprocess.PIPE,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        env=env,
    )
    timer = threading.Timer(deadline, process.kill)
    timer.start()
    try:
        process.communicate(answers)
    finally:
        timer.cancel()
    return time.monotonic() - start, process.returncode
