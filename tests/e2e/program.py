"""Runs one of the programs as a subprocess with piped input, for the
end-to-end tests, and checks the shape of its error report."""

import os
import re
import select
import subprocess

import xvfb

REPORT = re.compile(
    rb"Runtime error (\d+) at 0x([0-9A-F]{8})\r\n((?:  0x[0-9A-F]{8}\r\n)+)\r\n\Z")

AGAIN = b"ancora? s/n\r\n"

NOT_IN_GRAPHICS = (b"Error: Not in graphics mode "
                   b"(use InitGraph and test GraphResult afterwards)\n")


def prompts(*texts):
    """The console lines the program writes, each ended by CR LF."""
    return b"".join(t.encode() + b"\r\n" for t in texts)


def pass_prompts(passes):
    return prompts(*(["inserire xp", "inserire yp", "inserire nmax", "ancora? s/n"] * passes))


def run(program, stdin_bytes, display=None, timeout=60, stdout=subprocess.PIPE):
    """Runs `program` to its end; `display` is an X display name, or None
    for a machine with no display at all."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    if display:
        env["DISPLAY"] = display
    return subprocess.run([program], input=stdin_bytes, stdout=stdout,
                          stderr=subprocess.PIPE, env=env, timeout=timeout)


def check_report(test, out, code):
    """Asserts that `out` ends with a well-formed run-time error report for
    `code` whose first call-chain line is the failing place; returns the
    output before it."""
    start = out.find(b"Runtime error")
    test.assertGreaterEqual(start, 0, out)
    m = REPORT.match(out[start:])
    test.assertIsNotNone(m, out[start:])
    test.assertEqual(int(m.group(1)), code)
    chain = m.group(3).split(b"\r\n")
    test.assertEqual(chain[0], b"  0x" + m.group(2))
    return out[:start]


class Session:
    """`program` running on the X server `server` (an xvfb.Xvfb), with a pipe
    to type into and one to read; extra keyword arguments go to Popen."""

    def __init__(self, program, server, **popen):
        popen.setdefault("stderr", subprocess.PIPE)
        self.title = os.path.basename(program)
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=server.env(), **popen)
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
        """Kills the program if it still runs."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def finish(self, text=b""):
        out, err = self.process.communicate(text, timeout=60)
        self.disp.close()
        return self.process.returncode, out, err
