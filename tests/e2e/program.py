"""Starts one of the programs as a subprocess with piped input, for the
end-to-end tests, and checks the shape of its error report.

The same tests run the Linux programs directly and the Windows .exe files
under Wine: CHAOS_LAUNCHER=wine selects Wine, with CHAOS_WINE the wine64
loader, WINEPREFIX a prepared prefix whose wineserver is running and
CHAOS_WINEPREFIX_NO_DISPLAY another for programs started with no display
(see wine_server.sh). Tests start programs only through start() and run(), and
find windows by title(); Session wraps start() for tests that type as they go.
A test that needs a walk still running asks jumps_lasting() for its length.
"""

import os
import re
import select
import subprocess
import sys
import tempfile
import time

import xvfb

REPORT = re.compile(rb"Runtime error (\d+) at 0x([0-9A-F]{8})\r\n((?:  0x[0-9A-F]{8}\r\n)+)\r\n\Z")

AGAIN = b"ancora? s/n\r\n"

NOT_IN_GRAPHICS = (
    b"Error: Not in graphics mode " b"(use InitGraph and test GraphResult afterwards)\n"
)

UNDER_WINE = os.environ.get("CHAOS_LAUNCHER", "") == "wine"

MAX_JUMPS = 2147483647  # the largest nmax


def prompts(*texts):
    """The console lines the program writes, each ended by CR LF."""
    return b"".join(t.encode() + b"\r\n" for t in texts)


def pass_prompts(passes):
    return prompts(*(["inserire xp", "inserire yp", "inserire nmax", "ancora? s/n"] * passes))


def title(program):
    """The title of `program`'s window: its file name, without ".exe" on Windows."""
    name = os.path.basename(program)
    return name[:-4] if UNDER_WINE and name.lower().endswith(".exe") else name


def environment(display=None):
    """The environment to start a program in: this one, without any display
    but `display` (an X display name, or None for a machine with none)."""
    env = {
        k: v
        for k, v in os.environ.items()
        if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")
    }
    if display:
        env["DISPLAY"] = display
    env.setdefault("DBUS_SESSION_BUS_ADDRESS", xvfb.NO_SESSION_BUS)
    return env


class _ErrorInFile(subprocess.Popen):
    """A Popen whose piped standard error goes through a file instead.

    Wine starts its desktop process (explorer.exe) from the first program
    that opens a window, and that process inherits the program's standard
    error for its own messages and keeps it open for seconds after the
    program ended; a pipe would then not reach its end with the program.
    """

    def __init__(self, args, **popen):
        self._error_file = None
        if popen.get("stderr") == subprocess.PIPE:
            self._error_file = tempfile.TemporaryFile()
            popen["stderr"] = self._error_file
        super().__init__(args, **popen)

    def communicate(self, input=None, timeout=None):
        out, err = super().communicate(input, timeout)
        if self._error_file is not None:
            self._error_file.seek(0)
            err = self._error_file.read()
        return out, err

    def __del__(self):
        if self._error_file is not None:
            self._error_file.close()
        super().__del__()


def start(program, display=None, args=(), walk_path=None, argv0=None, wrapper=(), **popen):
    """Starts `program` with the command-line arguments `args` on X display
    `display` (None: no display), with the Popen arguments `popen` (stdin,
    stdout and stderr default to pipes); `walk_path` ("one", "portable", ...)
    sets CHAOS_WALK_PATH. A Linux program can be given `argv0` in place of
    its path as argv[0], and be started by the command `wrapper` (strace
    and its options)."""
    for stream in ("stdin", "stdout", "stderr"):
        popen.setdefault(stream, subprocess.PIPE)
    popen.setdefault("env", environment(display))
    if walk_path:
        popen["env"] = dict(popen["env"], CHAOS_WALK_PATH=walk_path)
    if UNDER_WINE:
        if not popen["env"].get("DISPLAY"):
            popen["env"]["WINEPREFIX"] = os.environ["CHAOS_WINEPREFIX_NO_DISPLAY"]
        return _ErrorInFile([os.environ["CHAOS_WINE"], program, *args], **popen)
    if argv0 is not None:
        if wrapper:
            raise ValueError("argv0 and wrapper do not go together")
        return subprocess.Popen([argv0, *args], executable=program, **popen)
    return subprocess.Popen([*wrapper, program, *args], **popen)


def run(program, stdin_bytes, display=None, timeout=60, **popen):
    """Runs `program` to its end with `stdin_bytes` as its input (None: the
    stdin given in `popen`); returns a CompletedProcess."""
    r = _run_once(program, stdin_bytes, display, timeout, **popen)
    if UNDER_WINE and _wine_did_not_start(r):
        _note_retry(program)
        r = _run_once(program, stdin_bytes, display, timeout, **popen)
    return r


def _note_retry(program):
    """Tells of a start run again, on standard error and in the file
    CHAOS_WINE_RETRIES, which collects the whole Wine run's (wine_server.sh
    empties it at the start and counts it at the end)."""
    note = (
        f"{os.environ.get('CHAOS_TEST', '?')}: Wine ended {os.path.basename(program)} "
        "before it started (status 1, no output at all); running it again\n"
    )
    sys.stderr.write(note)
    retries = os.environ.get("CHAOS_WINE_RETRIES")
    if retries:
        with open(retries, "a") as f:  # one short append: whole lines from every test
            f.write(note)


