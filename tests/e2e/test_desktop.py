"""A program on a desktop, end to end: the window opens without taking the
keyboard from the terminal (under real window managers, openbox and
fluxbox), a display lost at any moment ends the program with a message,
reopening the window holds the X server's resources flat, S saves the
picture as a PNG file (through the one file it created, named after the
program), the title shows how far a long walk is, and a walk split over
several threads grows live in the window and ends as the surface. Run with
CHAOS_PROGRAM set to the program's path; each test starts an Xvfb server of
its own."""

import ctypes
import os
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zlib

import Xlib.ext

# python3-xlib 0.33 fails to connect to XWayland while it sets up RANDR's
# events; no test here needs RANDR.
Xlib.ext.__extensions__ = [e for e in Xlib.ext.__extensions__ if e[0] != "RANDR"]
from Xlib import X  # noqa: E402
from Xlib.ext import res  # noqa: E402

import cases
import desktops
import png
import program
import xvfb

PROGRAM = os.environ["CHAOS_PROGRAM"]
# CTest runs these cases once for each program (list_cases.py).
RUN_WITH_PROGRAM = "each"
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


# The window managers the focus is tried under: one that reads
# _NET_WM_USER_TIME, and one that reads only ICCCM's input hints. The test
# prefixes keep Wine's windows out of any window manager's hands (see
# wine_server.sh), so a Windows program is tried under openbox alone: under
# fluxbox the focus is found on the root window once Wine's window is up,
# where openbox puts it back on the terminal.
FOCUS_WINDOW_MANAGERS = ("openbox",) if program.UNDER_WINE else ("openbox", "fluxbox")


