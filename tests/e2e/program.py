"""Starts one of the programs as a subprocess with piped input, for the
end-to-end tests, and checks the shape of its error report.

The same tests run the Linux programs directly and the Windows .exe files
under Wine: CHAOS_LAUNCHER=wine selects Wine, with CHAOS_WINE the wine64
loader and WINEPREFIX a prepared prefix whose wineserver is running, and
WINEPREFIX-nodisplay its twin for programs started with no display (see
wine_server.sh). Tests start programs only through start() and run(), and
find windows by title().
"""

import os
import re
import subprocess
import tempfile

REPORT = re.compile(
    rb"Runtime error (\d+) at 0x([0-9A-F]{8})\r\n((?:  0x[0-9A-F]{8}\r\n)+)\r\n\Z")

NOT_IN_GRAPHICS = (b"Error: Not in graphics mode "
                   b"(use InitGraph and test GraphResult afterwards)\n")

UNDER_WINE = os.environ.get("CHAOS_LAUNCHER", "") == "wine"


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
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    if display:
        env["DISPLAY"] = display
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


def start(program, display=None, **popen):
    """Starts `program` on X display `display` (None: no display), with the
    Popen arguments `popen` (stdin, stdout and stderr default to pipes)."""
    for stream in ("stdin", "stdout", "stderr"):
        popen.setdefault(stream, subprocess.PIPE)
    popen.setdefault("env", environment(display))
    if UNDER_WINE:
        if not popen["env"].get("DISPLAY"):
            popen["env"]["WINEPREFIX"] = os.environ["WINEPREFIX"] + "-nodisplay"
        return _ErrorInFile([os.environ["CHAOS_WINE"], program], **popen)
    return subprocess.Popen([program], **popen)


def run(program, stdin_bytes, display=None, timeout=60, **popen):
    """Runs `program` to its end with `stdin_bytes` as its input (None: the
    stdin given in `popen`); returns a CompletedProcess."""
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