def _wine_did_not_start(r):
    """Whether Wine ended the program with status 1 before the program's own
    code ran, as it rarely does on a busy machine (once in some thousands of
    starts here, with nothing on either stream). The programs never end that
    way themselves: their first prompt is written before anything can fail,
    and their status 1 comes with the graphics message on standard error.
    Only a run with both streams piped can show it."""
    return r.returncode == 1 and r.stdout == b"" and r.stderr == b""


def _run_once(program, stdin_bytes, display, timeout, **popen):
    if stdin_bytes is None:
        process = start(program, display, **popen)
    else:
        process = start(program, display, stdin=subprocess.PIPE, **popen)
    with process:
        try:
            out, err = process.communicate(stdin_bytes, timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise
    return subprocess.CompletedProcess(process.args, process.returncode, out, err)


def check_report(test, out, code):
    """Asserts that `out` ends with a well-formed run-time error report for
    `code` whose first call-chain line is the failing place; returns the
    output before it."""
    start_at = out.find(b"Runtime error")
    test.assertGreaterEqual(start_at, 0, out)
    m = REPORT.match(out[start_at:])
    test.assertIsNotNone(m, out[start_at:])
    test.assertEqual(int(m.group(1)), code)
    chain = m.group(3).split(b"\r\n")
    test.assertEqual(chain[0], b"  0x" + m.group(2))
    return out[:start_at]


class Session:
    """`program` running on the X server `server` (an xvfb.Xvfb), with a pipe
    to type into and one to read; extra keyword arguments go to start().
    Its output is read unbuffered, so that output_waiting() sees all that
    wait_for() has not read."""

    def __init__(self, program, server, **popen):
        self.title = title(program)
        popen.setdefault("bufsize", 0)
        self.process = start(program, server.display, **popen)
        self.disp = xvfb.connect(server.display)

    def type(self, text):
        self.process.stdin.write(text)
        self.process.stdin.flush()

    def wait_for(self, line, count=1):
        """Reads lines until `line` has come `count` times; returns what was read."""
        seen, out = 0, b""
        while seen < count:
            got = self.process.stdout.readline()
            if not got:
                raise AssertionError(f"ended before {line!r}: {out[-200:]!r}")
            out += got
            seen += got == line
        return out

    def press_key(self, window, name, control=False, shift=False):
        """Types the key `name` into `window`, with Ctrl held when `control`
        and Shift when `shift` (see xvfb.press_key). A Windows program under Wine takes the keyboard
        only once a click has activated its window, as on Windows: the
        window is clicked first and its focus awaited."""
        if UNDER_WINE and xvfb.focused(self.disp) != window.id:
            if not xvfb.click_to_focus(self.disp, window):
                raise AssertionError("a click did not give the window the focus")
        xvfb.press_key(self.disp, window, name, control=control, shift=shift)

    def output_waiting(self):
        return bool(select.select([self.process.stdout], [], [], 0)[0])

    def window(self):
        """The program's one window, once it is mapped."""
        return xvfb.wait_for_window(self.disp, self.title)

    def windows(self):
        return xvfb.count_windows(self.disp, self.title)

    def proc(self, field):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise KeyError(field)

    def stop(self):
        """Kills the program if it still runs, and lets go of its pipes and
        of the display connection; safe to call again."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream is not None:
                try:
                    stream.close()
                except OSError:
                    pass  # what was left to write has nobody to read it
        self._close_display()

    def finish(self, text=b""):
        out, err = self.process.communicate(text, timeout=60)
        self._close_display()
        return self.process.returncode, out, err

    def _close_display(self):
        if self.disp is not None:
            try:
                self.disp.close()
            except Exception:  # the server has gone already
                pass
            self.disp = None


def jump_seconds(program, server):
    """How long one jump of `program` takes one at a time (CHAOS_WALK_PATH=one),
    in seconds, in this build on this machine as loaded now. Measured in one
    run with its window on `server` (an xvfb.Xvfb): passes of more and more
    jumps, three of each size, until the fastest of them lasts a quarter of a
    second longer than the fastest pass of none. A busy machine can stall any
    one pass for a second, and stalls only ever add time: the fastest of
    three is the walk's own."""
    p = Session(program, server, walk_path="one")
    try:

        def fastest(answers):
            took = []
            for _ in range(3):
                began = time.monotonic()
                p.type(answers)
                p.wait_for(AGAIN)
                took.append(time.monotonic() - began)
            return min(took)

        p.type(b"100\n100\n0\n")  # the window opens
        p.wait_for(AGAIN)
        empty = fastest(b"s\n100\n100\n0\n")
        jumps = 1 << 20
        while True:
            took = fastest(b"s\n100\n100\n%d\n" % jumps) - empty
            if took >= 0.25 or jumps == MAX_JUMPS:
                return max(took, 0.0) / jumps
            jumps = min(MAX_JUMPS, jumps * 4)
    finally:
        p.stop()


def jumps_lasting(program, server, seconds):
    """A number of jumps (at most MAX_JUMPS) that `program` takes about
    `seconds` to walk one at a time (CHAOS_WALK_PATH=one), from jump_seconds:
    a walk that lasts as long in a sanitized build, under Wine or on a faster
    machine as here."""
    return max(1, min(MAX_JUMPS, int(seconds / max(jump_seconds(program, server), 1e-12))))
