"""The window's identity on an X desktop: its class (WM_CLASS) names the
program's desktop entry, as the entry's StartupWMClass does, and its icon
(_NET_WM_ICON) is the entry's icon, the hicolor theme's 64-pixel PNG, pixel
for pixel. Run with CHAOS_PROGRAM set to the program's path and CHAOS_BUILD_DIR to
the build holding its desktop entry (linux/PROGRAM.desktop); windows on
Xvfb. Linux only: a Windows program has no desktop entry."""

import configparser
import os
import unittest

import program
import xvfb
from png import read_png

PROGRAM = os.environ["CHAOS_PROGRAM"]
ENTRY = os.path.join(
    os.environ.get("CHAOS_BUILD_DIR", ""), "linux", os.path.basename(PROGRAM) + ".desktop"
)
ICONS = os.path.join(os.path.dirname(__file__), "..", "..", "linux", "icons", "hicolor")
server = None


def setUpModule():
    global server
    server = xvfb.Xvfb()
    server.start()


def tearDownModule():
    server.stop()


def desktop_entry():
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(ENTRY)
    return entry["Desktop Entry"]


def icon_property(disp, window):
    """The first image of _NET_WM_ICON as (width, height, rows of (r, g, b, a))."""
    atom = disp.intern_atom("_NET_WM_ICON")
    prop = window.get_full_property(atom, 0)
    if prop is None:
        return None
    data = list(prop.value)
    width, height = data[0], data[1]
    pixels = [
        ((v >> 16) & 255, (v >> 8) & 255, v & 255, (v >> 24) & 255)
        for v in data[2 : 2 + width * height]
    ]
    return width, height, [pixels[y * width : (y + 1) * width] for y in range(height)]


@unittest.skipIf(
    os.environ.get("CHAOS_LAUNCHER") == "wine", "a Windows program has no desktop entry"
)
class Identity(unittest.TestCase):
    def open_window(self, env=None):
        popen = {} if env is None else {"env": dict(program.environment(server.display), **env)}
        p = program.Session(PROGRAM, server, **popen)
        self.addCleanup(p.stop)
        p.type(b"100\n100\n10\n")
        p.wait_for(program.AGAIN)
        window = p.window()
        self.assertIsNotNone(window, "the window is mapped")
        return p, window

    def test_class_and_icon_are_the_desktop_entry_s(self):
        entry = desktop_entry()
        name = os.path.basename(PROGRAM)
        self.assertEqual(entry["Exec"], name)
        p, window = self.open_window()
        self.assertEqual(window.get_wm_class(), (entry["StartupWMClass"], entry["StartupWMClass"]))
        icon = icon_property(p.disp, window)
        self.assertIsNotNone(icon, "the window has an icon")
        expected = read_png(
            os.path.join(ICONS, "64x64", "apps", entry["Icon"] + ".png"), alpha=True
        )
        self.assertEqual(icon[:2], (64, 64))
        self.assertEqual(icon[2], expected, "the icon is the 64-pixel PNG of the hicolor theme")

    def test_a_class_the_user_set_is_kept(self):
        p, window = self.open_window({"SDL_VIDEO_X11_WMCLASS": "mine"})
        self.assertEqual(window.get_wm_class(), ("mine", "mine"))


if __name__ == "__main__":
    unittest.main()
