"""Faults tried for real on a program: the window closed in the middle of a
walk, a failed read with the window open, standard output that cannot be
written, input that ends at each prompt, and a thousand passes in one run.
Run with CHAOS_PROGRAM set to the program's path; windows on Xvfb."""

import fcntl
import os
import subprocess
import tempfile
import time
import unittest

import cases
import program
import xvfb

SANITIZED = os.environ.get("CHAOS_SANITIZED", "")

PROGRAM = os.environ["CHAOS_PROGRAM"]
# CTest runs these cases once for each program (list_cases.py).
RUN_WITH_PROGRAM = "each"
server = None


def setUpModule():
    global server
    server = xvfb.Xvfb()
    server.start()


def tearDownModule():
    server.stop()


AGAIN = program.AGAIN


class WithProgram(unittest.TestCase):
    def start(self, **popen):
        p = program.Session(PROGRAM, server, **popen)
        self.addCleanup(p.stop)
        return p


# How long the walk lasts that a test closes the window in: well beyond the
# few tenths of a second it takes to find the window and see it go, and the
# few seconds that can take under Wine on a heavily loaded machine.
CLOSED_WALK_SECONDS = 10.0


class Faults(WithProgram):
    @cases.rows(
        "jumps walk_path",
        (
            ("a_short_walk", b"100000", None),
            # One jump at a time, the longest walk lasts seconds, and longer
            # than the run's limit under the sanitizers.
            ("the_longest_walk_one_jump_at_a_time", b"2147483647", "one"),
        ),
    )
    @unittest.skipIf(program.UNDER_WINE, "the display is Wine's; a Windows program has none")
    def test_a_display_that_refuses_the_window_after_the_walk_started(self, jumps, walk_path):
        # The program goes on with the frame and the walk once it has found
        # the display; the window's own connection is refused meanwhile, and
        # the pass ends as graphics that could not be opened do, before the
        # again question: at the walk's next progress report, so that a long
        # walk does not run on for a window it cannot have.
        display = xvfb.RefusingAfterTheFirst(int(server.display[1:]))
        self.addCleanup(display.close)
        r = program.run(
            PROGRAM, b"100\n100\n" + jumps + b"\nn\n", display.display, walk_path=walk_path
        )
        self.assertEqual((r.returncode, r.stderr), (1, program.NOT_IN_GRAPHICS))
        self.assertEqual(r.stdout, program.prompts("inserire xp", "inserire yp", "inserire nmax"))
        self.assertGreaterEqual(display.connections, 2, "the window's connection was not made")

    def test_window_closed_in_the_middle_of_a_long_walk(self):
        jumps = program.jumps_lasting(PROGRAM, server, CLOSED_WALK_SECONDS)
        p = self.start(walk_path="one")
        p.type(b"100\n100\n%d\n" % jumps)
        p.wait_for(b"inserire nmax\r\n")
        began = time.monotonic()
        window = p.window()
        self.assertIsNotNone(window)
        xvfb.close_window(p.disp, window)
        self.assertTrue(
            xvfb.wait_until(lambda: p.windows() == 0, timeout=10), "the window goes away"
        )
        self.assertFalse(
            p.output_waiting(),
            f"the walk of {jumps} jumps, measured to last {CLOSED_WALK_SECONDS} s, had "
            f"ended {time.monotonic() - began:.2f} s after it began, before the window went",
        )
        p.wait_for(AGAIN)
        p.type(b"s\n100\n100\n1000\n")
        p.wait_for(AGAIN)
        self.assertIsNotNone(p.window(), "the next pass opens a window")
        self.assertEqual(p.windows(), 1)
        status, _, err = p.finish(b"n\n")
        self.assertEqual(status, 0)
        self.assertEqual(err, b"")

    def test_failed_read_with_the_window_open_closes_it_first(self):
        p = self.start()
        p.type(b"1\n1\n100\n")
        p.wait_for(AGAIN)
        self.assertIsNotNone(p.window())
        p.type(b"s\n1\nzz\n")
        p.wait_for(b"inserire yp\r\n")
        report = p.process.stdout.readline()
        self.assertTrue(report.startswith(b"Runtime error 106 at 0x"), report)
        # The report is written only after the graphics were closed.
        self.assertEqual(p.windows(), 0)
        status, _, err = p.finish()
        self.assertEqual(status, 106)
        self.assertEqual(err, b"")

    def test_standard_output_that_cannot_be_written(self):
        with open("/dev/full", "wb") as full:
            r = program.run(PROGRAM, b"1\n1\n1\nn\n", server.display, stdout=full, timeout=30)
        self.assertEqual(r.returncode, 101)
        self.assertEqual(r.stderr, b"")

    # The run's time limit guards against a loop; the program ends as soon
    # as it sees the end.
    @cases.rows(
        "answers status",
        ((b"", 106), (b"1\n", 106), (b"1\n2\n", 106), (b"1\n2\n3\n", 0), (b"1\n2\n3\ns\n", 106)),
    )
    def test_input_ending_at_each_prompt(self, answers, status):
        r = program.run(PROGRAM, answers, server.display)
        self.assertEqual(r.returncode, status)
        self.assertEqual(r.stderr, b"")

    def test_a_thousand_passes_keep_one_window_and_no_growth(self):
        p = self.start()
        p.type(b"100\n100\n0\ns\n" * 20)
        p.wait_for(AGAIN, count=20)
        rss, threads = p.proc("VmRSS"), p.proc("Threads")
        self.assertEqual(p.windows(), 1)
        p.type(b"100\n100\n0\ns\n" * 979 + b"100\n100\n0\n")
        p.wait_for(AGAIN, count=980)
        self.assertEqual(p.windows(), 1)
        self.assertEqual(p.proc("Threads"), threads)
        self.assertLess(p.proc("VmRSS") - rss, 1024, "resident memory grows (KiB)")
        # The peak is the programs' own figure; ThreadSanitizer's shadow
        # memory and its state for each of the walk threads (started before
        # the first prompt) come on top of it several times over.
        if "thread" not in SANITIZED:
            self.assertLess(p.proc("VmHWM"), 40 * 1024, "peak resident memory (KiB)")
        status, _, _ = p.finish(b"n\n")
        self.assertEqual(status, 0)


