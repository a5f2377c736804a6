"""What a program waiting at "ancora? s/n" with its window open costs on
each window system path a Linux desktop offers it: SDL on X11 on a plain
Xvfb, SDL on X11 through weston's XWayland, and the program's own Wayland
backend on weston (no X display; SDL_VIDEODRIVER=wayland asks for it too),
weston nested in an Xvfb as the desktop tests run it. For each: the CPU
time over 10 s as a share of one core (target under 1 %), the wake-ups of
all the program's threads over those 10 s (context switches), its threads,
its resident memory, and whether it loaded OpenGL (libGL or libEGL
mapped). Usage: wayland_idle.py BUILD_DIR PROGRAM (scripts/bench names the
first of cmake/programs.cmake)."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import Xlib.ext  # noqa: E402

# python3-xlib 0.33 cannot connect to XWayland while it sets up RANDR.
Xlib.ext.__extensions__ = [e for e in Xlib.ext.__extensions__ if e[0] != "RANDR"]
import desktops  # noqa: E402
import program  # noqa: E402
import xvfb  # noqa: E402

SECONDS = 10


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def switches(pid):
    """Context switches of all the threads of `pid` so far."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def loads_opengl(pid):
    with open(f"/proc/{pid}/maps") as f:
        maps = f.read()
    return any(name in maps for name in ("libGL", "libEGL", "libGLX"))


def measure(path, server, env, wrapper=(), display=None):
    class Where:  # what program.Session needs of a server
        pass

    where = Where()
    where.display = display or server.display
    p = program.Session(path, where, env=env, wrapper=list(wrapper))
    try:
        p.type(b"100\n100\n50000\n")
        p.wait_for(program.AGAIN)
        time.sleep(2)  # the last frames of the walk; the window settles
        # nsenter execs the program: the same process.
        pid = p.process.pid
        cpu, woken = cpu_seconds(pid), switches(pid)
        time.sleep(SECONDS)
        cpu, woken = cpu_seconds(pid) - cpu, switches(pid) - woken
        result = (
            100 * cpu / SECONDS,
            woken / SECONDS,
            status(pid, "Threads"),
            status(pid, "VmRSS") / 1024,
            loads_opengl(pid),
        )
        p.finish(b"n\n")
        return result
    finally:
        p.stop()


def main(build, name):
    path = os.path.abspath(program.built(build, name))
    rows = []
    with xvfb.Xvfb(*desktops.SCREEN) as server:
        rows.append(("X11, plain Xvfb", measure(path, server, program.environment(server.display))))
    if desktops.unavailable("weston"):
        sys.exit(f"weston: {desktops.unavailable('weston')}")
    with xvfb.Xvfb(*desktops.SCREEN) as server, desktops.desktop(server, "weston") as d:
        env = dict(program.environment(), **d.inner_env)
        rows.append(
            ("X11 through weston's XWayland", measure(path, server, env, d.wrapper, d.display))
        )
        env.pop("DISPLAY")
        rows.append(("Wayland on weston", measure(path, server, env, d.wrapper, d.display)))
    print(f"{os.path.basename(path)} waiting {SECONDS} s at the question, window open:")
    for name, (share, woken, threads, rss, gl) in rows:
        print(
            f"  {name:32} {share:5.2f} % of a core, {woken:6.1f} wake-ups/s, "
            f"{threads:2d} threads, {rss:6.1f} MB resident, OpenGL {'loaded' if gl else 'not loaded'}"
        )


if __name__ == "__main__":
    main(*sys.argv[1:3])
