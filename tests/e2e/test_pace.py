"""The walk's pace from the window's keys, end to end: a pace key and Space
change the title as the manual says; paused, the picture stays still and
the program costs what an idle window costs; input typed while paused is
read once the walk ends; a window closed while paused lets the pass end; at
a slow pace the jump is drawn over the picture in the window but not saved;
Shift+S saves the picture at the window's scale. Run with CHAOS_PROGRAM set
to the program's path; each test starts an Xvfb server of its own."""

import glob
import os
import re
import shutil
import tempfile
import time
import unittest

import png
import program
import xvfb

PROGRAM = os.environ["CHAOS_PROGRAM"]
NAME = program.title(PROGRAM)
SANITIZED = os.environ.get("CHAOS_SANITIZED", "")

# The marker's colour, LightMagenta, which no picture of the programs has.
MARKER = (252, 84, 252)

# A paused program's share of a core: a window waiting. The sanitizers'
# checks make each of the window's four looks a second at a still surface
# cost several times more: ThreadSanitizer checks every one of the
# surface's 307 200 pixel loads of a look, 5.8 % of a core once in a full
# run, which the Release build's 1 % holds to the real cost.
IDLE_SHARE = 0.10 if SANITIZED else 0.01

# A walk far longer than any test lasts at the paces it is watched at.
LONG = b"50000"


def cpu_seconds(pid):
    """The CPU time all threads of process `pid` have run, in seconds, from
    the scheduler's nanosecond counts (the clock ticks of /proc/PID/stat are
    as coarse as the limit the tests hold the idle cost to)."""
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total / 1e9


