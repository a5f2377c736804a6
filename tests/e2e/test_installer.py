"""The Windows installer under Wine: made by CPack's NSIS generator from the
build in CHAOS_BUILD_DIR, it installs silently for the user alone and for
all users into this test's fresh Wine prefix, with a Start-menu shortcut for
each program and an uninstall entry that says which installation it is; the
installed programs run the dialogue; each uninstaller removes the
installation it sits in, the other one side by side left whole, and leaves
no file, folder, shortcut or entry behind; a reinstallation into another
folder leaves one installation; /S alone installs for the user alone."""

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
PROGRAMS = tuple(os.environ["CHAOS_PROGRAMS"].split())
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
    subprocess.run(
        [
            "cpack",
            "-G",
            "NSIS",
            "--config",
            os.path.join(BUILD, "CPackConfig.cmake"),
            "-B",
            scratch.name,
        ],
        check=True,
        stdout=subprocess.DEVNULL,
    )
    (installer,) = glob.glob(os.path.join(scratch.name, "chaos-game-*-win64.exe"))


def tearDownModule():
    scratch.cleanup()
    display.stop()


def wine(*args, timeout=120):
    """Runs a Windows command; returns (status, output).
    The output goes through a file: the Wine services that the first
    command starts keep the descriptors they inherit, and a pipe would not
    end with the command."""
    with tempfile.TemporaryFile() as out:
        status = subprocess.run(
            [os.environ["CHAOS_WINE"], *args],
            env=program.environment(display.display),
            stdin=subprocess.DEVNULL,
            stdout=out,
            stderr=subprocess.STDOUT,
            timeout=timeout,
        ).returncode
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
    return sorted(
        path
        for path in glob.glob(os.path.join(DRIVE_C, "**"), recursive=True)
        if "chaos" in os.path.basename(path).lower()
    )


def folders_and_files():
    """Every folder and file in the prefix's drive C: outside Windows' own
    and the temporary folders, which Wine itself writes to."""
    found = set()
    for root, dirs, files in os.walk(DRIVE_C):
        relative = os.path.relpath(root, DRIVE_C)
        dirs[:] = [d for d in dirs if relative != "." or d.lower() != "windows"]
        dirs[:] = [d for d in dirs if d.lower() not in ("temp", "inetcache", "crashdumps")]
        found.update(os.path.join(relative, name) for name in dirs + files)
    return found


def spoken(names):
    """The programs as the installer names them: "a", "a and b", "a, b and c"."""
    return " and ".join(filter(None, (", ".join(names[:-1]), names[-1])))


# (mode option, registry hive, Start-menu folder relative to C:, the
# entry's DisplayName)
MODES = {
    "/CurrentUser": (
        "HKCU",
        r"users\*\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\chaos-game (this user)",
        f"{spoken(PROGRAMS)} (this user)",
    ),
    "/AllUsers": (
        "HKLM",
        r"ProgramData\Microsoft\Windows\Start Menu\Programs\chaos-game",
        f"{spoken(PROGRAMS)} (all users)",
    ),
}
OTHER = {"/CurrentUser": "/AllUsers", "/AllUsers": "/CurrentUser"}


