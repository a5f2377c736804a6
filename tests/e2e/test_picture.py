"""What the real window shows, read back from an Xvfb server: the frame, the
dots of the program that draws dots and the path of the one that draws a
path. Run with CHAOS_DRAWS_DOTS and CHAOS_DRAWS_PATH set to those programs'
paths (each program's program.cmake says which it is)."""

import math
import os
import unittest

import program
import xvfb

BLACK = (0, 0, 0)
RED = (168, 0, 0)
YELLOW = (252, 252, 84)
WHITE = (252, 252, 252)
MAGENTA = (255, 0, 255)  # in no picture


# The frame's edges AC and BC: x at row y.
def left_edge(y):
    return y * 200 / 346


def right_edge(y):
    return 400 - y * 200 / 346


def beyond_bc(x, y):
    """Distance of (x, y) from the line BC, positive to its right."""
    # BC runs from (400, 0) to (200, 346); its outward normal is (346, 200).
    return ((x - 400) * 346 + y * 200) / math.hypot(346, 200)


def shows_the_frame_at_half(rows, left=0, top=0):
    """Whether `rows` show the frame at half its size from (left, top): the
    yellow corners A (0, 0), B (200, 0) and C (100, 173), each within a
    pixel, white inside at (100, 50) and (130, 100), and black outside the
    edge BC at (150, 100) and (210, 5), where the picture at full size,
    cut to its top left or its middle, would be white."""

    def at(x, y):
        return rows[top + y][left + x]

    def near(x, y):
        return {
            at(x + dx, y + dy)
            for dx in (-1, 0, 1)
            for dy in (-1, 0, 1)
            if 0 <= x + dx and 0 <= y + dy
        }

    return (
        all(YELLOW in near(x, y) for x, y in ((0, 0), (200, 0), (100, 173)))
        and at(100, 50) == at(130, 100) == WHITE
        and at(150, 100) == at(210, 5) == BLACK
    )


class Window:
    """Runs the program at `path` under `server`, answers the three numbers
    and waits for the again question; the picture is then finished and on
    screen."""

    def __init__(self, server, path, answers):
        self.title = program.title(path)
        self.process = program.start(path, server.display)
        self.dialogue = b""
        self.answer(answers)
        self.disp = xvfb.connect(server.display)
        self.window = xvfb.wait_for_window(self.disp, self.title)
        if self.window is None:
            raise AssertionError("no window titled " + self.title)

    def answer(self, answers):
        """Types `answers` and waits for the next again question."""
        self.process.stdin.write(answers)
        self.process.stdin.flush()
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise AssertionError(f"the program ended early: {self.dialogue!r}")
            self.dialogue += line
            if line == b"ancora? s/n\r\n":
                return

    def pixels(self):
        """The finished picture: the pass has ended, so once the window has
        stopped changing it shows the last frame it presents."""
        return xvfb.settled_pixels(self.disp, self.window)

    def answer_no(self):
        out, err = self.process.communicate(b"n\n", timeout=30)
        gone = xvfb.wait_until(lambda: xvfb.count_windows(self.disp, self.title) == 0)
        self.disp.close()
        return self.process.returncode, out, err, gone


