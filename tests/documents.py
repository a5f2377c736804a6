"""What docs/testing.md says of the tests, against the tests CTest has in this
build (ctest --show-only=json-v1): that every test carries the labels the
table under "Picking tests" gives the tests of its kind, and no other; and
that every end-to-end case, each row of a table among them, is a CTest test
of its own, named as the document says. Run with CHAOS_CTEST (the ctest
command) and CHAOS_BUILD_DIR set, by the tests of the same names."""

import importlib.util
import json
import os
import re
import subprocess
import sys
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTING = os.path.join(SOURCE, "docs", "testing.md")
E2E = os.path.join(SOURCE, "tests", "e2e")
sys.path.insert(0, E2E)
# What the test files read as they load and a test's environment may not
# hold: under Wine each test's prefix comes as it starts.
LOAD_DEFAULTS = {"WINEPREFIX": "/nonexistent", "CHAOS_HELPER": "/nonexistent"}


class Test:
    """One CTest test, with what its labels depend on."""

    def __init__(self, entry):
        self.name = entry["name"]
        self.command = entry.get("command", [])
        properties = {p["name"]: p["value"] for p in entry.get("properties", [])}
        self.labels = set(properties.get("LABELS", []))
        self.env = dict(v.split("=", 1) for v in properties.get("ENVIRONMENT", []))
        # The folder under tests/ (of the source or of the build) that the
        # test's program or script is in, "" for tests/ itself.
        self.folder = None
        for part in self.command:
            found = re.search(r"/tests/(?:([^/]+)/)?[^/]+$", part)
            if found:
                self.folder = found.group(1) or ""
                break
        self.program = os.path.basename(self.command[0]) if self.command else ""

    def runs(self, script):
        return any(os.path.basename(part) == script for part in self.command)


# Which tests each label of the table holds, as the table says it.
ROWS = {
    "unit": lambda t: t.folder == "unit" or t.program == "pacer_test" or t.runs("documents.py"),
    "window": lambda t: (t.folder == "window" and t.program != "pacer_test") or t.folder == "e2e",
    "e2e": lambda t: t.folder == "e2e",
    "threads": lambda t: t.program in ("split_walk_test", "pace_test", "saturated_walk_test"),
    "long": lambda t: t.name == "long_walk" or t.folder in ("package", "fuzz"),
    "package": lambda t: t.folder == "package",
    "fuzz": lambda t: t.folder == "fuzz",
    "web": lambda t: t.folder == "web",
}


def ctest_tests():
    out = subprocess.run(
        [os.environ["CHAOS_CTEST"], "--show-only=json-v1"],
        cwd=os.environ["CHAOS_BUILD_DIR"],
        check=True,
        capture_output=True,
    ).stdout
    return [Test(entry) for entry in json.loads(out)["tests"]]


def label_table():
    """The labels of the table under "Picking tests": its first column, and
    those its rows name as a second label ("label `package` too")."""
    with open(TESTING, encoding="utf-8") as f:
        text = f.read()
    section = text.split("## Picking tests", 1)[1].split("\n## ", 1)[0]
    rows = [line for line in section.splitlines() if re.match(r"\| `[a-z0-9]+` \|", line)]
    labels = {re.match(r"\| `([a-z0-9]+)` \|", row).group(1) for row in rows}
    for row in rows:
        labels.update(re.findall(r"label `([a-z0-9]+)` too", row))
    return labels


class Labels(unittest.TestCase):
    def test_the_table_names_every_label(self):
        self.assertEqual(label_table(), set(ROWS))

    def test_each_test_carries_the_labels_of_its_rows(self):
        tests = ctest_tests()
        self.assertTrue(tests)
        wrong = [
            (t.name, sorted(t.labels), sorted(k for k, holds in ROWS.items() if holds(t)))
            for t in tests
            if not t.labels or t.labels != {k for k, holds in ROWS.items() if holds(t)}
        ]
        self.assertEqual(wrong, [], "(test, its labels, the table's)")


