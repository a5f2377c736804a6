"""A program on a desktop, end to end: the window opens without taking the
keyboard from the terminal (under a real window manager, openbox), a lost
display ends the program with a message, S saves the picture as a PNG file,
the title shows how far a long walk is, and a walk split over several
threads grows live in the window and ends as the surface. Run with CHAOS_PROGRAM set to
the program's path; each test starts an Xvfb server of its own."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import png
import program
import xvfb

PROGRAM = os.environ["CHAOS_PROGRAM"]
NAME = program.title(PROGRAM)
# Sanitizer builds walk many times slower, ThreadSanitizer's most; a long
# walk there is shorter, yet long enough for its progress to show.
SANITIZED = os.environ.get("CHAOS_SANITIZED", "")
if not SANITIZED:
    LONG_WALK = b"2147483647"
elif "thread" in SANITIZED:
    LONG_WALK = b"100000000"
else:
    LONG_WALK = b"1000000000"


class Desktop(unittest.TestCase):
    def setUp(self):
        self.server = xvfb.Xvfb()
        self.server.start()
        self.addCleanup(self.server.stop)

    def start(self, **popen):
        p = program.Session(PROGRAM, self.server, **popen)
        self.addCleanup(p.stop)
        return p


class Focus(Desktop):
    def test_the_terminal_keeps_the_focus_and_a_click_takes_it(self):
        with xvfb.WindowManager(self.server):
            disp = xvfb.connect(self.server.display)
            terminal = xvfb.open_terminal_window(disp)
            self.assertEqual(xvfb.focused(disp), terminal.id, "a click gives the terminal the focus")
            p = self.start()
            for answers in (b"100\n100\n1000\n", b"s\n100\n100\n1000\n"):
                p.type(answers)
                p.wait_for(program.AGAIN)
                window = p.window()
                self.assertIsNotNone(window)
                # Give the window manager time to act on the new window.
                time.sleep(0.5)
                disp.sync()
                self.assertEqual(xvfb.focused(disp), terminal.id, "the new window took the focus")
                # The user closes the window; the next pass opens a new one.
                xvfb.close_window(disp, window)
                self.assertTrue(xvfb.wait_until(lambda: p.windows() == 0))
            p.type(b"s\n100\n100\n1000\n")
            p.wait_for(program.AGAIN)
            window = p.window()
            self.assertTrue(xvfb.click_to_focus(disp, window), "a click gives the window the focus")
            status, _, _ = p.finish(b"n\n")
            self.assertEqual(status, 0)
            disp.close()


class LostDisplay(Desktop):
    @unittest.skipIf(program.UNDER_WINE, "the display is Wine's; a Windows program has none to lose")
    def test_a_lost_display_ends_the_program_with_a_message(self):
        def stop_server(p, window):
            self.server.stop()

        def kill_client(p, window):
            subprocess.run(["xkill", "-id", str(window.id)], env=self.server.env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

        for lose in (stop_server, kill_client):
            with self.subTest(lose=lose.__name__):
                if self.server.display is None or self.server._process is None:
                    self.server.start()
                p = self.start()
                p.type(b"100\n100\n1000\n")
                p.wait_for(program.AGAIN)
                window = p.window()
                self.assertIsNotNone(window)
                lose(p, window)
                out, err = p.process.communicate(timeout=30)
                self.assertEqual(p.process.returncode, 1)
                self.assertEqual(err, b"Error: lost the connection to the display\n")
                self.assertEqual(out, b"")


class SaveKey(Desktop):
    def test_s_saves_the_surface_as_it_is(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        p = self.start(cwd=folder)
        p.type(b"100\n100\n20000\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        shown = self.settled_pixels(p, window)
        for number, control in ((1, False), (2, True)):
            file = f"{NAME}-{number:03d}.png"
            p.press_key(window, "s", control=control)
            self.assertTrue(self.title_becomes(p, window, f"{NAME}: saved {file}"))
            self.assertEqual(png.read_png(os.path.join(folder, file)), shown)
        # The notice goes after a while; the title is the name again.
        self.assertTrue(self.title_becomes(p, window, NAME))
        self.assertEqual(sorted(os.listdir(folder)), [f"{NAME}-001.png", f"{NAME}-002.png"])
        status, _, err = p.finish(b"n\n")
        self.assertEqual((status, err), (0, b""))

    def test_a_picture_that_cannot_be_written_is_told_in_the_title(self):
        # A working directory that was removed: no file can be created in it.
        # It goes once the program is up: Wine, for one, looks it up at start.
        folder = tempfile.mkdtemp()
        p = self.start(cwd=folder)
        p.type(b"100\n100\n1000\n")
        p.wait_for(program.AGAIN)
        os.rmdir(folder)
        window = p.window()
        p.press_key(window, "s")
        self.assertTrue(self.title_becomes(
            p, window, f"{NAME}: could not save the picture: No such file or directory"))
        p.type(b"s\n100\n100\n10\n")
        p.wait_for(program.AGAIN)
        status, out, err = p.finish(b"n\n")
        self.assertEqual((status, out, err), (0, b"", b""))

    @staticmethod
    def settled_pixels(p, window):
        reads = [xvfb.read_pixels(p.disp, window)]

        def settled():
            reads.append(xvfb.read_pixels(p.disp, window))
            return reads[-1] == reads[-2]
        assert xvfb.wait_until(settled, timeout=10, interval=0.1), "the picture keeps changing"
        return reads[-1]

    @staticmethod
    def title_becomes(p, window, text, timeout=30):
        return xvfb.wait_until(lambda: xvfb.title(p.disp, window) == text, timeout=timeout)


PROGRESS = re.compile(NAME + r": ([\d ]+) of ([\d ]+) jumps \((\d+) %\)")


class Progress(Desktop):
    def test_a_long_walk_shows_its_progress_in_the_title(self):
        # Made long on purpose, one jump at a time: split over every core, a
        # walk of 2147483647 jumps may end before its progress shows.
        p = self.start(walk_path="one")
        p.type(b"100\n100\n" + LONG_WALK + b"\n")
        p.wait_for(b"inserire nmax\r\n")
        window = p.window()
        self.assertIsNotNone(window)
        self.assertEqual(xvfb.title(p.disp, window), NAME)
        seen = []
        while not p.output_waiting():
            t = xvfb.title(p.disp, window)
            if t != NAME and (not seen or seen[-1] != t):
                seen.append(t)
            time.sleep(0.02)
        p.wait_for(program.AGAIN)
        self.assertTrue(xvfb.wait_until(lambda: xvfb.title(p.disp, window) == NAME),
                        "the title goes back to the name when the walk ends")
        self.assertTrue(seen, "no progress was shown")
        done = []
        for t in seen:
            m = PROGRESS.fullmatch(t)
            self.assertIsNotNone(m, t)
            count, limit = (int(g.replace(" ", "")) for g in m.group(1, 2))
            self.assertEqual(limit, int(LONG_WALK))
            self.assertEqual(int(m.group(3)), count * 100 // limit, t)
            done.append(count)
        self.assertEqual(done, sorted(done))
        self.assertLess(done[-1], int(LONG_WALK))
        status, _, _ = p.finish(b"n\n")
        self.assertEqual(status, 0)


class SplitWalk(Desktop):
    def test_a_split_walk_grows_live_and_ends_as_the_surface(self):
        # Made long on purpose: the portable blocks, split over two threads
        # (CHAOS_THREADS forces a split on any machine), take seconds.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        env = dict(program.environment(self.server.display), CHAOS_THREADS="2")
        p = self.start(cwd=folder, env=env, walk_path="portable")
        p.type(b"100\n100\n" + LONG_WALK + b"\n")
        p.wait_for(b"inserire nmax\r\n")
        window = p.window()
        self.assertIsNotNone(window)
        pictures = []
        while not p.output_waiting():
            shown = xvfb.read_pixels(p.disp, window)
            if not pictures or pictures[-1] != shown:
                pictures.append(shown)
            time.sleep(0.02)
        p.wait_for(program.AGAIN)
        # The frame alone, then the dots or the path as they grow: two
        # pictures at least while the walk ran.
        self.assertGreaterEqual(len(pictures), 2, "the picture did not grow during the walk")
        finished = SaveKey.settled_pixels(p, window)
        self.assertNotEqual(pictures[0], finished)
        p.press_key(window, "s")
        file = f"{NAME}-001.png"
        self.assertTrue(SaveKey.title_becomes(p, window, f"{NAME}: saved {file}"))
        self.assertEqual(png.read_png(os.path.join(folder, file)), finished,
                         "the window does not show the surface")
        status, _, _ = p.finish(b"n\n")
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
