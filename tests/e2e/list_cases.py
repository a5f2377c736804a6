"""Lists the end-to-end cases for CMake to register one CTest test each.

Usage: list_cases.py SUFFIX PROGRAM... -- TEST_FILE...

Each TEST_FILE is imported (nothing runs: no server, no program) and its
unittest cases are listed, one line each, as tab-separated fields:

    FILE_STEM  PROGRAM  CLASS.METHOD

A file that sets RUN_WITH_PROGRAM = "each" is imported once for each
PROGRAM, with CHAOS_PROGRAM naming it (PROGRAM, then SUFFIX: ".exe" or
""), since a case may be there for one program and not the other;
RUN_WITH_PROGRAM = "one" takes the first PROGRAM alone. A file without it
runs once for each program when it has a module-level PROGRAM (taken from
CHAOS_PROGRAM), else once, PROGRAM "-". A file that sets WINDOWS_ONLY =
True has its cases listed under Wine alone (CHAOS_LAUNCHER=wine). The
environment is the tests' own (CHAOS_LAUNCHER, CHAOS_SANITIZED), so a case
skipped on this build at import (unittest.skipIf on its class or method) is
not listed."""

import importlib.util
import os
import sys
import unittest


def cases(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from cases(test)
        else:
            yield test


def skipped(test):
    method = getattr(test, test._testMethodName)
    return getattr(type(test), "__unittest_skip__", False) or getattr(
        method, "__unittest_skip__", False
    )


def listed(path, program):
    stem = os.path.splitext(os.path.basename(path))[0]
    if program != "-":
        os.environ["CHAOS_PROGRAM"] = f"/nonexistent/{program}{SUFFIX}"
    found = importlib.util.spec_from_file_location(stem, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module, [
        t for t in cases(unittest.TestLoader().loadTestsFromModule(module)) if not skipped(t)
    ]


SUFFIX = ""


def main(argv):
    global SUFFIX
    split = argv.index("--")
    SUFFIX, programs, files = argv[0], argv[1:split], argv[split + 1 :]
    # The test files name their programs and helpers by these variables at
    # import; the lister only needs the names.
    os.environ["CHAOS_PROGRAMS"] = " ".join(programs)
    for variable in (
        "CHAOS_PROGRAM",
        *(p.upper() for p in programs),
        "CHAOS_DRAWS_DOTS",
        "CHAOS_DRAWS_PATH",
        "CHAOS_HELPER",
        "CHAOS_BUILD_DIR",
        "WINEPREFIX",
    ):
        os.environ.setdefault(variable, "/nonexistent")
    for path in files:
        sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
        module, found = listed(path, programs[0])
        # A file that names no way but takes its program (PROGRAM, from
        # CHAOS_PROGRAM) runs once for each.
        run_with = getattr(
            module, "RUN_WITH_PROGRAM", "each" if hasattr(module, "PROGRAM") else None
        )
        if getattr(module, "WINDOWS_ONLY", False) and os.environ.get("CHAOS_LAUNCHER") != "wine":
            continue
        if run_with == "each":
            runs = [(programs[0], found)] + [(p, listed(path, p)[1]) for p in programs[1:]]
        elif run_with == "one":
            runs = [(programs[0], found)]
        elif run_with is None:
            runs = [("-", found)]
        else:
            sys.exit(f'{path}: RUN_WITH_PROGRAM is "each" or "one", not {run_with!r}')
        stem = os.path.splitext(os.path.basename(path))[0]
        for program, tests in runs:
            for test in tests:
                name = f"{type(test).__name__}.{test._testMethodName}"
                print(f"{stem}\t{program}\t{name}")


if __name__ == "__main__":
    main(sys.argv[1:])