def cases(module):
    """The cases unittest finds in `module`, as Class.method, but those it
    skips as the module is loaded (unittest.skipIf)."""

    def each(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                yield from each(test)
            else:
                yield test

    found = set()
    for test in each(unittest.TestLoader().loadTestsFromModule(module)):
        method = getattr(test, test._testMethodName)
        if not (
            getattr(type(test), "__unittest_skip__", False)
            or getattr(method, "__unittest_skip__", False)
        ):
            found.add(f"{type(test).__name__}.{test._testMethodName}")
    return found


def loaded(path, env):
    """The test file at `path` imported afresh with `env` over this
    environment, as its tests run with it."""
    saved = dict(os.environ)
    os.environ.update(LOAD_DEFAULTS)
    os.environ.update(env)
    try:
        stem = os.path.splitext(os.path.basename(path))[0]
        spec = importlib.util.spec_from_file_location(stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        return module
    finally:
        os.environ.clear()
        os.environ.update(saved)


class EndToEnd(unittest.TestCase):
    def test_every_case_is_a_test_of_its_own(self):
        # (file, program or "") -> {case: CTest test}, from each test's
        # command (FILE.py -v CASE) and environment.
        runs, env = {}, {}
        for t in ctest_tests():
            if t.folder != "e2e" or not any(re.search(r"/test_\w+\.py$", p) for p in t.command):
                continue
            (script,) = [p for p in t.command if re.search(r"/test_\w+\.py$", p)]
            after = t.command[t.command.index(script) + 1 :]
            self.assertEqual(len(after), 2, f"{t.name} runs one case: {after}")
            self.assertEqual(after[0], "-v", t.name)
            stem = os.path.splitext(os.path.basename(script))[0]
            program = t.env.get("CHAOS_PROGRAM", "")
            key = (stem, re.sub(r"\.exe$", "", os.path.basename(program)))
            self.assertNotIn(after[1], runs.setdefault(key, {}), f"{t.name}: a case run twice")
            runs[key][after[1]] = t.name
            env[key] = {k: v for k, v in t.env.items() if k != "CHAOS_TEST"}
            # FILE[_PROGRAM].Class.method[/row], without the "test_" prefixes.
            name = stem[len("test_") :] + (f"_{key[1]}" if program else "")
            klass, method = after[1].split(".")
            row = method[len("test_") :].replace("__", "/")
            self.assertEqual(t.name, f"{name}.{klass}.{row}")
        self.assertTrue(runs, "no end-to-end test in this build")
        some_env = next(iter(env.values()))
        programs = some_env["CHAOS_PROGRAMS"].split()
        for path in sorted(os.listdir(E2E)):
            if not re.fullmatch(r"test_\w+\.py", path):
                continue
            stem = path[:-3]
            keys = [k for k in runs if k[0] == stem]
            module = loaded(os.path.join(E2E, path), dict(some_env, CHAOS_PROGRAM="/nonexistent"))
            if not keys:
                # A file for Windows alone in a build that is not, or one
                # whose every case this build skips.
                windows_only = getattr(module, "WINDOWS_ONLY", False)
                self.assertTrue(
                    (windows_only and some_env.get("CHAOS_LAUNCHER") != "wine")
                    or not cases(module),
                    f"{path}: no case is a CTest test",
                )
                continue
            # Once for each program: said so, or a module-level PROGRAM.
            each = "each" if hasattr(module, "PROGRAM") else None
            if getattr(module, "RUN_WITH_PROGRAM", each) == "each":
                self.assertEqual(sorted(k[1] for k in keys), sorted(programs), path)
            for key in keys:
                module = loaded(os.path.join(E2E, path), env[key])
                self.assertEqual(set(runs[key]), cases(module), key)


if __name__ == "__main__":
    unittest.main()