class Pace(unittest.TestCase):
    def setUp(self):
        self.server = xvfb.Xvfb(2560, 1440)
        self.server.start()
        self.addCleanup(self.server.stop)

    def start(self, **popen):
        p = program.Session(PROGRAM, self.server, **popen)
        self.addCleanup(p.stop)
        return p

    def slow_walk(self, p, key="1", cwd=None):
        """A first pass with no jumps opens the window; `key` pressed at the
        again question sets the pace of the next walk, which then starts."""
        p.type(b"100\n100\n0\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        self.assertIsNotNone(window, f"no window titled {NAME}")
        p.press_key(window, key)

        def paced():
            return " jumps/s" in self.title(p, window)

        for _ in range(3):
            p.type(b"s\n100\n100\n" + LONG + b"\n")
            p.wait_for(b"inserire nmax\r\n")
            # The key goes through the window's thread while the answers
            # reach the program at once: on a busy machine the walk may begin
            # before the key is taken, and a walk this short looks at its
            # pace only as it begins, so it ends at full speed and the next
            # walk takes the pace. Then the walk is typed again.
            xvfb.wait_until(lambda: paced() or p.output_waiting(), timeout=30)
            if paced() or not p.output_waiting():
                break
            p.wait_for(program.AGAIN)
        return window

    def title(self, p, window):
        return xvfb.title(p.disp, window) or ""

    def title_matches(self, p, window, pattern, timeout=30):
        """The title once it matches `pattern` (a regular expression of what
        follows "NAME: "), as a match; fails the test after `timeout`."""
        full = re.compile(re.escape(NAME) + ": " + pattern + r"\Z")
        match = xvfb.wait_until(lambda: full.match(self.title(p, window)), timeout=timeout)
        self.assertTrue(match, f"title {self.title(p, window)!r}, not {pattern!r}")
        return match

    @staticmethod
    def jumps(match):
        return int(match.group(1).replace(" ", ""))

    @staticmethod
    def grouped(n):
        """`n` as the title writes it: "1 234"."""
        return f"{n:,}".replace(",", " ")

    def test_the_keys_set_the_pace_and_the_title_tells_it(self):
        p = self.start()
        window = self.slow_walk(p, "1")
        self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 10 jumps/s")
        p.press_key(window, "plus")
        self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 30 jumps/s")
        p.press_key(window, "minus")
        self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 10 jumps/s")
        p.press_key(window, "space")
        paused = self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 10 jumps/s, paused")
        # One jump at a time while paused: the count goes up by one a key.
        done = self.jumps(paused)
        for step in (1, 2):
            p.press_key(window, "period" if step == 1 else "Right")
            self.title_matches(
                p, window, f"({self.grouped(done + step)}) of 50 000 jumps, 10 jumps/s, paused"
            )
        # Space again resumes at the same pace; 0 goes as fast as it can and
        # the pass ends as usual.
        p.press_key(window, "space")
        self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 10 jumps/s")
        p.press_key(window, "0")
        p.wait_for(program.AGAIN)
        self.assertTrue(xvfb.wait_until(lambda: self.title(p, window) == NAME))
        status, out, err = p.finish(b"n\n")
        self.assertEqual((status, out, err), (0, b"", b""))

    def test_paused_the_picture_stays_still_and_costs_an_idle_window(self):
        p = self.start()
        window = self.slow_walk(p, "3")
        self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 100 jumps/s")
        p.press_key(window, "space")
        self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 100 jumps/s, paused")
        # The answers of the next pass, typed while paused, wait for the walk.
        p.type(b"s\n100\n100\n10\nn\n")
        still = xvfb.settled_pixels(p.disp, window)
        self.assertTrue(
            xvfb.stays(lambda: xvfb.read_pixels(p.disp, window) == still, 1.0, interval=0.1),
            "the picture changed while paused",
        )
        before, began = cpu_seconds(p.process.pid), time.monotonic()
        self.assertTrue(xvfb.stays(lambda: not p.output_waiting(), 2.0, interval=0.25))
        share = (cpu_seconds(p.process.pid) - before) / (time.monotonic() - began)
        self.assertLess(share, IDLE_SHARE, f"{100 * share:.2f} % of a core while paused")
        # Resumed at full speed, the walk ends and the answers typed ahead
        # are read as usual.
        p.press_key(window, "0")
        p.press_key(window, "space")
        status, out, err = p.finish()
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out, program.AGAIN + program.pass_prompts(1))

    def test_a_window_closed_while_paused_lets_the_pass_end(self):
        p = self.start()
        window = self.slow_walk(p, "1")
        self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 10 jumps/s")
        p.press_key(window, "space")
        self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 10 jumps/s, paused")
        xvfb.close_window(p.disp, window)
        p.wait_for(program.AGAIN)
        self.assertTrue(xvfb.wait_until(lambda: p.windows() == 0))
        # The pace holds for the next walk, whose window opens again; a walk
        # of a few jumps is over in a moment at it.
        p.type(b"s\n100\n100\n3\n")
        p.wait_for(program.AGAIN)
        self.assertIsNotNone(p.window())
        status, _, err = p.finish(b"n\n")
        self.assertEqual((status, err), (0, b""))

    def test_the_jump_is_shown_in_the_window_and_never_saved(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        p = self.start(cwd=folder)
        window = self.slow_walk(p, "2")
        # A few jumps in, so that the point has left the start.
        xvfb.wait_until(
            lambda: self.jumps(
                self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 30 jumps/s")
            )
            >= 3
        )
        p.press_key(window, "space")
        self.title_matches(p, window, r"([\d ]+) of 50 000 jumps, 30 jumps/s, paused")
        shown = xvfb.settled_pixels(p.disp, window)
        marked = sum(pixel == MARKER for row in shown for pixel in row)
        self.assertGreater(marked, 10, "no marker over the picture")
        p.press_key(window, "s")
        self.assertTrue(
            xvfb.wait_until(lambda: self.title(p, window) == f"{NAME}: saved {NAME}-001.png")
        )
        saved = png.read_png(os.path.join(folder, f"{NAME}-001.png"))
        self.assertEqual((len(saved[0]), len(saved)), (640, 480))
        # The file is the window's picture without the marker: the same
        # wherever the window does not show the marker, which it has nowhere.
        self.assertFalse(any(pixel == MARKER for row in saved for pixel in row))
        differ = [
            (x, y)
            for y, row in enumerate(shown)
            for x, pixel in enumerate(row)
            if pixel != MARKER and pixel != saved[y][x]
        ]
        self.assertEqual(differ[:10], [])
        p.press_key(window, "0")
        p.press_key(window, "space")
        p.wait_for(program.AGAIN)
        status, _, err = p.finish(b"n\n")
        self.assertEqual((status, err), (0, b""))

    def test_shift_s_saves_the_picture_at_the_window_scale(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        p = self.start(cwd=folder)
        p.type(b"100\n100\n20000\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        self.assertIsNotNone(window)
        scale = xvfb.wait_until(lambda: window.get_geometry().width // 640 == 2, timeout=10)
        self.assertTrue(scale, "the window opens at scale 2 on a 2560 x 1440 screen")
        p.press_key(window, "s", shift=True)
        self.assertTrue(
            xvfb.wait_until(lambda: self.title(p, window) == f"{NAME}: saved {NAME}-001.png")
        )
        p.press_key(window, "s")
        self.assertTrue(
            xvfb.wait_until(lambda: self.title(p, window) == f"{NAME}: saved {NAME}-002.png")
        )
        large = png.read_png(os.path.join(folder, f"{NAME}-001.png"))
        small = png.read_png(os.path.join(folder, f"{NAME}-002.png"))
        self.assertEqual((len(large[0]), len(large)), (1280, 960))
        self.assertEqual((len(small[0]), len(small)), (640, 480))
        blocks = [
            (x, y)
            for y in range(480)
            for x in range(640)
            if not large[2 * y][2 * x]
            == large[2 * y][2 * x + 1]
            == large[2 * y + 1][2 * x]
            == large[2 * y + 1][2 * x + 1]
            == small[y][x]
        ]
        self.assertEqual(blocks[:10], [], "2 x 2 blocks unlike their surface pixel")
        status, _, err = p.finish(b"n\n")
        self.assertEqual((status, err), (0, b""))


if __name__ == "__main__":
    unittest.main()
