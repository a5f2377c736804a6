"""The Windows programs at a console of their own, under Wine: Ctrl+Z at
the console ends the input while the same byte through a pipe or a file is
a character as on Linux, and a console made for the program alone waits for
Enter before it closes, while a command prompt's console or redirected
streams never do; the window opens beside the console window, not over it. Run with CHAOS_PROGRAM set to the .exe and CHAOS_HELPER to
console_helper.exe, which starts the program in a new console and types
into it (see console_helper.cpp)."""

import os
import subprocess
import tempfile
import unittest

import cases
import program
import xvfb
from test_picture import shows_the_frame_at_half

PROGRAM = os.environ["CHAOS_PROGRAM"]
# CTest runs these cases under Wine alone, with the first program (list_cases.py).
RUN_WITH_PROGRAM = "one"
WINDOWS_ONLY = True
HELPER = os.environ["CHAOS_HELPER"]
PRESS_ENTER = "premere Invio per chiudere"
display = None


def setUpModule():
    global display
    # Room for the window beside the console (under Wine 665 x 427 pixels,
    # the window 648 x 507) on some sides and not on others.
    display = xvfb.Xvfb(width=1600, height=1000)
    display.start()


def tearDownModule():
    display.stop()


def windows_path(path):
    """`path` as the Windows programs see it, on Wine's drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def at_console(*steps, options=()):
    """Runs PROGRAM in a console of its own through the helper, with its
    steps; returns (exit status or None while running, the console's lines
    up to the last one written, the helper's other lines)."""
    r = program.run(
        HELPER, b"", display.display, timeout=180, args=[*options, windows_path(PROGRAM), *steps]
    )
    lines = r.stdout.decode("utf-8").splitlines()
    assert "screen" in lines and r.returncode == 0, r
    at = lines.index("screen")
    head, screen = lines[:at], lines[at + 1 :]
    while screen and not screen[-1]:
        screen.pop()  # the cursor's line, and the Enter that ended the wait
    status = int(head[-1].split()[1]) if head[-1].startswith("status ") else None
    return status, screen, head[:-1]


def closing(*steps):
    """Steps, then the wait for Enter and the Enter that ends it."""
    return (*steps, "show:" + PRESS_ENTER, "alive", "type:\\n", "end")


ONE_PASS = "type:100\\n100\\n10\\n"


class ControlZ(unittest.TestCase):
    # At a number prompt the input ended: a failed read. At the again
    # question it counts as "n", whatever follows on the line.
    @cases.rows(
        "steps status last_prompt",
        (
            ("at xp", ("type:\\z\\n",), 106, "inserire xp"),
            ("at yp", ("type:100\\n\\z\\n",), 106, "inserire yp"),
            ("at nmax", ("type:100\\n100\\n\\z\\n",), 106, "inserire nmax"),
            (
                "at the again question",
                (ONE_PASS, "show:ancora? s/n", "type:\\z\\n"),
                0,
                "ancora? s/n",
            ),
            ("followed by more", (ONE_PASS, "show:ancora? s/n", "type:\\zs\\n"), 0, "ancora? s/n"),
        ),
    )
    def test_a_console_line_beginning_with_ctrl_z_ends_the_input(self, steps, status, last_prompt):
        got, screen, _ = at_console(*closing(*steps))
        self.assertEqual(got, status, screen)
        prompts = [line for line in screen if line.startswith(("inserire", "ancora"))]
        self.assertEqual(prompts[-1], last_prompt, screen)
        self.assertEqual(screen[-1], PRESS_ENTER, screen)
        self.assertEqual(
            any(line.startswith("Runtime error 106") for line in screen), status == 106, screen
        )

    def test_ctrl_z_later_in_a_console_line_is_a_character(self):
        # "s" then Ctrl+Z: an answer that starts another pass.
        got, screen, _ = at_console(
            *closing(
                ONE_PASS, "show:ancora? s/n", "type:s\\z\\n", "show:inserire xp", "type:\\z\\n"
            )
        )
        self.assertEqual(got, 106, screen)
        self.assertEqual(screen.count("inserire xp"), 2, screen)

    def test_the_byte_through_a_pipe_or_a_file_is_a_character(self):
        # As on Linux: at the again question 0x1A is an answer that starts
        # another pass, whose first number then finds the input ended.
        answers = b"100\r\n100\r\n10\r\n\x1a\r\n"
        expected = program.pass_prompts(1) + program.prompts("inserire xp")
        r = program.run(PROGRAM, answers, display.display)
        self.assertEqual(program.check_report(self, r.stdout, 106), expected, r)
        with tempfile.NamedTemporaryFile() as f:
            f.write(answers)
            f.flush()
            f.seek(0)
            r = program.run(PROGRAM, None, display.display, stdin=f)
        self.assertEqual(program.check_report(self, r.stdout, 106), expected, r)


class OwnConsole(unittest.TestCase):
    def test_a_console_of_its_own_waits_for_enter_after_the_last_line(self):
        got, screen, _ = at_console(*closing(ONE_PASS, "show:ancora? s/n", "type:n\\n"))
        self.assertEqual(got, 0)
        self.assertEqual(screen[-3:], ["ancora? s/n", "n", PRESS_ENTER])

    def test_an_error_report_waits_too(self):
        got, screen, _ = at_console(*closing("type:1,5\\n"))
        self.assertEqual(got, 106)
        self.assertTrue(screen[2].startswith("Runtime error 106 at 0x"), screen)
        self.assertEqual(screen[-2:], ["", PRESS_ENTER])

    def test_the_picture_stays_on_the_screen_while_an_error_report_waits(self):
        # A failed read in the second pass, with the first pass's window
        # open: it stays up until Enter ends the program.
        got, screen, head = at_console(
            ONE_PASS,
            "show:ancora? s/n",
            "type:s\\n1,5\\n",
            "show:" + PRESS_ENTER,
            "rects",
            "alive",
            "type:\\n",
            "end",
        )
        self.assertEqual(got, 106, screen)
        self.assertEqual(screen[-1], PRESS_ENTER, screen)
        self.assertTrue(any(line.startswith("program ") for line in head), head)

    def test_a_command_prompt_or_redirected_streams_do_not_wait(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        out_file = os.path.join(folder.name, "out.txt")
        in_file = os.path.join(folder.name, "in.txt")
        with open(in_file, "wb") as f:
            f.write(b"100\r\n100\r\n10\r\nn\r\n")
        cases = (
            ("cmd /c", ["--cmd"], (ONE_PASS, "show:ancora? s/n", "type:n\\n", "end")),
            (
                "output to a file",
                [f"--stdout={windows_path(out_file)}"],
                (ONE_PASS + "n\\n", "end"),
            ),
            ("input from a file", [f"--stdin={windows_path(in_file)}"], ("end",)),
        )
        for name, options, steps in cases:
            with self.subTest(name):
                got, screen, _ = at_console(*steps, options=options)
                self.assertEqual(got, 0, screen)
                self.assertNotIn(PRESS_ENTER, screen)
        with open(out_file, "rb") as f:
            self.assertEqual(f.read(), program.pass_prompts(1))
        r = program.run(PROGRAM, b"100\n100\n10\nn\n", display.display)
        self.assertEqual((r.returncode, r.stdout), (0, program.pass_prompts(1)), r)


def overlap(a, b):
    """The area two rectangles (left, top, right, bottom) share."""
    return max(0, min(a[2], b[2]) - max(a[0], b[0])) * max(0, min(a[3], b[3]) - max(a[1], b[1]))


class Placement(unittest.TestCase):
    def rects(self, x, y):
        """The console moved to (x, y), then a pass: the rectangles of the
        console window, its work area and the program's window."""
        _, screen, head = at_console(
            *closing(f"move:{x},{y}", ONE_PASS, "show:ancora? s/n", "rects", "type:n\\n")
        )
        found = {}
        for line in head:
            name, *numbers = line.split()
            self.assertNotIn(name, found, head)
            found[name] = tuple(int(n) for n in numbers)
        self.assertEqual(sorted(found), ["console", "program", "work"], head)
        return found["console"], found["work"], found["program"]

    def test_the_window_opens_beside_the_console_window(self):
        console, work, window = self.rects(0, 0)
        cw, ch = console[2] - console[0], console[3] - console[1]
        ww, wh = window[2] - window[0], window[3] - window[1]
        # To the right where there is room, else to the left, else below.
        self.assertGreaterEqual(window[0], console[2])
        left_x = work[2] - cw
        middle_x = (work[2] - cw) // 2
        self.assertTrue(
            middle_x < ww and middle_x + cw + ww > work[2] and ch + wh <= work[3],
            "the screen does not have the room the cases need",
        )
        console, work, window = self.rects(left_x, 0)
        self.assertLessEqual(window[2], console[0])
        console, work, window = self.rects(middle_x, 0)
        self.assertGreaterEqual(window[1], console[3])
        for rect in (console, window):
            self.assertTrue(
                work[0] <= rect[0]
                and rect[2] <= work[2]
                and work[1] <= rect[1]
                and rect[3] <= work[3],
                (rect, work),
            )

    def test_with_no_room_beside_it_the_window_covers_the_least_of_it(self):
        console, work, window = self.rects(470, 290)
        ww, wh = window[2] - window[0], window[3] - window[1]
        self.assertTrue(
            work[0] <= window[0]
            and window[2] <= work[2]
            and work[1] <= window[1]
            and window[3] <= work[3],
            (window, work),
        )
        corners = [
            (x, y, x + ww, y + wh) for x in (work[0], work[2] - ww) for y in (work[1], work[3] - wh)
        ]
        least = min(overlap(corner, console) for corner in corners)
        self.assertLess(least, overlap(console, console), "the case needs no room anywhere")
        self.assertLessEqual(overlap(window, console), least, (window, console))


class SmallWindow(unittest.TestCase):
    def test_a_window_smaller_than_the_surface_shows_it_whole(self):
        # Resized to a client area of 320 x 240, half the surface each way,
        # the window shows the whole picture scaled down, not its middle.
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        seen = os.path.join(folder.name, "seen")
        helper = program.start(
            HELPER,
            display.display,
            stderr=subprocess.DEVNULL,
            bufsize=0,
            args=[
                windows_path(PROGRAM),
                "type:100\\n100\\n0\\n",
                "show:ancora? s/n",
                "size:320,240",
                f"until:{windows_path(seen)}",
                *closing("type:n\\n"),
            ],
        )
        self.addCleanup(lambda: helper.poll() is None and helper.kill())
        line = helper.stdout.readline().decode()
        self.assertTrue(line.startswith("client "), line)
        left, top, right, bottom = (int(n) for n in line.split()[1:])
        self.assertEqual((right - left, bottom - top), (320, 240))
        disp = xvfb.connect(display.display)
        window = xvfb.wait_for_window(disp, program.title(PROGRAM), timeout=30)

        def shows_it_whole():
            # Wine's window, with no window manager, is its whole frame.
            at = window.get_geometry()
            return shows_the_frame_at_half(xvfb.read_window(disp, window), left - at.x, top - at.y)

        whole = window is not None and xvfb.wait_until(shows_it_whole, timeout=30, interval=0.2)
        disp.close()
        open(seen, "w").close()
        helper.communicate(timeout=120)
        self.assertEqual(helper.returncode, 0)
        self.assertTrue(whole, "the whole picture at half its size")


if __name__ == "__main__":
    unittest.main()
