"""Where the split walk pays, as a user meets it: each row one walk of NMAX
jumps in a fresh process (bench/first_split.cpp: the graphics opened, the
frame drawn, the walk timed with the clock), on one thread (CHAOS_THREADS=1)
against the default thread count, both started on every core the script
may use and their calling thread pinned to the fastest core before the
walk, once the default's walk threads exist: a side started on that core
alone would start its process there too, warming that core's caches for
the walk, and walks that do not split came out up to 14 % apart for
nothing but that. The sides take turns, each the best of RUNS processes.
Prints the table docs/performance.md quotes; the target is a ratio of at
most 1.00 on every row (the default never slower than one thread). Usage:
split_growth.py BUILD_DIR [RUNS]."""

import os
import subprocess
import sys

ROWS = [
    1000,
    10000,
    100000,
    1000000,
    1 << 21,
    (1 << 21) + 2,
    3000000,
    1 << 22,
    6000000,
    10000000,
    1 << 24,
    1 << 25,
    100000000,
    1000000000,
    2147483647,
]


def walk_seconds(program, nmax, cores, threads=None, main_core=None):
    env = dict(os.environ)
    env.pop("CHAOS_THREADS", None)
    if threads is not None:
        env["CHAOS_THREADS"] = str(threads)
    r = subprocess.run(
        ["taskset", "-c", cores, program, str(nmax), "prepared"]
        + ([] if main_core is None else [main_core]),
        capture_output=True,
        text=True,
        env=env,
        timeout=600,
        check=True,
    )
    return float(r.stdout)


def main(build, runs=5):
    runs = int(runs)
    cores = sorted(os.sched_getaffinity(0))
    every = ",".join(map(str, cores))
    for name in ("points", "lines"):
        program = os.path.join(build, "bench", "first_split_" + name)
        # The fastest core, by a walk long enough to time well on each.
        speed = {c: min(walk_seconds(program, 1 << 26, str(c), 1) for _ in range(2)) for c in cores}
        fastest = str(min(speed, key=speed.get))
        print(
            f"\nchaos_{name}: one walk in a fresh process, best of {runs}; one thread against the "
            f"default, both on cores {every} with the calling thread on {fastest}"
        )
        print(f"{'nmax':>12} {'one thread':>12} {'default':>12} {'default / one':>14}")
        worst = 0.0
        for nmax in ROWS:
            one, default = float("inf"), float("inf")
            for _ in range(runs if nmax < 100000000 else min(runs, 3)):
                one = min(one, walk_seconds(program, nmax, every, 1, main_core=fastest))
                default = min(default, walk_seconds(program, nmax, every, main_core=fastest))
            worst = max(worst, default / one)
            print(
                f"{nmax:>12} {one * 1e3:>9.3f} ms {default * 1e3:>9.3f} ms {default / one:>14.2f}"
            )
        print(f"chaos_{name}: the highest default / one = {worst:.2f}  (target <= 1.00)")


if __name__ == "__main__":
    main(*sys.argv[1:3])
