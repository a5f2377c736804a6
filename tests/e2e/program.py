"""Runs one of the programs as a subprocess with piped input, for the
end-to-end tests, and checks the shape of its error report."""

import os
import re
import subprocess

REPORT = re.compile(
    rb"Runtime error (\d+) at 0x([0-9A-F]{8})\r\n((?:  0x[0-9A-F]{8}\r\n)+)\r\n\Z")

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
