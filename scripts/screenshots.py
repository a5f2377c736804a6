"""Runs each program under Xvfb with fixed answers, reads back its window
when the walk is done, and writes it as a PNG file. Usage:
screenshots.py BUILD_DIR OUT_DIR. The walks are deterministic, so the same
build writes the same files every time. Then a slow walk of chaos_lines,
paused from its start and stepped one jump at a time with the window's '.'
key, as a strip of frames side by side (docs/chaos_lines_steps.png): the
first jumps with the marker of the slow paces, the current point and the
line to the corner chosen, and the picture a few dozen jumps on.

With CHAOS_LAUNCHER=wine (see tests/e2e/program.py), BUILD_DIR is a Windows
build and the pictures are chaos_lines.exe's whole window under Wine, the
frame Wine draws around it included (docs/chaos_lines_wine.png), and the
screen with chaos_points.exe started in a console of its own, its window
beside the console window (docs/chaos_points_wine_console.png), through the
console tests' helper, which types the answers into the console."""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import program  # noqa: E402
import xvfb  # noqa: E402

# Start (100, 100); 50000 dots show the pattern, while a few hundred
# lines still show the path (thousands cover the whole triangle).
PROGRAMS = (
    ("points/chaos_points", b"100\n100\n50000\n", "chaos_points.png"),
    ("lines/chaos_lines", b"100\n100\n300\n", "chaos_lines.png"),
)
WINDOWS_PROGRAMS = (("lines/chaos_lines.exe", b"100\n100\n300\n", "chaos_lines_wine.png"),)


def write_png(path, rows):
    """Writes rows of (r, g, b) tuples as an 8-bit RGB PNG, with no time stamp."""

    def chunk(kind, data):
        return (
            struct.pack(">I", len(data))
            + kind
            + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        )

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(
            b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b"")
        )


def shoot(server, path, answers, out, read):
    title = program.title(path)
    p = program.start(path, server.display, stderr=subprocess.DEVNULL)
    p.stdin.write(answers)
    p.stdin.flush()
    while p.stdout.readline() not in (b"ancora? s/n\r\n", b""):
        pass
    disp = xvfb.connect(server.display)
    window = xvfb.wait_for_window(disp, title)
    if window is None:
        sys.exit(f"{title}: no window")
    reads = [read(disp, window)]

    def settled():
        reads.append(read(disp, window))
        return reads[-1] == reads[-2]

    if not xvfb.wait_until(settled, timeout=10, interval=0.1):
        sys.exit(f"{title}: the picture keeps changing")
    p.communicate(b"n\n", timeout=30)
    disp.close()
    write_png(out, reads[-1])
    print(out)


# The jumps after which the strip shows the window, and the part of it shown:
# the frame and the path's box.
STEPS = (1, 2, 3, 4, 12, 60)
STEP_CROP = (424, 356)


def shoot_steps(build, out):
    path = os.path.join(build, "lines", "chaos_lines")
    title = program.title(path)
    with xvfb.Xvfb() as server:
        p = program.Session(path, server, stderr=subprocess.DEVNULL)
        try:
            p.type(b"100\n100\n0\n")
            p.wait_for(program.AGAIN)
            window = p.window()
            if window is None:
                sys.exit(f"{title}: no window")
            # Space between two walks: the next one starts paused.
            p.press_key(window, "space")
            p.type(b"s\n100\n100\n5000\n")
            frames = []
            made = 0
            for step in STEPS:
                while made < step:
                    p.press_key(window, "period")
                    made += 1
                    want = f"{title}: {made} of 5 000 jumps, paused"
                    if not xvfb.wait_until(lambda: xvfb.title(p.disp, window) == want, timeout=10):
                        sys.exit(f"{title}: the title never said {want!r}")
                rows = settled_read(lambda: xvfb.read_pixels(p.disp, window), title)
                frames.append([row[: STEP_CROP[0]] for row in rows[: STEP_CROP[1]]])
            p.press_key(window, "space")
            p.wait_for(program.AGAIN)
            p.finish(b"n\n")
        finally:
            p.stop()
    gap = [(64, 64, 64)] * 8
    strip = [
        sum((frame[y] + (gap if f + 1 < len(frames) else []) for f, frame in enumerate(frames)), [])
        for y in range(STEP_CROP[1])
    ]
    name = os.path.join(out, "chaos_lines_steps.png")
    write_png(name, strip)
    print(name)


def settled_read(read, what):
    reads = [read()]

    def settled():
        reads.append(read())
        return reads[-1] == reads[-2]

    if not xvfb.wait_until(settled, timeout=10, interval=0.1):
        sys.exit(f"{what}: the picture keeps changing")
    return reads[-1]


def shoot_console(build, out):
    """chaos_points.exe in a console of its own on a screen with room for its
    window beside the console window; the whole screen once the walk is done."""
    path = os.path.join(build, "points", "chaos_points.exe")
    helper = os.path.join(build, "tests", "e2e", "console_helper.exe")
    with xvfb.Xvfb(width=1340, height=540) as server, tempfile.TemporaryDirectory() as folder:
        taken = os.path.join(folder, "taken")
        windows_taken = "Z:" + taken.replace("/", "\\")
        env = program.environment(server.display)
        env["WINEPREFIX"] = os.environ["WINEPREFIX"] + "-console"
        p = program.start(
            helper,
            server.display,
            stderr=subprocess.DEVNULL,
            env=env,
            args=[
                "Z:" + path.replace("/", "\\"),
                "move:8,8",
                "type:100\\n100\\n50000\\n",
                "show:ancora? s/n",
                f"until:{windows_taken}",
                "type:n\\n",
                "show:premere Invio per chiudere",
                "type:\\n",
                "end",
            ],
        )
        disp = xvfb.connect(server.display)
        window = xvfb.wait_for_window(disp, "chaos_points", timeout=60)
        if window is None:
            sys.exit("chaos_points.exe in its console: no window")
        # The picture settles; the console's cursor blinks on.
        settled_read(lambda: xvfb.read_window(disp, window), "chaos_points.exe in its console")
        rows = xvfb.read_window(disp, disp.screen().root)
        open(taken, "w").close()
        p.communicate(timeout=60)
        disp.close()
    name = os.path.join(out, "chaos_points_wine_console.png")
    write_png(name, rows)
    print(name)


def main(build, out):
    os.makedirs(out, exist_ok=True)
    shots, read = PROGRAMS, xvfb.read_pixels
    if program.UNDER_WINE:
        shots, read = WINDOWS_PROGRAMS, xvfb.read_window
    with xvfb.Xvfb() as server:
        for path, answers, name in shots:
            shoot(server, os.path.join(build, path), answers, os.path.join(out, name), read)
    if program.UNDER_WINE:
        shoot_console(build, out)
    else:
        shoot_steps(build, out)


if __name__ == "__main__":
    main(*sys.argv[1:3])