class Picture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = xvfb.Xvfb()
        cls.server.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def finish(self, window):
        status, out, err, gone = window.answer_no()
        self.assertEqual(status, 0)
        self.assertEqual(err, b"")
        self.assertTrue(gone, "the window closes at the end")

    def test_points_frame_and_dots(self):
        w = Window(self.server, os.environ["CHAOS_DRAWS_DOTS"], b"100\n100\n50000\n")
        rows = w.pixels()
        dots = 0
        for y, row in enumerate(rows):
            for x, c in enumerate(row):
                self.assertIn(c, (BLACK, YELLOW, WHITE), (x, y))
                inside = left_edge(y) + 1.5 < x < right_edge(y) - 1.5 and 0 < y < 345
                outside = x > right_edge(y) + 1.5 or x < left_edge(y) - 1.5 or y > 347
                if outside:
                    self.assertEqual(c, BLACK, (x, y))
                if inside:
                    self.assertNotEqual(c, YELLOW, (x, y))
                    dots += c == BLACK
        # The Sierpinski pattern: dots all over the triangle, its big middle
        # hole and the holes around it white.
        self.assertGreater(dots, 5000)
        self.assertLess(dots, 30000)
        for hole in ((200, 115), (100, 58), (300, 58), (200, 288)):
            self.assertEqual(rows[hole[1]][hole[0]], WHITE, hole)
        # The outline: yellow where no dot fell on it. The truncating midpoint
        # moves dots onto the edge AC, so it is mostly black; AB and BC show.
        yellow_on_bc = sum(
            any(
                rows[y][x] == YELLOW
                for x in range(round(right_edge(y)) - 1, round(right_edge(y)) + 2)
            )
            for y in range(1, 346)
        )
        self.assertGreater(yellow_on_bc, 200)

        # The next pass, with no jumps, shows the bare frame in the same
        # window: the whole outline yellow, the inside white.
        w.answer(b"s\n100\n100\n0\n")
        rows = w.pixels()
        self.assertTrue(all(rows[0][x] == YELLOW for x in range(401)))
        for y in range(1, 346):
            for edge in (left_edge, right_edge):
                self.assertTrue(
                    any(
                        rows[y][x] == YELLOW for x in range(round(edge(y)) - 1, round(edge(y)) + 2)
                    ),
                    (y, edge),
                )
            self.assertTrue(
                all(
                    rows[y][x] == WHITE
                    for x in range(round(left_edge(y)) + 2, round(right_edge(y)) - 1)
                ),
                y,
            )
        self.assertEqual(rows[346][200], YELLOW)
        self.assertEqual(xvfb.count_windows(w.disp, w.title), 1)
        self.finish(w)

    def test_a_window_painted_over_is_repainted_when_exposed(self):
        w = Window(self.server, os.environ["CHAOS_DRAWS_DOTS"], b"100\n100\n5000\n")
        shown = w.pixels()
        xvfb.paint_over(w.disp, w.window, 0xFF00FF)
        painted = xvfb.read_pixels(w.disp, w.window)
        self.assertEqual(painted[0][0], MAGENTA, "the window was painted over")
        xvfb.expose(w.disp, w.window)
        self.assertTrue(
            xvfb.wait_until(
                lambda: xvfb.read_pixels(w.disp, w.window) == shown, timeout=10, interval=0.1
            ),
            "the picture comes back",
        )
        self.finish(w)

    @unittest.skipIf(program.UNDER_WINE, "resized through Windows in test_console.py")
    def test_a_window_smaller_than_the_surface_shows_it_whole(self):
        # At 320 x 240, half the surface each way, the picture is scaled
        # down, not cut to its middle: the frame's corners A, B and C and
        # its white inside are where half the size puts them.
        w = Window(self.server, os.environ["CHAOS_DRAWS_DOTS"], b"100\n100\n0\n")
        w.window.configure(width=320, height=240)
        w.disp.sync()

        def whole():
            rows = xvfb.read_window(w.disp, w.window)
            return len(rows) == 240 and len(rows[0]) == 320 and shows_the_frame_at_half(rows)

        self.assertTrue(
            xvfb.wait_until(whole, timeout=10, interval=0.1), "the whole picture at half its size"
        )
        self.finish(w)

    def test_lines_frame_and_path(self):
        w = Window(self.server, os.environ["CHAOS_DRAWS_PATH"], b"100\n100\n50000\n")
        rows = w.pixels()
        outside_path = []
        for y, row in enumerate(rows):
            for x, c in enumerate(row):
                self.assertIn(c, (BLACK, YELLOW, RED), (x, y))
                if c == RED:
                    self.assertTrue(left_edge(y) - 1 < x < right_edge(y) + 1 and y < 347, (x, y))
                if c == YELLOW and beyond_bc(x, y) > 1.5:
                    outside_path.append(beyond_bc(x, y))
        # The path covers the walk's triangle, 10 pixels right of the frame's
        # and its top 10 pixels lower: the red shows above it and left of it,
        # and part of the path runs over the black right of the frame's edge
        # BC, never further than about 14 pixels from it.
        self.assertTrue(all(rows[5][x] == RED for x in range(20, 380)))
        self.assertEqual(rows[200][int(left_edge(200)) + 2], RED)
        for y in range(20, 330, 10):
            for x in range(int(left_edge(y)) + 12, int(right_edge(y)) - 2):
                self.assertEqual(rows[y][x], YELLOW, (x, y))
        self.assertGreater(len(outside_path), 1000)
        self.assertLessEqual(max(outside_path), 14)
        self.assertGreater(max(outside_path), 8)
        self.assertTrue(all(c == BLACK for c in rows[5][420:]))
        self.finish(w)


if __name__ == "__main__":
    unittest.main()