def closing(fd):
    """A preexec_fn that starts the program with descriptor `fd` closed."""
    return lambda: os.close(fd)


class StandardDescriptors(WithProgram):
    @unittest.skipIf(program.UNDER_WINE, "Wine's process holds the descriptors, not the program")
    def test_closed_standard_error_is_not_taken_by_the_display_connection(self):
        p = self.start(stderr=None, preexec_fn=closing(2))
        p.type(b"100\n100\n1000\n")
        p.wait_for(AGAIN)
        self.assertIsNotNone(p.window())
        self.assertEqual(os.readlink(f"/proc/{p.process.pid}/fd/2"), "/dev/null")
        status, _, _ = p.finish(b"n\n")
        self.assertEqual(status, 0)

    @cases.rows("fd status", (("stdin", 0, 106), ("stdout", 1, 101)))
    def test_closed_input_and_output_fail_as_before(self, fd, status):
        r = program.run(
            PROGRAM,
            None,
            server.display,
            stdin=subprocess.DEVNULL,
            preexec_fn=closing(fd),
            timeout=30,
        )
        self.assertEqual(r.returncode, status)
        self.assertEqual(r.stderr, b"")
        if fd == 0:
            program.check_report(self, r.stdout, 106)

    def test_non_blocking_input_waits_for_what_is_typed(self):
        def non_blocking():
            fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)

        p = self.start(preexec_fn=non_blocking)

        def waiting():
            return p.process.poll() is None and not p.output_waiting()

        # Nothing typed yet, and then only the first line: each read must
        # wait for the next line, not fail.
        p.wait_for(b"inserire xp\r\n")
        self.assertTrue(xvfb.stays(waiting, 0.3), "the first read did not wait")
        p.type(b"100\n")
        p.wait_for(b"inserire yp\r\n")
        self.assertTrue(xvfb.stays(waiting, 0.3), "the second read did not wait")
        p.type(b"100\n50\n")
        p.wait_for(AGAIN)
        status, out, err = p.finish(b"n\n")
        self.assertEqual(status, 0)
        self.assertEqual(out, b"")
        self.assertEqual(err, b"")

    def test_a_reply_file_saved_with_a_byte_order_mark(self):
        with tempfile.TemporaryFile() as replies:
            replies.write(b"\xef\xbb\xbf100\r\n100\r\n50\r\nn\r\n")
            replies.seek(0)
            r = program.run(PROGRAM, None, server.display, stdin=replies, timeout=30)
        self.assertEqual(r.stdout, program.pass_prompts(1), r)
        self.assertEqual(r.returncode, 0)


if __name__ == "__main__":
    unittest.main()
