"""Peak resident memory of each program under Xvfb: one pass of 5000000
jumps, and 1000 passes with nmax 0 (target: under 40 MB either way).
Usage: memory.py BUILD_DIR PROGRAM... (scripts/bench names the programs of
cmake/programs.cmake)."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import program  # noqa: E402
import xvfb  # noqa: E402

RUNS = (
    ("one pass of 5000000 jumps", b"100\n100\n5000000\nn\n"),
    ("1000 passes with nmax 0", b"100\n100\n0\ns\n" * 999 + b"100\n100\n0\nn\n"),
)


def peak_mb(path, answers, env):
    p = subprocess.Popen(
        [path],
        stdin=subprocess.PIPE,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        env=env,
    )
    p.stdin.write(answers)
    p.stdin.close()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit(f"{path} ended with status {p.returncode}")
    return usage.ru_maxrss / 1024


def main(build, *names):
    with xvfb.Xvfb() as server:
        for name in names:
            for what, answers in RUNS:
                mb = peak_mb(program.built(build, name), answers, server.env())
                print(f"{name}, {what}: peak resident memory {mb:.1f} MB  (target < 40)")


if __name__ == "__main__":
    main(*sys.argv[1:])
