"""A Windows program started in a terminal under a window manager, under
Wine: its window never takes the keyboard from the terminal, on the first
pass or a later one, so that answers typed right after it opened reach the
program; a click still gives the window the keyboard. Runs CHAOS_PROGRAM in
xterm under openbox, on an Xvfb server of its own, typing through XTEST
into whatever has the focus, as a user would, once xterm's log shows the
prompt (Wine's console in a terminal drops what was typed before it)."""

import os
import subprocess
import tempfile
import unittest

from Xlib import X, XK
from Xlib.ext import xtest

import program
import xvfb

PROGRAM = os.environ["CHAOS_PROGRAM"]
# CTest runs these cases under Wine alone, with the first program (list_cases.py).
RUN_WITH_PROGRAM = "one"
WINDOWS_ONLY = True
HELPER = os.environ["CHAOS_HELPER"]
TITLE = program.title(PROGRAM)
YELLOW, WHITE = (252, 252, 84), (252, 252, 252)


def type_keys(disp, text):
    """Types `text` (digits, letters and "\n" for Return) into the window
    that has the focus."""
    for c in text:
        key = disp.keysym_to_keycode(XK.string_to_keysym("Return" if c == "\n" else c))
        xtest.fake_input(disp, X.KeyPress, key)
        xtest.fake_input(disp, X.KeyRelease, key)
    disp.sync()


def within(disp, window):
    """Whether the focus is on `window` or one of its subwindows."""
    focus = disp.get_input_focus().focus
    while isinstance(focus, type(window)) and focus.id not in (0, disp.screen().root.id):
        if focus.id == window.id:
            return True
        focus = focus.query_tree().parent
    return False


def framed(disp, window):
    """Whether the window manager has taken `window` in (put it in its frame)."""
    return window.query_tree().parent.id != disp.screen().root.id


def what_was_seen(disp, log_file):
    """For a failure message: the windows with the program's title, which
    window had the focus, and the end of what the terminal showed."""
    windows = [
        f"{w.id:#x} {'mapped' if w.get_attributes().map_state == X.IsViewable else 'unmapped'}"
        for w in xvfb.find_windows(disp, TITLE)
    ]
    focus = xvfb.focused(disp)
    focus_title = xvfb.title(disp, disp.create_resource_object("window", focus)) if focus else None
    with open(log_file, "rb") as f:
        shown = f.read()[-300:]
    return (
        f"windows titled {TITLE!r}: {windows or 'none'}; focus on {focus:#x} ({focus_title!r}); "
        f"the terminal's last output: {shown!r}"
    )


def let_the_window_manager_manage(display):
    """The test prefixes keep Wine's windows out of any window manager's
    hands (see wine_server.sh); this test's own prefix gives them back, as a
    user's Wine has them. Run on the test's display: the prefix's first
    Windows command starts its desktop there."""
    subprocess.run(
        [
            os.environ["CHAOS_WINE"],
            "reg",
            "add",
            r"HKCU\Software\Wine\X11 Driver",
            "/v",
            "Managed",
            "/d",
            "Y",
            "/f",
        ],
        env=program.environment(display),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        check=True,
    )


class Focus(unittest.TestCase):
    def test_the_terminal_keeps_the_focus_and_typed_answers_reach_the_program(self):
        with xvfb.Xvfb() as server, xvfb.WindowManager(
            server
        ), tempfile.TemporaryDirectory() as folder:
            let_the_window_manager_manage(server.display)
            status_file = os.path.join(folder, "status")
            log_file = os.path.join(folder, "log")
            command = f'"$CHAOS_WINE" "$CHAOS_PROGRAM"; echo $? > "{status_file}"'
            terminal_process = subprocess.Popen(
                [
                    "xterm",
                    "-T",
                    "terminal",
                    "-xrm",
                    "XTerm*allowTitleOps: false",
                    "-geometry",
                    "80x24+0+0",
                    "-l",
                    "-lf",
                    log_file,
                    "-e",
                    "sh",
                    "-c",
                    command,
                ],
                env=program.environment(server.display),
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
            )
            self.addCleanup(lambda: terminal_process.poll() is None and terminal_process.kill())
            disp = xvfb.connect(server.display)
            terminal = xvfb.wait_for_window(disp, "terminal", timeout=30)
            self.assertIsNotNone(terminal)
            self.assertTrue(
                xvfb.click_to_focus(disp, terminal), "a click gives the terminal the focus"
            )

            def shown(text, count):
                with open(log_file, "rb") as f:
                    return f.read().count(text) >= count

            self.assertTrue(xvfb.wait_until(lambda: shown(b"inserire xp", 1), timeout=60))
            # The first pass's answers, before any window of the program
            # exists: one at a time, each typed again when nothing at all
            # came of it (no echo, no next prompt), as a user types again
            # at a console still starting on a busy machine; and into the
            # terminal, clicked again when Wine's own windows, starting
            # beside the program, took the focus meanwhile.
            for text, prompt in (("100\n", b"inserire yp"), ("100\n", b"inserire nmax")):
                for _ in range(3):
                    before = os.path.getsize(log_file)
                    if not within(disp, terminal):
                        xvfb.click_to_focus(disp, terminal)
                    type_keys(disp, text)
                    if xvfb.wait_until(lambda: shown(prompt, 1), timeout=20):
                        break
                    if os.path.getsize(log_file) > before:
                        break
                self.assertTrue(shown(prompt, 1), f"no {prompt!r}; {what_was_seen(disp, log_file)}")
            type_keys(disp, "1000\n")
            again = 1
            for number in (1, 2):
                # Pass 1 opens the window; after the user closed it, pass 3
                # opens a new one. The next answers are typed the moment it
                # is on the screen, and must reach the program: the focus
                # never went to the window, not even for a moment.
                window = xvfb.wait_for_window(disp, TITLE, timeout=60)
                self.assertIsNotNone(
                    window, f"window {number} not shown; {what_was_seen(disp, log_file)}"
                )
                self.assertTrue(xvfb.wait_until(lambda: framed(disp, window), timeout=30))
                type_keys(disp, "s\n100\n100\n1000\n")
                again += 1
                self.assertTrue(
                    xvfb.wait_until(lambda: shown(b"ancora? s/n", again), timeout=60),
                    f"window {number}: the answers typed after it opened were lost; "
                    f"{what_was_seen(disp, log_file)}",
                )
                self.assertTrue(within(disp, terminal), f"window {number} took the focus")
                if number == 1:
                    xvfb.close_window(disp, window)
                    self.assertTrue(xvfb.wait_until(lambda: not xvfb.find_windows(disp, TITLE)))
                    type_keys(disp, "s\n100\n100\n1000\n")
                    again += 1

            self.assertTrue(xvfb.click_to_focus(disp, window), "a click gives the window the focus")
            # Back to the terminal (the window may cover where a click would go).
            terminal.set_input_focus(X.RevertToParent, X.CurrentTime)
            disp.sync()
            self.assertTrue(xvfb.wait_until(lambda: within(disp, terminal)))
            type_keys(disp, "n\n")
            self.assertTrue(
                xvfb.wait_until(
                    lambda: os.path.exists(status_file) and open(status_file).read() == "0\n",
                    timeout=60,
                ),
                "the program did not end with status 0 after n",
            )
            disp.close()