class Focus(unittest.TestCase):
    @cases.each(window_manager=FOCUS_WINDOW_MANAGERS)
    def test_the_terminal_keeps_the_focus_and_a_click_takes_it(self, window_manager):
        with xvfb.Xvfb() as server, xvfb.WindowManager(server, window_manager):
            self.focus_under(server)

    def focus_under(self, server):
        """The test under the window manager on `server`; all it started
        ends before the server does."""
        p = program.Session(PROGRAM, server)
        try:
            self.focus_of(p)
        finally:
            p.stop()

    def focus_of(self, p):
        disp = p.disp
        terminal = xvfb.open_terminal_window(disp)
        self.assertEqual(xvfb.focused(disp), terminal.id, "a click gives the terminal the focus")
        for answers in (b"100\n100\n1000\n", b"s\n100\n100\n1000\n"):
            p.type(answers)
            p.wait_for(program.AGAIN)
            window = p.window()
            self.assertIsNotNone(window)
            # The window manager acts on a new window within moments; the
            # focus must not move all through them.
            self.assertTrue(
                xvfb.stays(lambda: xvfb.focused(disp) == terminal.id, 1.0),
                f"the focus left the terminal for {xvfb.focused(disp):#x} (the new "
                f"window is {window.id:#x}, the root {disp.screen().root.id:#x})",
            )
            # The user closes the window; the next pass opens a new one.
            xvfb.close_window(disp, window)
            self.assertTrue(xvfb.wait_until(lambda: p.windows() == 0))
        p.type(b"s\n100\n100\n1000\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        self.assertTrue(xvfb.click_to_focus(disp, window), "a click gives the window the focus")
        status, _, _ = p.finish(b"n\n")
        self.assertEqual(status, 0)


# The desktops the window is tried on: today's Wayland compositors through
# their XWayland, where most users' X programs run, and the X window
# managers. weston activates every new X window whatever it asks for (its
# shell activates each new toplevel surface), so there the keyboard is not
# checked, only that the picture is seen.
DESKTOPS = (
    # name,    the terminal keeps the keyboard
    ("openbox", True),
    ("fluxbox", True),
    ("mutter", True),
    ("kwin", True),
    ("weston", False),
)


@unittest.skipIf(program.UNDER_WINE, "Wine's windows are tried under openbox alone (Focus)")
class Desktops(unittest.TestCase):
    @cases.rows("name keeps_keyboard", DESKTOPS)
    def test_the_picture_is_seen_whole_and_the_terminal_keeps_the_keyboard(
        self, name, keeps_keyboard
    ):
        why = desktops.unavailable(name)
        if why:
            self.skipTest(f"{name}: {why}")
        with xvfb.Xvfb(*desktops.SCREEN) as server, desktops.desktop(server, name) as d:
            self.seen_on(d, keeps_keyboard)

    def seen_on(self, d, keeps_keyboard):
        outer = xvfb.connect(d.server.display)
        disp = xvfb.connect(d.display)
        env = dict(program.environment(d.server.display), **d.inner_env)
        p = program.Session(PROGRAM, d, env=env, wrapper=d.wrapper)
        try:
            terminal = desktops.open_terminal(disp)

            # The user clicks the terminal where the desktop shows it.
            def clicked():
                box = desktops.find_color(desktops.screenshot(outer), desktops.TERMINAL_PIXEL)
                if box:
                    desktops.click_at(outer, box[0] + box[2] // 2, box[1] + box[3] // 2)
                return xvfb.wait_until(lambda: xvfb.focused(disp) == terminal.id, timeout=2)

            self.assertTrue(
                xvfb.wait_until(clicked, timeout=20), "a click gives the terminal the keyboard"
            )
            desktops.park_pointer(outer)
            for answers in (b"100\n100\n1000\n", b"s\n100\n100\n1000\n"):
                p.type(answers)
                p.wait_for(program.AGAIN)
                window = p.window()
                self.assertIsNotNone(window)
                # Nothing above it in the X stacking, and, where a compositor
                # draws it, all its pixels on the screen as it shows them (on a
                # plain X server its image is the screen's, covered or not).
                self.assertTrue(
                    xvfb.wait_until(lambda: desktops.uncovered(disp, window)),
                    "a window is stacked over the window",
                )
                if d.composited:
                    seen = xvfb.wait_until(
                        lambda: desktops.shown_whole(desktops.screenshot(outer), disp, window),
                        timeout=20,
                        interval=0.2,
                    )
                    self.assertTrue(seen, "the window's picture is not all on the screen")
                if keeps_keyboard:
                    self.assertTrue(
                        xvfb.stays(lambda: xvfb.focused(disp) == terminal.id, 1.0),
                        f"the keyboard left the terminal for {xvfb.focused(disp):#x} (the "
                        f"window is {window.id:#x})",
                    )
                xvfb.close_window(disp, window)
                self.assertTrue(xvfb.wait_until(lambda: p.windows() == 0))
            status, _, err = p.finish(b"n\n")
            self.assertEqual((status, err), (0, b""))
        finally:
            p.stop()
            disp.close()
            outer.close()

    @cases.each(name=("mutter", "weston"), moment=("during the walk", "at the question"))
    def test_a_compositor_lost_under_the_window_ends_the_program_with_a_message(self, name, moment):
        # Its XWayland goes with it: the X connection is lost, whatever the
        # server refused on its way out.
        why = desktops.unavailable(name)
        if why:
            self.skipTest(f"{name}: {why}")
        with xvfb.Xvfb(*desktops.SCREEN) as server, desktops.desktop(server, name) as d:
            env = dict(program.environment(d.server.display), **d.inner_env)
            p = program.Session(PROGRAM, d, env=env, wrapper=d.wrapper, walk_path="one")
            try:
                p.type(b"100\n100\n")
                p.wait_for(b"inserire nmax\r\n")
                p.type((LONG_WALK if moment == "during the walk" else b"1000") + b"\n")
                if moment == "at the question":
                    p.wait_for(program.AGAIN)
                self.assertIsNotNone(p.window())
                d.kill_compositor()
                p.process.wait(timeout=30)
                out, err = p.process.communicate()
                self.assertEqual((p.process.returncode, err), (1, LOST), out[-200:])
            finally:
                p.stop()


# The title bar libdecor's cairo plugin draws for an active window, and
# where its close button is, from the bar's right end.
ACTIVE_TITLE_BAR = 0x080706
CLOSE_FROM_RIGHT = 17
# The bar of a window weston has not activated (a reopened window may open
# so, under the pointer left elsewhere).
INACTIVE_TITLE_BAR = 0x303030


def title_bar(shot):
    """The box of the program's title bar in the screenshot, active or not."""
    return desktops.find_color(shot, ACTIVE_TITLE_BAR) or desktops.find_color(
        shot, INACTIVE_TITLE_BAR
    )


def wayland_environment(d):
    """The environment of a program on its own Wayland backend in the
    desktop `d` (SDL_VIDEODRIVER=wayland asks for it, as does the lack of
    an X display)."""
    return dict(program.environment(), **d.inner_env, SDL_VIDEODRIVER="wayland")


@unittest.skipIf(program.UNDER_WINE, "the Wayland backend is the Linux programs'")
class NativeWayland(unittest.TestCase):
    """The programs on a Wayland compositor itself (no X display), under
    weston and mutter nested in an Xvfb: the window is drawn with libdecor's
    frame."""

    def setUp(self):
        why = desktops.unavailable("weston")
        if why:
            self.skipTest(f"weston: {why}")

    def start(self, d, wrapper=None, **popen):
        env = wayland_environment(d)
        env.pop("DISPLAY", None)
        p = program.Session(PROGRAM, d, env=env, wrapper=wrapper or d.wrapper, **popen)
        self.addCleanup(p.stop)
        return p

    @cases.each(name=("weston", "mutter"))
    def test_the_window_closed_with_its_button_and_reopened_five_times(self, name):
        why = desktops.unavailable(name)
        if why:
            self.skipTest(f"{name}: {why}")
        with xvfb.Xvfb(*desktops.SCREEN) as server, desktops.desktop(server, name) as d:
            outer = xvfb.connect(server.display)
            p = self.start(d)
            # Off the output first, as after every close below: a click that
            # finds weston's pointer where it started goes to the output's
            # top left corner, to its panel's terminal launcher, and the
            # terminal it starts may cover the title bar.
            desktops.park_pointer(outer)
            p.type(b"100\n100\n1000\n")
            p.wait_for(program.AGAIN)
            for _ in range(5):
                # Where it stays: mutter shows a new window growing into
                # its place.
                seen = [None]

                def bar_settled():
                    last, seen[0] = seen[0], title_bar(desktops.screenshot(outer))
                    return seen[0] if seen[0] is not None and seen[0] == last else None

                bar = xvfb.wait_until(bar_settled, timeout=20, interval=0.2)
                self.assertIsNotNone(bar, "no window's title bar on the screen")

                # Clicked again, as a user would, when the compositor
                # took the first click for the pointer's entry. Closed once
                # the program has let go of its connection to the
                # compositor, which it keeps while a window is open: what
                # the screen shows tells it less well (a hovered close
                # button narrows the bar, and weston may leave a piece of it
                # on the screen until something is drawn there).
                # The bar is as wide as the window, which opens at scale 1
                # on the nested output; measured from its left end, as a
                # button under the pointer is drawn in another colour.
                def closed():
                    desktops.click_at(
                        outer,
                        bar[0] + xvfb.SURFACE_WIDTH - CLOSE_FROM_RIGHT,
                        bar[1] + bar[3] // 2,
                    )
                    return xvfb.wait_until(lambda: sockets_of(p.process.pid) == 0, timeout=3)

                self.assertTrue(
                    xvfb.wait_until(closed, timeout=20), "the close button did not close the window"
                )
                desktops.park_pointer(outer)
                p.type(b"s\n100\n100\n1000\n")
                p.wait_for(program.AGAIN)
            status, _, err = p.finish(b"n\n")
            self.assertEqual((status, err), (0, b""))
            outer.close()

    # weston is killed at moments from the nmax answer on, each in a run of
    # its own: while SDL connects and the window is made, once its frame is
    # on the screen during a long walk, and at the question after a pass.
    @cases.rows(
        "moment delay",
        [("after the answer", delay) for delay in (0, 5, 10, 20, 50, 100, 200)]
        + [("during the walk", None), ("at the question", None)],
    )
    def test_a_compositor_lost_at_any_moment_ends_the_program_with_a_message(self, moment, delay):
        # Before the window is up the graphics could not be opened; after,
        # the connection is lost.
        with xvfb.Xvfb(*desktops.SCREEN) as server, desktops.desktop(server, "weston") as d:
            outer = xvfb.connect(server.display)
            p = self.start(d, walk_path="one")
            p.type(b"100\n100\n")
            p.wait_for(b"inserire nmax\r\n")
            if moment == "at the question":
                p.type(b"1000\n")
                p.wait_for(program.AGAIN)
            else:
                p.type(LONG_WALK + b"\n")
            if delay is not None:
                time.sleep(delay / 1000)
            else:
                self.assertTrue(
                    xvfb.wait_until(
                        lambda: desktops.find_color(desktops.screenshot(outer), ACTIVE_TITLE_BAR),
                        timeout=20,
                        interval=0.2,
                    )
                )
            outer.close()
            d.kill()
            # At once, with its input still open: the end of the input would
            # end it too.
            p.process.wait(timeout=30)
            out, err = p.process.communicate()
            self.assertEqual(p.process.returncode, 1, (out[-200:], err))
            if delay is None:
                self.assertEqual(err, LOST)
            else:
                self.assertIn(err, (program.NOT_IN_GRAPHICS, LOST))

    # A native Wayland window beside a terminal of the tests' own that tells
    # where the keyboard is. weston and mutter give a new toplevel the
    # keyboard, whatever it asks for (Wayland offers a window no way to
    # decline it): the terminal says it left as the window mapped. What
    # holds: the picture is all on the screen, pixel for pixel as the same
    # pass shows on X11, S typed then saves it, and a click on the terminal
    # brings the keyboard back.
    @cases.rows("name keeps_keyboard", [("weston", False), ("mutter", False)])
    def test_the_picture_is_seen_whole_beside_a_wayland_terminal(self, name, keeps_keyboard):
        why = desktops.unavailable(name)
        if why:
            self.skipTest(f"{name}: {why}")
        picture = picture_on_x11(b"100\n100\n1000\n")
        # Where the program inside the desktop and the test both see it.
        folder = tempfile.mkdtemp(dir=os.environ.get("CHAOS_BUILD_DIR"))
        self.addCleanup(shutil.rmtree, folder)
        with xvfb.Xvfb(*desktops.SCREEN) as server, desktops.desktop(
            server, name
        ) as d, desktops.WaylandTerminal(d) as terminal:
            outer = xvfb.connect(server.display)
            try:
                self.seen_beside(d, terminal, outer, picture, folder, keeps_keyboard)
            finally:
                outer.close()

    def seen_beside(self, d, terminal, outer, picture, folder, keeps_keyboard):
        self.assertTrue(xvfb.wait_until(terminal.shown, timeout=20), "no terminal")
        desktops.park_pointer(outer)

        # Clicked again, as a user would, while the compositor lets the
        # click pass; the pointer stays on the output meanwhile (one that
        # comes back onto it may find its first motion taken for another).
        def clicked():
            box = desktops.find_color(desktops.screenshot(outer), desktops.TERMINAL_PIXEL)
            if box:
                desktops.click_at(outer, box[0] + box[2] // 2, box[1] + box[3] // 2)
            return xvfb.wait_until(terminal.has_keyboard, timeout=2)

        self.assertTrue(
            xvfb.wait_until(clicked, timeout=20),
            f"a click gives the terminal the keyboard: {terminal.said}",
        )
        desktops.park_pointer(outer)  # out of the picture
        # nsenter would start the program in the namespace's root folder.
        wrapper = d.wrapper[:-1] + [f"--wd={folder}", "--"]
        p = self.start(d, wrapper=wrapper)
        p.type(b"100\n100\n1000\n")
        p.wait_for(program.AGAIN)
        if keeps_keyboard:
            self.assertTrue(xvfb.stays(terminal.has_keyboard, 1.0), terminal.said)
        else:
            self.assertTrue(
                xvfb.wait_until(lambda: not terminal.has_keyboard()),
                f"the window did not take the keyboard: {terminal.said}",
            )
        seen = xvfb.wait_until(
            lambda: desktops.picture_seen_whole(desktops.screenshot(outer), picture),
            timeout=20,
            interval=0.2,
        )
        self.assertTrue(seen, "the window's picture is not all on the screen")
        if not keeps_keyboard:
            desktops.type_key(outer, d, "s")
            saved = os.path.join(folder, f"{NAME}-001.png")
            self.assertEqual(
                xvfb.wait_until(lambda: read_whole_png(saved), timeout=20),
                picture,
                "S did not save the picture",
            )
        self.assertTrue(
            xvfb.wait_until(clicked, timeout=20),
            f"a click gives the terminal the keyboard back: {terminal.said}",
        )
        status, _, err = p.finish(b"n\n")
        self.assertEqual((status, err), (0, b""))

    @cases.each(case=("no compositor", "no seat"))
    def test_no_compositor_or_one_without_a_seat_ends_the_first_pass_with_a_message(self, case):
        # SDL 2.26's SDL_Init crashes on a compositor without a seat.
        with xvfb.Xvfb() as server, desktops.desktop(server, "weston-headless") as d:
            env = wayland_environment(d)
            if case == "no compositor":
                env["WAYLAND_DISPLAY"] = "nothing-here"
            r = program.run(PROGRAM, b"100\n100\n1000\nn\n", env=env, wrapper=d.wrapper)
            self.assertEqual((r.returncode, r.stderr), (1, program.NOT_IN_GRAPHICS))
            self.assertEqual(
                r.stdout, program.prompts("inserire xp", "inserire yp", "inserire nmax")
            )


def sockets_of(pid):
    """How many sockets the process `pid` has open."""
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            count += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:")
        except FileNotFoundError:
            pass
    return count


def read_whole_png(path):
    """The picture of the PNG file `path`, or None while it is missing or
    not yet all written."""
    try:
        return png.read_png(path)
    except (OSError, ValueError, struct.error, zlib.error):
        return None


def picture_on_x11(answers):
    """The picture the pass of `answers` ends with, as the program shows it
    on a plain X server (read_pixels' rows): the walk's numbers come from a
    generator of a fixed start, so every run draws the same."""
    with xvfb.Xvfb() as server:
        p = program.Session(PROGRAM, server)
        try:
            p.type(answers)
            p.wait_for(program.AGAIN)
            return xvfb.settled_pixels(p.disp, p.window())
        finally:
            p.stop()


def stop_server(server, window):
    server.stop()


def kill_client(server, window):
    subprocess.run(
        ["xkill", "-id", str(window.id)],
        env=server.env(),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        check=True,
    )


# The moments a display is lost at while the window opens: right after the
# nmax answer and some milliseconds after it (the connection is being made,
# SDL starts, the window is made), when the window is created, and when it
# is mapped.
OPENING_MOMENTS = [
    (f"{delay}ms_after_the_answer", "after the answer", delay)
    for delay in (0, 2, 5, 10, 15, 20, 30, 50, 100)
] + [
    ("at_the_windows_creation", "at the window's creation", X.CreateNotify),
    ("at_the_windows_map", "at the window's map", X.MapNotify),
]


class LostDisplay(Desktop):
    @cases.each(lose=(stop_server, kill_client))
    @unittest.skipIf(
        program.UNDER_WINE, "the display is Wine's; a Windows program has none to lose"
    )
    def test_a_lost_display_ends_the_program_with_a_message(self, lose):
        p = self.start()
        p.type(b"100\n100\n1000\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        self.assertIsNotNone(window)
        lose(self.server, window)
        out, err = p.process.communicate(timeout=30)
        self.assertEqual(p.process.returncode, 1)
        self.assertEqual(err, LOST)
        self.assertEqual(out, b"")

    @cases.rows("moment when", OPENING_MOMENTS)
    @unittest.skipIf(
        program.UNDER_WINE, "the display is Wine's; a Windows program has none to lose"
    )
    def test_a_display_lost_while_the_window_opens_ends_the_program_with_a_message(
        self, moment, when
    ):
        # The server is killed at one of the moments from the nmax answer to
        # the new window's map (OPENING_MOMENTS), in a run of its own.
        # Whatever the moment, the program ends with status 1 and a message:
        # graphics that could not be opened, before its window was shown; a
        # lost connection, after.
        watcher = xvfb.connect(self.server.display)
        watcher.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        watcher.sync()
        # A walk that outlasts every moment, so that the program cannot
        # reach the end of its pass before the loss.
        p = self.start(walk_path="one")
        p.type(b"100\n100\n")
        p.wait_for(b"inserire nmax\r\n")
        p.type(LONG_WALK + b"\n")
        if moment == "after the answer":
            time.sleep(when / 1000)
        else:
            self.assertTrue(wait_for_event(watcher, when), f"no {moment}")
        watcher.close()
        self.server.kill()
        out, err = p.process.communicate(timeout=30)
        self.assertEqual(p.process.returncode, 1, (out, err))
        self.assertIn(err, (program.NOT_IN_GRAPHICS, LOST))


LOST = b"Error: lost the connection to the display\n"


def wait_for_event(disp, kind, timeout=10.0):
    """Whether an event of type `kind` comes on `disp` within `timeout`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        while disp.pending_events():
            if disp.next_event().type == kind:
                return True
        select.select([disp.fileno()], [], [], max(0.0, deadline - time.monotonic()))
    return False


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
        # The file it tried is named: in the folder's path where the system
        # still knows it (Wine does), else alone.
        failed = f"{NAME}-001.png: No such file or directory"
        self.assertTrue(
            xvfb.wait_until(
                lambda: (xvfb.title(p.disp, window) or "").startswith(
                    f"{NAME}: could not save the picture: "
                )
                and xvfb.title(p.disp, window).endswith(failed),
                timeout=30,
            ),
            xvfb.title(p.disp, window),
        )
        p.type(b"s\n100\n100\n10\n")
        p.wait_for(program.AGAIN)
        status, out, err = p.finish(b"n\n")
        self.assertEqual((status, out, err), (0, b"", b""))

    @unittest.skipIf(program.UNDER_WINE, "Linux's symbolic links, strace and inotify")
    def test_a_link_put_in_place_of_the_new_file_is_never_followed(self):
        # Each file the save creates is replaced by a symbolic link to a file
        # of someone else's, the moment it appears (inotify), as a racer in
        # the same directory would; the program runs under strace, which
        # slows its calls down. The picture still goes only into the file
        # the program created, which it opened once, exclusively.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        target = os.path.join(folder, "someone-else's")
        with open(target, "wb") as f:
            f.write(b"not to be overwritten\n")
        trace = os.path.join(folder, "trace")
        env = program.environment(self.server.display)
        # LeakSanitizer does not run under a tracer.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        p = self.start(
            cwd=folder,
            env=env,
            wrapper=["strace", "-f", "-qq", "-e", "trace=open,openat,creat", "-o", trace],
        )
        p.type(b"100\n100\n1000\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        files = [f"{NAME}-{number:03d}.png" for number in range(1, 6)]
        with LinkPlanter(folder, target):
            for file in files:
                p.press_key(window, "s")
                self.assertTrue(self.title_becomes(p, window, f"{NAME}: saved {file}"))
        status, _, err = p.finish(b"n\n")
        self.assertEqual((status, err), (0, b""))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"not to be overwritten\n")
        for file in files:
            self.assertEqual(os.readlink(os.path.join(folder, file)), target, file)
        # Every open of a picture's name creates it exclusively; a name
        # taken (EEXIST) is passed over; each file is opened once.
        with open(trace) as f:
            opens = [line for line in f if ".png" in line]
        self.assertTrue(all("O_CREAT|O_EXCL" in line for line in opens), opens)
        opened = [re.search(r'"([^"]*)"', line).group(1) for line in opens if "= -1" not in line]
        self.assertEqual(opened, files, opens)

    @unittest.skipIf(program.UNDER_WINE, "a file size limit and its signal are Linux's")
    def test_a_picture_that_cannot_be_written_leaves_no_file(self):
        # A file size limit far below any picture: the file is created and
        # its first write fails (EFBIG, the limit's signal ignored).
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        p = self.start(cwd=folder, preexec_fn=small_files)
        p.type(b"100\n100\n1000\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        p.press_key(window, "s")
        self.assertTrue(
            self.title_becomes(
                p,
                window,
                f"{NAME}: could not save the picture: {folder}/{NAME}-001.png: File too large",
            ),
            xvfb.title(p.disp, window),
        )
        self.assertEqual(os.listdir(folder), [])
        status, _, err = p.finish(b"n\n")
        self.assertEqual((status, err), (0, b""))

    @cases.each(argv0=("", "x" * 300, "-"))
    @unittest.skipIf(program.UNDER_WINE, "argv[0] is Wine's")
    def test_the_file_is_named_after_the_program_whatever_its_argv0(self, argv0):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        p = self.start(cwd=folder, argv0=argv0)
        p.type(b"100\n100\n1000\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        self.assertIsNotNone(window, f"no window titled {NAME}")
        p.press_key(window, "s")
        self.assertTrue(self.title_becomes(p, window, f"{NAME}: saved {NAME}-001.png"))
        self.assertEqual(os.listdir(folder), [f"{NAME}-001.png"])
        status, _, err = p.finish(b"n\n")
        self.assertEqual((status, err), (0, b""))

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


class LinkPlanter:
    """While in use, replaces every PNG file created in `folder` with a
    symbolic link to `target` the moment inotify reports it (IN_CREATE), by
    renaming a link made beforehand over it, from a thread of its own."""

    IN_CREATE = 0x100
    IN_NONBLOCK = os.O_NONBLOCK

    def __init__(self, folder, target):
        self.folder = folder
        self.target = target
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_CREATE) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.stop_r, self.stop_w = os.pipe()
        self.thread = threading.Thread(target=self._run)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        os.write(self.stop_w, b"x")
        self.thread.join()
        for fd in (self.fd, self.stop_r, self.stop_w):
            os.close(fd)

    def _run(self):
        link = os.path.join(self.folder, ".link")
        while True:
            ready = select.select([self.fd, self.stop_r], [], [])[0]
            if self.stop_r in ready:
                return
            data = os.read(self.fd, 65536)
            at = 0
            while at < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16 : at + 16 + length].rstrip(b"\0").decode()
                at += 16 + length
                if name.endswith(".png"):
                    os.symlink(self.target, link)
                    os.replace(link, os.path.join(self.folder, name))


class ServerResources(Desktop):
    @unittest.skipIf(program.UNDER_WINE, "Wine's own processes hold the window's resources")
    def test_fifty_reopenings_hold_what_the_server_keeps_for_the_program(self):
        p = self.start()
        p.type(b"100\n100\n1000\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        self.assertIsNotNone(window)
        first = resources_of(p.disp, p.process.pid)
        self.assertGreater(first.get("WINDOW", 0), 0, first)
        for _ in range(50):
            xvfb.close_window(p.disp, window)
            self.assertTrue(xvfb.wait_until(lambda: p.windows() == 0))
            p.type(b"s\n100\n100\n1000\n")
            p.wait_for(program.AGAIN)
            window = p.window()
            self.assertIsNotNone(window)
        self.assertEqual(resources_of(p.disp, p.process.pid), first)
        status, _, err = p.finish(b"n\n")
        self.assertEqual((status, err), (0, b""))


def resources_of(disp, pid):
    """What the X server holds for the clients of process `pid`, by the
    X-Resource extension: {resource type name: count}."""
    ids = disp.res_query_client_ids([{"client": 0, "mask": res.LocalClientPIDMask}]).ids
    clients = [i.spec.client for i in ids if i.value and i.value[0] == pid]
    counts = {}
    for client in clients:
        for kind in disp.res_query_client_resources(client).types:
            name = disp.get_atom_name(kind.resource_type)
            counts[name] = counts.get(name, 0) + kind.count
    return counts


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
        self.assertTrue(
            xvfb.wait_until(lambda: xvfb.title(p.disp, window) == NAME),
            "the title goes back to the name when the walk ends",
        )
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
        # (CHAOS_THREADS forces a split on any machine), every jump made
        # (CHAOS_SATURATION), take seconds.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        env = dict(
            program.environment(self.server.display), CHAOS_THREADS="2", CHAOS_SATURATION="off"
        )
        p = self.start(cwd=folder, env=env, walk_path="portable")
        # A first pass of one jump puts the window up; the window opens
        # alongside a walk, and the path of the lines is nearly whole
        # within the tens of milliseconds that takes. The long walk starts
        # only once the picture before it has been read.
        p.type(b"100\n100\n1\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        self.assertIsNotNone(window)
        p.type(b"s\n100\n100\n")
        p.wait_for(b"inserire nmax\r\n")
        pictures = [SaveKey.settled_pixels(p, window)]
        p.type(LONG_WALK + b"\n")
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
        self.assertEqual(
            png.read_png(os.path.join(folder, file)),
            finished,
            "the window does not show the surface",
        )
        status, _, _ = p.finish(b"n\n")
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