class Installer(unittest.TestCase):
    def install(self, *options):
        status, out = wine(installer, "/S", *options)
        self.assertEqual(status, 0, out)

    def installed(self, option):
        """The installation of `option`'s mode: its entry, folder and
        Start-menu folder, each checked whole; returns the folder."""
        hive, start_menu, name = MODES[option]
        entry = uninstall_entry(hive)
        self.assertEqual(entry.get("DisplayName"), name, entry)
        self.assertEqual(entry.get("Publisher"), "chaos-game maintainers", entry)
        folder = unix_path(entry["InstallLocation"])
        self.assertEqual(sorted(os.listdir(folder)), INSTALLED)
        self.assertTrue(entry["QuietUninstallString"].endswith(f" {option} /S"), entry)
        menus = glob.glob(os.path.join(DRIVE_C, *start_menu.split("\\")))
        self.assertEqual(len(menus), 1, start_menu)
        self.assertEqual(sorted(os.listdir(menus[0])), sorted(p + ".lnk" for p in PROGRAMS))
        return folder

    def uninstall(self, folder, *options):
        """Runs the uninstaller in `folder` silently, as README.txt says,
        and waits for it: it runs on from a copy of itself in the temporary
        folder after the command has returned."""
        status, out = wine(os.path.join(folder, "Uninstall.exe"), *options, "/S")
        self.assertEqual(status, 0, out)
        self.assertTrue(
            xvfb.wait_until(lambda: not os.path.exists(folder), timeout=60, interval=0.2),
            f"{folder} is still there",
        )

    def assertGone(self, option):
        hive, start_menu, _ = MODES[option]
        self.assertEqual(uninstall_entry(hive), {})
        self.assertEqual(glob.glob(os.path.join(DRIVE_C, *start_menu.split("\\"))), [])

    def setUp(self):
        self.assertEqual(everything_of_ours(), [], "the prefix is not fresh")
        self.before = folders_and_files()

    def assertAsBefore(self):
        # The uninstaller's last removals may come just after its folder's.
        xvfb.wait_until(lambda: folders_and_files() == self.before, timeout=30, interval=0.2)
        self.assertEqual(sorted(folders_and_files() ^ self.before), [])
        for option in MODES:
            self.assertGone(option)

    def test_each_mode_installs_runs_and_uninstalls(self):
        for option in MODES:
            with self.subTest(option):
                self.install(option)
                folder = self.installed(option)
                for name in PROGRAMS:
                    menu = glob.glob(os.path.join(DRIVE_C, *MODES[option][1].split("\\")))[0]
                    with open(os.path.join(menu, name + ".lnk"), "rb") as f:
                        link = f.read()
                    self.assertIn(
                        name + ".exe", link.decode("latin-1") + link.decode("utf-16-le", "replace")
                    )
                    r = program.run(
                        os.path.join(folder, name + ".exe"), b"100\n100\n1000\nn\n", display.display
                    )
                    self.assertEqual((r.returncode, r.stdout), (0, program.pass_prompts(1)), r)
                self.uninstall(folder, option)
                self.assertAsBefore()

    def test_each_uninstaller_removes_its_own_installation_side_by_side(self):
        # Both modes installed; the uninstaller of one, run from its own
        # folder with /S alone, removes that one and leaves the other whole.
        for first in MODES:
            with self.subTest(first=first):
                self.install("/CurrentUser")
                self.install("/AllUsers")
                folders = {option: self.installed(option) for option in MODES}
                self.assertNotEqual(folders["/CurrentUser"], folders["/AllUsers"])
                self.uninstall(folders[first])
                self.assertGone(first)
                self.assertEqual(self.installed(OTHER[first]), folders[OTHER[first]])
                self.uninstall(folders[OTHER[first]])
                self.assertAsBefore()

    def test_reinstalling_into_another_folder_leaves_one_installation(self):
        # /D= takes the rest of the line, spaces and all, without quotes.
        self.install("/CurrentUser")
        old = self.installed("/CurrentUser")
        self.install("/CurrentUser", r"/D=C:\Other Place\chaos game")
        new = self.installed("/CurrentUser")
        self.assertEqual(new, unix_path(r"C:\Other Place\chaos game"))
        self.assertFalse(os.path.exists(old), "the first copy was left behind")
        self.assertEqual(
            everything_of_ours(),
            sorted(p for p in everything_of_ours() if not p.startswith(os.path.dirname(old))),
        )
        self.uninstall(new)
        self.assertAsBefore()

    def test_silent_without_a_mode_installs_for_the_user_alone(self):
        self.install("/AllUsers")
        everyone = uninstall_entry("HKLM")
        status, out = wine(installer, "/S")
        self.assertEqual(status, 0, out)
        mine = self.installed("/CurrentUser")
        self.assertEqual(uninstall_entry("HKLM"), everyone)
        self.uninstall(mine)
        self.uninstall(unix_path(everyone["InstallLocation"]))
        self.assertAsBefore()


if __name__ == "__main__":
    unittest.main()