def windows_path(path):
    """`path` as the Windows programs see it, on Wine's drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class MinimizedConsole(unittest.TestCase):
    def test_the_window_opens_inside_the_work_area_and_shows_once_restored(self):
        # The answers typed ahead into a minimized console (as "start /min"
        # or a minimized shortcut starts it): a minimized window's rectangle
        # lies far off every screen, and a window beside it would never be
        # seen, then or after the console is restored; Wine does not tell
        # where the console will come back, so the window goes beside it
        # then. console_helper.exe (see test_console.py) minimizes the
        # console and restores it. The screen is as large as the first
        # test's, which started this prefix's Wine desktop and so gave it
        # its screen size.
        with xvfb.Xvfb() as server, xvfb.WindowManager(
            server
        ), tempfile.TemporaryDirectory() as folder:
            let_the_window_manager_manage(server.display)
            seen = os.path.join(folder, "seen")
            helper = program.start(
                HELPER,
                server.display,
                stderr=subprocess.DEVNULL,
                bufsize=0,
                args=[
                    windows_path(PROGRAM),
                    "minimize",
                    "type:100\\n100\\n1000\\n",
                    "show:ancora? s/n",
                    "restore",
                    "rects",
                    f"until:{windows_path(seen)}",
                    "rects",
                    "type:n\\n",
                    "show:premere Invio per chiudere",
                    "type:\\n",
                    "end",
                ],
            )
            self.addCleanup(lambda: helper.poll() is None and helper.kill())
            console = None
            while console is None:
                line = helper.stdout.readline().decode()
                if not line:
                    break
                if line.startswith("console "):
                    console = tuple(int(n) for n in line.split()[1:])
            disp = xvfb.connect(server.display)
            window = xvfb.wait_for_window(disp, TITLE, timeout=30) if console else None
            shows = window is not None and xvfb.wait_until(
                lambda: picture_shows(disp, window, console), timeout=30, interval=0.5
            )
            disp.close()
            open(seen, "w").close()
            out, _ = helper.communicate(timeout=120)
            lines = out.decode().splitlines()
            self.assertEqual(helper.returncode, 0, lines)
            self.assertIsNotNone(window, f"the window was never on the screen: {lines}")
            self.assertTrue(shows, "the picture never showed")
            rects = {}
            for line in lines[: lines.index("screen")]:
                name, *numbers = line.split()
                if name in ("program", "work"):
                    rects[name] = tuple(int(n) for n in numbers)
            work, rect = rects["work"], rects["program"]
            self.assertTrue(
                work[0] <= rect[0]
                and rect[2] <= work[2]
                and work[1] <= rect[1]
                and rect[3] <= work[3],
                (rect, work),
            )


def picture_shows(disp, window, console):
    """Whether the screen shows the frame's yellow and its white inside in
    `window` where the console window's rectangle `console` does not cover
    it."""
    root = disp.screen().root
    at = root.translate_coords(window, 0, 0)
    size = window.get_geometry()
    screen = xvfb.read_window(disp, root)
    colours = set()
    for y in range(max(0, at.y), min(len(screen), at.y + size.height)):
        for x in range(max(0, at.x), min(len(screen[0]), at.x + size.width)):
            if not (console[0] <= x < console[2] and console[1] <= y < console[3]):
                colours.add(screen[y][x])
    return YELLOW in colours and WHITE in colours


if __name__ == "__main__":
    unittest.main()
