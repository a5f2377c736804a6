"""The programs of cmake/programs.cmake, in its order, and what each one's
program.cmake says, for the Python scripts: read through scripts/packages.sh
(chaos_programs, chaos_program_fact), the one place that parses them."""

import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _ask(command):
    return subprocess.run(
        ["bash", "-c", f"source scripts/packages.sh && {command}"],
        cwd=ROOT,
        check=True,
        capture_output=True,
        text=True,
    ).stdout.strip()


def names():
    """The programs' names."""
    return _ask("chaos_programs").split()


def fact(name, what):
    """What program `name`'s program.cmake sets `what` to ("" when nothing)."""
    return _ask(f"chaos_program_fact {name} {what}")
