"""The Windows installer under Wine: made by CPack's NSIS generator from the
build in CHAOS_BUILD_DIR, it installs silently for the user alone and for
all users into this test's fresh Wine prefix, with a Start-menu shortcut for
each program and an uninstall entry; the installed programs run the
dialogue; the silent uninstaller leaves no file, shortcut or entry behind."""

import glob
import os
import subprocess
import tempfile
import unittest

import program
import xvfb

BUILD = os.environ["CHAOS_BUILD_DIR"]
# CTest runs these cases under Wine alone (list_cases.py).
WINDOWS_ONLY = True
PREFIX = os.environ["WINEPREFIX"]
DRIVE_C = os.path.join(PREFIX, "drive_c")
KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\chaos-game"
PROGRAMS = ("chaos_points", "chaos_lines")
INSTALLED = sorted(["README.txt", "Uninstall.exe"] + [p + ".exe" for p in PROGRAMS])
installer = None
scratch = None
display = None


def setUpModule():
    global installer, scratch, display
    # Every Windows command runs on this display: the first one to open a
    # window starts the prefix's desktop on its display, for all that follow.
    display = xvfb.Xvfb()
    display.start()
    scratch = tempfile.TemporaryDirectory()
    subprocess.run(["cpack", "-G", "NSIS", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                    "-B", scratch.name], check=True, stdout=subprocess.DEVNULL)
    installer, = glob.glob(os.path.join(scratch.name, "chaos-game-*-win64.exe"))


def tearDownModule():
    scratch.cleanup()
    display.stop()


def wine(*args, timeout=120):
    """Runs a Windows command; returns (status, output).
    The output goes through a file: the Wine services that the first
    command starts keep the descriptors they inherit, and a pipe would not
    end with the command."""
    with tempfile.TemporaryFile() as out:
        status = subprocess.run([os.environ["CHAOS_WINE"], *args], env=program.environment(display.display),
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                timeout=timeout).returncode
        out.seek(0)
        return status, out.read().decode("utf-8", "replace")


def unix_path(windows_path):
    """Where the prefix keeps a C: path."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return os.path.join(DRIVE_C, *windows_path[3:].split("\\"))


def uninstall_entry(hive):
    """The values of the uninstall entry in `hive` (HKCU or HKLM), {} when
    there is none."""
    status, out = wine("reg", "query", f"{hive}\\{KEY}")
    if status != 0:
        return {}
    values = {}
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2]
    return values


def everything_of_ours():
    """Every file and folder in the prefix's drive C: named after the programs."""
    return sorted(path for path in glob.glob(os.path.join(DRIVE_C, "**"), recursive=True)
                  if "chaos" in os.path.basename(path).lower())


class Installer(unittest.TestCase):
    def test_silent_install_shortcuts_run_and_uninstall(self):
        # (mode option, registry hive, Start menu folder relative to C:)
        modes = (("/CurrentUser", "HKCU", r"users\*\AppData\Roaming\Microsoft\Windows\Start Menu"),
                 ("/AllUsers", "HKLM", r"ProgramData\Microsoft\Windows\Start Menu"))
        self.assertEqual(everything_of_ours(), [], "the prefix is not fresh")
        for option, hive, start_menu in modes:
            with self.subTest(option):
                self.install_run_and_uninstall(option, hive, start_menu)

    def install_run_and_uninstall(self, option, hive, start_menu):
        status, out = wine(installer, "/S", option)
        self.assertEqual(status, 0, out)
        entry = uninstall_entry(hive)
        self.assertEqual(entry.get("DisplayName"), "chaos_points and chaos_lines", entry)
        folder = unix_path(entry["InstallLocation"])
        self.assertEqual(sorted(os.listdir(folder)), INSTALLED)
        self.assertTrue(entry["QuietUninstallString"].endswith(f" {option} /S"), entry)

        menu = os.path.join(DRIVE_C, *start_menu.split("\\"), "Programs", "chaos-game")
        shortcuts = glob.glob(menu)
        self.assertEqual(len(shortcuts), 1, menu)
        self.assertEqual(sorted(os.listdir(shortcuts[0])), sorted(p + ".lnk" for p in PROGRAMS))
        for name in PROGRAMS:
            with open(os.path.join(shortcuts[0], name + ".lnk"), "rb") as f:
                link = f.read()
            self.assertIn(name + ".exe", link.decode("latin-1") + link.decode("utf-16-le", "replace"))

            r = program.run(os.path.join(folder, name + ".exe"), b"100\n100\n1000\nn\n",
                            display.display)
            self.assertEqual((r.returncode, r.stdout), (0, program.pass_prompts(1)), r)

        uninstaller = entry["QuietUninstallString"].split('"')[1]
        status, out = wine(uninstaller, option, "/S")
        self.assertEqual(status, 0, out)
        # The uninstaller runs on from a copy of itself in the temporary
        # folder, after the command has returned.
        xvfb.wait_until(lambda: not everything_of_ours(), timeout=60, interval=0.2)
        self.assertEqual(everything_of_ours(), [])
        self.assertEqual(uninstall_entry(hive), {})


if __name__ == "__main__":
    unittest.main()
