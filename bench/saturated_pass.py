"""Times whole passes of 2147483647 jumps of each program of
cmake/programs.cmake on the window-less backend, each a fresh process as a
user runs it: on one thread (CHAOS_THREADS=1) pinned to one core, and on
every core the process may use; the passes of the two builds given take turns, each figure the best of
RUNS, so that their ratio holds under the machine's load. With one build,
the same passes against a pass of one jump (the program's start and end).
Usage: saturated_pass.py BUILD_DIR [BEFORE_BUILD_DIR] [RUNS] [CORE]."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import programs  # noqa: E402
import timing  # noqa: E402

LONG = b"100\n100\n2147483647\nn\n"
SHORT = b"100\n100\n1\nn\n"


def timed(program, answers, threads, core):
    env = dict(os.environ)
    command = [program]
    if threads == 1:
        env["CHAOS_THREADS"] = "1"
        command = ["taskset", "-c", str(core), program]
    seconds, status = timing.run_seconds(command, answers, env)
    if status != 0:
        sys.exit(f"{program} ended with status {status}")
    return seconds


def main(build, before=None, runs="5", core=None):
    core = int(core) if core is not None else max(os.sched_getaffinity(0))
    cores = len(os.sched_getaffinity(0))
    for name in programs.names():
        program = os.path.join(build, "bench", name + "_headless")
        other = os.path.join(before, "bench", name + "_headless") if before else None
        for threads in (1, cores):
            where = f"1 thread on core {core}" if threads == 1 else f"{cores} threads"
            best, base = float("inf"), float("inf")
            for _ in range(int(runs)):
                best = min(best, timed(program, LONG, threads, core))
                if other:
                    base = min(base, timed(other, LONG, threads, core))
                else:
                    base = min(base, timed(program, SHORT, threads, core))
            against = "before" if other else "a pass of 1 jump"
            print(
                f"{name}, {where}: pass of 2147483647 jumps {best:.3f} s, {against} "
                f"{base:.3f} s: ratio {best / base:.3f}  (best of {runs})"
            )


if __name__ == "__main__":
    main(*sys.argv[1:5])
