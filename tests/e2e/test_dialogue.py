"""The dialogue of a program end to end: prompts byte for byte, the replies
to the number prompts and to the again question, failed reads, the end of
input and a machine with no display. Run with CHAOS_PROGRAM set to the
program's path; the passes that open graphics run under Xvfb. A dialogue
that differs is reported with the whole run (status, standard error), so that
a run that wrote nothing at all says how it ended."""

import os
import tempfile
import unittest

import cases
import program
import xvfb

PROGRAM = os.environ["CHAOS_PROGRAM"]
# CTest runs these cases once for each program (list_cases.py).
RUN_WITH_PROGRAM = "each"
display = None
# The three number prompts, by the name each asks for.
PROMPTS = (("xp", 0), ("yp", 1), ("nmax", 2))


def setUpModule():
    global display
    display = xvfb.Xvfb()
    display.start()


def tearDownModule():
    display.stop()


class Prompts(unittest.TestCase):
    def test_one_pass(self):
        # A typical run: three numbers, the picture, "n": status 0, only the dialogue.
        r = program.run(PROGRAM, b"100\n100\n5000\nn\n", display.display)
        self.assertEqual(r.stdout, program.pass_prompts(1), r)
        self.assertEqual(r.stderr, b"")
        self.assertEqual(r.returncode, 0)

    def test_empty_lines_are_skipped_without_a_new_prompt(self):
        r = program.run(PROGRAM, b"\n\n100\n  \t\n100\n\n0\nn\n", display.display)
        self.assertEqual(r.stdout, program.pass_prompts(1), r)
        self.assertEqual(r.returncode, 0)

    @cases.each(
        reply=(b"12 abc", b"-7", b"$1F", b"%101", b"$FFFFFFFF", b"\n40", b"+0", b"-2147483648"),
        prompt=PROMPTS,
    )
    def test_every_accepted_reply_at_every_prompt(self, reply, prompt):
        answers = [b"100", b"100", b"20"]
        answers[prompt] = reply
        r = program.run(PROGRAM, b"\n".join(answers) + b"\nn\n", display.display)
        self.assertEqual(r.stdout, program.pass_prompts(1), r)
        self.assertEqual(r.returncode, 0)

    def test_number_forms_and_crlf_input(self):
        r = program.run(PROGRAM, b"$64 rest\r\n%1100100\r\n-7\r\nno\r\n", display.display)
        self.assertEqual(r.stdout, program.pass_prompts(1), r)
        self.assertEqual(r.returncode, 0)


class ReplyFiles(unittest.TestCase):
    """Answers saved by an editor or a shell in any of the ways Windows
    saves text: each encoding of the same text reads the same."""

    ENCODINGS = (
        ("UTF-8", lambda t: t.encode()),
        ("UTF-8 with BOM", lambda t: t.encode("utf-8-sig")),
        ("UTF-16 LE", lambda t: b"\xff\xfe" + t.encode("utf-16-le")),
        ("UTF-16 BE", lambda t: b"\xfe\xff" + t.encode("utf-16-be")),
    )

    def run_file(self, data, **kwargs):
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.seek(0)
            return program.run(PROGRAM, None, stdin=f, **kwargs)

    def test_every_encoding_gives_the_same_dialogue_and_status(self):
        # Two passes with CR LF and a last line without its end; a failed
        # read at the second pass; each the same whatever the encoding.
        texts = (
            (
                "two passes",
                "100\r\n100\r\n$3E8\r\ns\r\n5 extra\r\n6\r\n10\r\nn",
                0,
                program.pass_prompts(2),
            ),
            (
                "failed read",
                "100\r\n100\r\n20\r\ns\r\n1,5\r\n",
                106,
                program.pass_prompts(1) + program.prompts("inserire xp"),
            ),
        )
        for name, text, status, dialogue in texts:
            for encoding, encode in self.ENCODINGS:
                with self.subTest(name, encoding=encoding):
                    r = self.run_file(encode(text), display=display.display)
                    self.assertEqual(r.returncode, status, r)
                    out = program.check_report(self, r.stdout, 106) if status else r.stdout
                    self.assertEqual(out, dialogue, r)

    def test_broken_utf16_is_a_failed_read(self):
        # A last odd byte, a lone surrogate: where a number is due, 106.
        le = b"\xff\xfe" + "100\r\n".encode("utf-16-le")
        for name, data in (
            ("odd byte count", le + b"5"),
            ("lone surrogate", le + b"\x00\xd8\r\x00"),
        ):
            with self.subTest(name):
                r = self.run_file(data)
                self.assertEqual(
                    program.check_report(self, r.stdout, 106),
                    program.prompts("inserire xp", "inserire yp"),
                    r,
                )
                self.assertEqual(r.returncode, 106)


