"""Times a whole pass of each program with nmax 2147483647, end to end, with
the SDL window presenting under Xvfb and on the window-less backend, in
alternation, and prints the ratio of the best times (target: at most 1.15).
Also times a pass of one jump each way: what the programs cost beyond the
walk (starting, opening and closing the window), which the long pass holds
too. Then the same pass with the window, split over every core, against one
thread (CHAOS_THREADS=1) pinned to the fastest core, found by a shorter
walk on each core (target: at most 0.75). Usage: window_pass.py BUILD_DIR
RUNS PROGRAM... (scripts/bench names the programs of cmake/programs.cmake)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import program  # noqa: E402
import timing  # noqa: E402
import xvfb  # noqa: E402

LONG = b"100\n100\n2147483647\nn\n"
SHORT = b"100\n100\n1\nn\n"
PROBE = b"100\n100\n268435456\nn\n"


def timed(path, env, answers=LONG, cores=None):
    command = [path] if cores is None else ["taskset", "-c", cores, path]
    seconds, status = timing.run_seconds(command, answers, env)
    if status != 0:
        sys.exit(f"{path} ended with status {status}")
    return seconds


def main(build, runs, *names):
    with xvfb.Xvfb() as server:
        for name in names:
            window = program.built(build, name)
            headless = os.path.join(build, "bench", name + "_headless")
            best = {"window": float("inf"), "headless": float("inf")}
            short = {"window": float("inf"), "headless": float("inf")}
            for _ in range(int(runs)):
                best["headless"] = min(best["headless"], timed(headless, os.environ))
                best["window"] = min(best["window"], timed(window, server.env()))
                short["headless"] = min(short["headless"], timed(headless, os.environ, SHORT))
                short["window"] = min(short["window"], timed(window, server.env(), SHORT))
            print(
                f"{name}: pass of 2147483647 jumps, best of {runs}: window-less "
                f"{best['headless']:.3f} s, SDL window under Xvfb {best['window']:.3f} s; "
                f"window / window-less = {best['window'] / best['headless']:.3f}  "
                f"(target <= 1.15); a pass of one jump: window-less "
                f"{short['headless']:.3f} s, with the window {short['window']:.3f} s; "
                f"the pass with the window / its one-jump pass (the start-up floor: first "
                f"prompt, window, exit) = {best['window'] / short['window']:.2f}"
            )
            one = dict(os.environ, CHAOS_THREADS="1")
            cores = sorted(os.sched_getaffinity(0))
            speed = {c: min(timed(headless, one, PROBE, str(c)) for _ in range(2)) for c in cores}
            fastest = min(speed, key=speed.get)
            single, split = float("inf"), float("inf")
            for _ in range(int(runs)):
                single = min(single, timed(window, server.env(one), cores=str(fastest)))
                split = min(split, timed(window, server.env()))
            print(
                f"{name}: pass of 2147483647 jumps with the window, best of {runs}: split over "
                f"{len(cores)} cores {split:.2f} s, one thread on the fastest core ({fastest}) "
                f"{single:.2f} s; split / one = {split / single:.3f}  (target <= 0.75)"
            )


if __name__ == "__main__":
    main(*sys.argv[1:])