class Again(unittest.TestCase):
    @cases.each(end=(b"n", b"no", b"nx"))
    def test_replies_that_go_on_and_replies_that_end(self, end):
        go_on = [b"N", b"s", b"si", b"", b" n", b"\tn", b"x"]
        answers = b"".join(b"1\n2\n3\n" + a + b"\n" for a in go_on + [end])
        r = program.run(PROGRAM, answers, display.display)
        self.assertEqual(r.stdout, program.pass_prompts(len(go_on) + 1), r)
        self.assertEqual(r.returncode, 0)

    def test_input_ending_at_the_again_question_ends_as_n_does(self):
        for answers in (b"1\n2\n300\n", b"1\n2\n300"):
            r = program.run(PROGRAM, answers, display.display)
            self.assertEqual(r.stdout, program.pass_prompts(1), r)
            self.assertEqual(r.returncode, 0)


class FailedRead(unittest.TestCase):
    # These stop before the graphics of the pass are opened, so they need no display.
    @cases.each(
        reply=(b"abc", b"12abc", b"1.5", b"0x10", b"2147483648", b"-", b"$", b"%2"), prompt=PROMPTS
    )
    def test_bad_replies_stop_with_106(self, reply, prompt):
        answers = b"5\n" * prompt + reply + b"\n1\n1\n1\nn\n"
        r = program.run(PROGRAM, answers)
        before = program.check_report(self, r.stdout, 106)
        self.assertEqual(
            before, program.prompts(*["inserire xp", "inserire yp", "inserire nmax"][: prompt + 1])
        )
        self.assertEqual(r.stderr, b"")
        self.assertEqual(r.returncode, 106)

    @cases.each(answers=(b"", b"5\n", b"5\n6\n\n\n"))
    def test_input_ending_at_a_number_prompt_is_a_failed_read(self, answers):
        r = program.run(PROGRAM, answers)
        program.check_report(self, r.stdout, 106)
        self.assertEqual(r.returncode, 106)

    def test_failed_read_in_a_later_pass(self):
        r = program.run(PROGRAM, b"1\n1\n10\ns\n1\nzz\n", display.display)
        before = program.check_report(self, r.stdout, 106)
        self.assertEqual(
            before, program.pass_prompts(1) + program.prompts("inserire xp", "inserire yp")
        )
        self.assertEqual(r.returncode, 106)

    def test_report_places_are_the_same_read_on_every_run(self):
        # The reported place is a real address of the failing read: the same
        # read gives the same low bits (ASLR moves whole pages only), and
        # another read gives another place.
        def place(answers):
            r = program.run(PROGRAM, answers)
            return r.stdout[r.stdout.find(b" at 0x") + 6 :][:8]

        first = place(b"x\n")
        self.assertEqual(place(b"x\n")[-3:], first[-3:])
        self.assertNotEqual(place(b"1\nx\n"), first)


class NoDisplay(unittest.TestCase):
    def test_no_display_gives_the_message_and_status_1(self):
        r = program.run(PROGRAM, b"100\n100\n5000\nn\n")
        self.assertEqual(
            r.stdout, program.prompts("inserire xp", "inserire yp", "inserire nmax"), r
        )
        self.assertEqual(r.stderr, program.NOT_IN_GRAPHICS)
        self.assertEqual(r.returncode, 1)


if __name__ == "__main__":
    unittest.main()
