"""Today's Linux desktops for the end-to-end tests: GNOME's mutter, KDE's
KWin and weston, each nested in an Xvfb of the test's own (its output is a
window there, so a screenshot of the Xvfb shows what a user would see),
with the X programs run through its XWayland; and the X window managers
openbox and fluxbox straight on the Xvfb, for the same checks.

Each compositor runs in namespaces of its own (mount, network and process
ids): its XWayland takes the first free X display
from :0 and a name in the abstract socket space, which another compositor
run at the same time would clash with. Its /tmp is a folder of the test's;
the Xvfb's socket is linked into it, and its XWayland's socket is linked
out to a free display number here, so that the test's own Xlib connections
reach it. The programs run inside the namespaces (nsenter).

Needs unshare and nsenter (util-linux), dbus-run-session, and the
compositor's binary; a desktop whose binary is missing is reported as
such (unavailable()), so that a test can skip it visibly.
"""

import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, error as xerror
from Xlib.ext import xtest

import xvfb

# The nested output's size: room for a terminal and a window at scale 1
# beside it, less than the Xvfb's 1920 x 1080.
OUTPUT = (1600, 1000)
SCREEN = (1920, 1080)

# How each compositor is started nested in the Xvfb named by DISPLAY, with
# its Wayland socket named "wayland-test". KWin's binary is a copy (see
# Nested._command).
COMPOSITORS = {
    "mutter": [
        "dbus-run-session",
        "--",
        "mutter",
        "--nested",
        "--wayland",
        "--wayland-display=wayland-test",
    ],
    "kwin": [
        "dbus-run-session",
        "--",
        "kwin_wayland",
        "--xwayland",
        "--socket",
        "wayland-test",
        "--width",
        str(OUTPUT[0]),
        "--height",
        str(OUTPUT[1]),
    ],
    "weston": [
        "weston",
        "--backend=x11-backend.so",
        "--xwayland",
        "--socket=wayland-test",
        f"--width={OUTPUT[0]}",
        f"--height={OUTPUT[1]}",
        "--idle-time=0",
        "--use-pixman",
    ],
    # weston with no output to look at and no input devices: a compositor
    # without a seat.
    "weston-headless": [
        "weston",
        "--backend=headless-backend.so",
        "--socket=wayland-test",
        "--idle-time=0",
    ],
}
BINARIES = {
    "mutter": "mutter",
    "kwin": "kwin_wayland",
    "weston": "weston",
    "weston-headless": "weston",
}

# Run as the namespaces' first process: mounts the private /tmp, then runs
# the compositor as its child (a first process drops the signals it has no
# handler for, and weston waits for XWayland's SIGUSR1 through a signalfd).
# The folders of CHAOS_DESKTOP_KEEP (the checkout and the build, when they
# are under /tmp) are mounted again at their own paths from the real /tmp,
# so that the programs the tests start inside are found there.
_INSIDE = """
IFS=: read -r -a keep <<<"$CHAOS_DESKTOP_KEEP"
for path in "${keep[@]}"; do
  [ -n "$path" ] || continue
  mkdir -p "$0/tmp/${path#/tmp/}" && mount --bind "$path" "$0/tmp/${path#/tmp/}"
done
unset CHAOS_DESKTOP_KEEP
mount --rbind "$0/tmp" /tmp
export XDG_RUNTIME_DIR=/tmp/run HOME=/tmp/home
"$@" &
wait
"""


def _kept_under_tmp():
    """The test's own folders that lie under /tmp and must stay visible in a
    desktop's private /tmp: the checkout (with its build) and the build."""
    here = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    paths = [here, os.path.realpath(os.environ.get("CHAOS_BUILD_DIR", here))]
    return ":".join(sorted({p for p in paths if p.startswith("/tmp/")}))


def unavailable(name):
    """Why the desktop `name` cannot run here, or None when it can."""
    needed = ["unshare", "nsenter"]
    if name in COMPOSITORS:
        needed.append(BINARIES[name])
        if COMPOSITORS[name][0] == "dbus-run-session":
            needed.append("dbus-run-session")
        needed.append("Xwayland")
    elif name in xvfb.WINDOW_MANAGERS:
        needed = [xvfb.WINDOW_MANAGERS[name][0]]
    missing = [n for n in needed if shutil.which(n) is None]
    return f"not installed: {', '.join(missing)}" if missing else None


def _link_to_free_display(socket_path):
    """Links the X socket `socket_path` to a display number no one has, and
    returns the number. The link itself claims the number: another test
    that links the same free number at the same moment finds it taken."""
    for number in range(300, 400):
        if xvfb.display_taken(number):
            continue
        try:
            os.link(socket_path, f"/tmp/.X11-unix/X{number}")
        except FileExistsError:
            continue
        return number
    raise RuntimeError("no free X display number")


def _xauth_entry(family, address, number, name, data):
    def counted(b):
        return struct.pack(">H", len(b)) + b

    return (
        struct.pack(">H", family)
        + counted(address)
        + counted(number)
        + counted(name)
        + counted(data)
    )


def _cookie(path):
    """The MIT-MAGIC-COOKIE-1 data of the first entry of the Xauthority file `path`."""
    with open(path, "rb") as f:
        data = f.read()
    at = 2
    fields = []
    for _ in range(4):
        (n,) = struct.unpack_from(">H", data, at)
        fields.append(data[at + 2 : at + 2 + n])
        at += 2 + n
    return fields[3]


class Nested:
    """The compositor `name` nested in the Xvfb `server` (an xvfb.Xvfb of
    SCREEN's size). Use as a context manager. Once started: `display` is the
    name its XWayland has here (for the test's Xlib connections),
    `inner_env` what a program inside needs (DISPLAY, XAUTHORITY,
    WAYLAND_DISPLAY), `wrapper` the command that runs a program inside,
    `origin` where its output lies on the Xvfb."""

    def __init__(self, server, name):
        self.server = server
        self.name = name
        self.display = None
        self.inner_env = {}
        self.wrapper = []
        self.origin = (0, 0)
        self.composited = True
        self._dir = None
        self._process = None
        self._log = None
        self._link = None
        self._saved_xauthority = None

    def _command(self):
        command = list(COMPOSITORS[self.name])
        if self.name == "kwin":
            # Debian's kwin_wayland carries a file capability a container's
            # bounding set may lack, and exec fails then; a copy has none.
            copy = os.path.join(self._dir, "tmp", "bin", "kwin_wayland")
            os.makedirs(os.path.dirname(copy))
            shutil.copy(shutil.which("kwin_wayland"), copy)
            command[command.index("kwin_wayland")] = "/tmp/bin/kwin_wayland"
            command += ["--x11-display", self.server.display]
        return command

    def __enter__(self):
        # A compositor that does not come up is started once more (seen once
        # on a machine busy with the sanitizer builds: mutter's XWayland never
        # managed in a minute), and said so; a second failure is the test's.
        for attempt in (1, 2):
            try:
                self._start()
                return self
            except RuntimeError as error:
                self.__exit__()
                if attempt == 2:
                    raise
                print(f"{self.name} did not come up, started again: {error}", file=sys.stderr)
            except BaseException:
                self.__exit__()
                raise

    def _start(self):
        # Under /tmp, so that sockets can be hard-linked in and out of it.
        self._dir = tempfile.mkdtemp(prefix="desktop-", dir="/tmp")
        tmp = os.path.join(self._dir, "tmp")
        for sub, mode in ((".X11-unix", 0o1777), ("run", 0o700), ("home", 0o700)):
            os.makedirs(os.path.join(tmp, sub))
            os.chmod(os.path.join(tmp, sub), mode)
        os.chmod(tmp, 0o1777)
        outer = self.server.display[1:]
        os.link(f"/tmp/.X11-unix/X{outer}", os.path.join(tmp, ".X11-unix", f"X{outer}"))
        env = dict(self.server.env())
        env.pop("XAUTHORITY", None)
        env["CHAOS_DESKTOP_KEEP"] = _kept_under_tmp()
        if self.name == "mutter":
            env["MUTTER_DEBUG_DUMMY_MODE_SPECS"] = f"{OUTPUT[0]}x{OUTPUT[1]}"
        self._log = tempfile.TemporaryFile()
        self._process = subprocess.Popen(
            [
                "unshare",
                "-m",
                "-n",
                "-p",
                "--fork",
                "--kill-child",
                "bash",
                "-c",
                _INSIDE,
                self._dir,
                *self._command(),
            ],
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=self._log,
            stderr=self._log,
        )
        socket_path = os.path.join(tmp, ".X11-unix", "X0")
        wayland = os.path.join(tmp, "run", "wayland-test")
        headless = self.name.endswith("-headless")
        if not xvfb.wait_until(
            lambda: (headless or os.path.exists(socket_path)) and os.path.exists(wayland),
            timeout=60,
            interval=0.1,
        ):
            raise RuntimeError(f"{self.name} did not start: {self.log()}")
        inside = xvfb.wait_until(self._inside_pid, timeout=10)
        self.wrapper = ["nsenter", "-t", str(inside), "-m", "-n", "--"]
        self.inner_env = {"WAYLAND_DISPLAY": "wayland-test", "XDG_RUNTIME_DIR": "/tmp/run"}
        if headless:
            return
        self.inner_env["DISPLAY"] = ":0"
        number = _link_to_free_display(socket_path)
        self._link = f"/tmp/.X11-unix/X{number}"
        self.display = f":{number}"
        # XWayland asks for a cookie under mutter: the one mutter wrote, for
        # the display number it has here too.
        self._saved_xauthority = os.environ.get("XAUTHORITY")
        xauthority = os.path.join(self._dir, "xauthority")
        if self.name == "mutter":
            with open(xauthority, "wb") as f:
                run = os.path.join(tmp, "run")
                auth = xvfb.wait_until(
                    lambda: [n for n in os.listdir(run) if n.startswith(".mutter-Xwaylandauth")]
                )
                if not auth:
                    raise RuntimeError(f"mutter wrote no Xauthority file: {self.log()}")
                self.inner_env["XAUTHORITY"] = "/tmp/run/" + auth[0]
                cookie = _cookie(os.path.join(run, auth[0]))
                for family, address in ((256, socket.gethostname().encode()), (65535, b"")):
                    f.write(
                        _xauth_entry(
                            family, address, str(number).encode(), b"MIT-MAGIC-COOKIE-1", cookie
                        )
                    )
            os.environ["XAUTHORITY"] = xauthority
        # weston starts its XWayland at the first connection; the window
        # manager is ready once it has announced itself.
        if not xvfb.wait_until(self._managed, timeout=60, interval=0.2):
            raise RuntimeError(f"{self.name}'s XWayland is not managed: {self.log()}")
        self.origin = self._output_origin()

    def _inside_pid(self):
        try:
            with open(f"/proc/{self._process.pid}/task/{self._process.pid}/children") as f:
                children = f.read().split()
        except FileNotFoundError:
            return None
        return int(children[0]) if children else None

    def _managed(self):
        try:
            disp = xvfb.connect(self.display)
        except Exception:
            return False
        try:
            check = disp.intern_atom("_NET_SUPPORTING_WM_CHECK")
            return disp.screen().root.get_full_property(check, X.AnyPropertyType) is not None
        finally:
            disp.close()

    def _output_origin(self):
        """Where the nested output's top-left corner is on the Xvfb: the
        compositor's output window is the Xvfb's one window of OUTPUT's size."""
        disp = xvfb.connect(self.server.display)
        try:

            def found():
                root = disp.screen().root
                for child in root.query_tree().children:
                    g = child.get_geometry()
                    a = child.get_attributes()
                    if (g.width, g.height) == OUTPUT and a.map_state == X.IsViewable:
                        at = root.translate_coords(child, 0, 0)
                        return (at.x, at.y)
                return None

            origin = xvfb.wait_until(found, timeout=20)
            if origin is None:
                raise RuntimeError(f"no output window of {self.name} on the Xvfb")
            return origin
        finally:
            disp.close()

    def log(self):
        if self._log is None:
            return ""
        self._log.seek(0)
        return self._log.read().decode(errors="replace")[-3000:]

    def kill_compositor(self):
        """Kills the compositor's own process alone (SIGKILL), as a crash
        would: its XWayland and clients find it gone by themselves."""
        binary = os.path.basename(BINARIES[self.name])[:15]
        pending = [self._process.pid]
        while pending:
            pid = pending.pop()
            try:
                with open(f"/proc/{pid}/comm") as f:
                    comm = f.read().strip()
                with open(f"/proc/{pid}/task/{pid}/children") as f:
                    pending.extend(int(c) for c in f.read().split())
            except FileNotFoundError:
                continue
            if comm == binary and pid != self._process.pid:
                os.kill(pid, 9)
                return
        raise RuntimeError(f"no {binary} process")

    def kill(self):
        """Ends the compositor at once (SIGKILL), and with it all that runs
        in its namespaces."""
        if self._process is not None:
            self._process.kill()  # --kill-child takes the namespaces' processes along
            self._process.wait()
            self._process = None

    def __exit__(self, *exc):
        self.kill()
        if self._saved_xauthority is None:
            os.environ.pop("XAUTHORITY", None)
        else:
            os.environ["XAUTHORITY"] = self._saved_xauthority
        if self._link is not None:
            try:
                os.remove(self._link)
            except FileNotFoundError:
                pass
            self._link = None
        if self._dir is not None:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None
        if self._log is not None:
            self._log.close()
            self._log = None


class Plain:
    """An X window manager straight on the Xvfb `server`, with the same
    attributes as Nested, for the same checks."""

    def __init__(self, server, name):
        self.server = server
        self.name = name
        self.display = server.display
        self.inner_env = {}
        self.wrapper = []
        self.origin = (0, 0)
        self.composited = False
        self._manager = xvfb.WindowManager(server, name)

    def __enter__(self):
        self._manager.__enter__()
        return self

    def __exit__(self, *exc):
        self._manager.__exit__(*exc)

    def kill(self):
        self._manager.__exit__()


def desktop(server, name):
    return Nested(server, name) if name in COMPOSITORS else Plain(server, name)


# The stand-in terminal's colour, found in screenshots to tell where the
# desktop shows it (weston shows X windows elsewhere than at their X
# position).
TERMINAL_PIXEL = 0x3366CC


def open_terminal(disp, width=400, height=300):
    """A plain X window standing in for the terminal the user types in,
    filled with TERMINAL_PIXEL; returns it once mapped."""
    screen = disp.screen()
    window = screen.root.create_window(
        40,
        60,
        width,
        height,
        0,
        screen.root_depth,
        background_pixel=TERMINAL_PIXEL,
        event_mask=X.KeyPressMask | X.FocusChangeMask,
    )
    window.set_wm_name("terminal")
    window.map()
    disp.sync()
    xvfb.wait_until(lambda: xvfb._is_viewable(window))
    return window


def _rgb_without_padding(data):
    """The bytes of 32-bit pixels without their fourth (padding) byte."""
    out = bytearray(len(data) // 4 * 3)
    out[0::3] = data[0::4]
    out[1::3] = data[1::4]
    out[2::3] = data[2::4]
    return bytes(out)


def screenshot(outer):
    """The whole Xvfb screen as (width, height, bytes of 3 per pixel)."""
    root = outer.screen().root
    g = root.get_geometry()
    image = root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
    return g.width, g.height, _rgb_without_padding(image.data)


def find_color(shot, pixel):
    """The bounding box (x, y, w, h) of the pixels of value `pixel` in the
    screenshot `shot`, or None."""
    width, height, data = shot
    needle = bytes([pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF]) * 8
    rows = [
        y for y in range(0, height) if data.find(needle, y * width * 3, (y + 1) * width * 3) >= 0
    ]
    if not rows:
        return None
    y0, y1 = rows[0], rows[-1]
    line = data[y0 * width * 3 : (y0 + 1) * width * 3]
    x0 = line.find(needle) // 3
    x1 = x0
    while x1 < width and line[x1 * 3 : x1 * 3 + 3] == needle[:3]:
        x1 += 1
    return (x0, y0, x1 - x0, y1 - y0 + 1)


def shown_whole(shot, disp, window):
    """Whether all of `window` (on `disp`) is on the screen of the screenshot
    `shot`, pixel for pixel, as nothing covers it: where its image is found
    in the screenshot, by its most varied row. Returns its place (x, y) on
    the screen, or None."""
    try:
        g = window.get_geometry()
        # Refused (BadMatch) for a window not all inside the screen.
        image = window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
    except (xerror.BadMatch, xerror.BadWindow, xerror.BadDrawable):
        return None
    own = _rgb_without_padding(image.data)
    stride = g.width * 3
    return _found_whole(shot, [own[y * stride : (y + 1) * stride] for y in range(g.height)])


def picture_seen_whole(shot, picture):
    """Where the picture `picture` (rows of (r, g, b) tuples, as
    png.read_png gives them) is on the screen of the screenshot `shot`, all
    of it, pixel for pixel: (x, y), or None."""
    return _found_whole(
        shot, [bytes(c for p in row for c in (p[2], p[1], p[0])) for row in picture]
    )


def _found_whole(shot, rows):
    """Where the image of `rows` (bytes of 3 per pixel, in the screenshot's
    order) is found whole in `shot`, by its most varied row: (x, y), or None."""
    stride = len(rows[0])
    probe = max(
        range(len(rows)), key=lambda y: len(set(rows[y][i : i + 3] for i in range(0, stride, 3)))
    )
    width, height, data = shot
    line = width * 3
    at = data.find(rows[probe])
    while at >= 0:
        y, x3 = divmod(at, line)
        if x3 % 3 == 0 and x3 + stride <= line:
            top = y - probe
            if (
                top >= 0
                and top + len(rows) <= height
                and all(
                    data[(top + r) * line + x3 : (top + r) * line + x3 + stride] == rows[r]
                    for r in range(len(rows))
                )
            ):
                return (x3 // 3, top)
        at = data.find(rows[probe], at + 1)
    return None


def click_at(outer, x, y):
    """A left click at (x, y) of the Xvfb, through the compositor drawn there."""
    # Moved there in two steps: weston's X11 backend may take the first
    # motion into its output for one to the output's corner.
    for at in (x - 1, x):
        xtest.fake_input(outer, X.MotionNotify, x=at, y=y)
        outer.sync()
        time.sleep(0.05)
    xtest.fake_input(outer, X.ButtonPress, 1)
    xtest.fake_input(outer, X.ButtonRelease, 1)
    outer.sync()


def type_key(outer, d, name):
    """Types the key `name` ("s") into the nested compositor of `d`, as its
    keyboard would: with the pointer on its output (the Xvfb, which no
    window manager runs, sends keys to the window under the pointer), near
    the output's bottom right corner, then off it again."""
    x, y = d.origin[0] + OUTPUT[0] - 5, d.origin[1] + OUTPUT[1] - 5
    for step in (1, 0):
        xtest.fake_input(outer, X.MotionNotify, x=x - step, y=y)
        outer.sync()
        time.sleep(0.05)
    key = outer.keysym_to_keycode(XK.string_to_keysym(name))
    xtest.fake_input(outer, X.KeyPress, key)
    xtest.fake_input(outer, X.KeyRelease, key)
    outer.sync()
    park_pointer(outer)


def park_pointer(outer):
    """The pointer to the Xvfb's bottom right corner, off the nested output,
    where it hides no window's pixels."""
    xtest.fake_input(outer, X.MotionNotify, x=SCREEN[0] - 1, y=SCREEN[1] - 1)
    outer.sync()


def uncovered(disp, window):
    """Whether no window the X server stacks above `window`'s top-level
    window overlaps it, and all of it is on the screen. An X server that
    composites nothing (a plain Xvfb) gives a window's image from the
    screen, whatever covers it; this is what tells there."""
    root = disp.screen().root
    try:
        g = window.get_geometry()
        at = root.translate_coords(window, 0, 0)
        mine = (at.x, at.y, at.x + g.width, at.y + g.height)
        top = window
        while True:
            tree = top.query_tree()
            if tree.parent.id == root.id:
                break
            top = tree.parent
        screen = root.get_geometry()
        if mine[0] < 0 or mine[1] < 0 or mine[2] > screen.width or mine[3] > screen.height:
            return False
        children = root.query_tree().children
        above = children[[c.id for c in children].index(top.id) + 1 :]
        for other in above:
            a = other.get_attributes()
            if a.map_state != X.IsViewable or a.win_class == X.InputOnly:
                continue
            og = other.get_geometry()
            if (
                og.x < mine[2]
                and mine[0] < og.x + og.width
                and og.y < mine[3]
                and mine[1] < og.y + og.height
            ):
                return False
        return True
    except (xerror.BadWindow, xerror.BadDrawable, ValueError):
        return False


class WaylandTerminal:
    """The tests' stand-in for a terminal on a Wayland desktop
    (wayland_terminal.cpp, CHAOS_WAYLAND_TERMINAL), run inside the desktop
    `d`: a window of TERMINAL_PIXEL that tells when the keyboard enters and
    leaves it. Use as a context manager; `said` is what it told so far."""

    def __init__(self, d):
        command = [os.environ["CHAOS_WAYLAND_TERMINAL"]]
        env = dict(os.environ, **d.inner_env)
        env.pop("DISPLAY", None)
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"  # it is killed
        self._process = subprocess.Popen(
            d.wrapper + command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE
        )
        self.said = []
        self._partial = b""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._process.kill()
        self._process.wait()
        self._process.stdout.close()

    def _read(self):
        # From the descriptor itself: a buffered reader would keep lines
        # read ahead where select() cannot see them.
        fd = self._process.stdout.fileno()
        while select.select([fd], [], [], 0)[0]:
            data = os.read(fd, 4096)
            if not data:
                break
            self._partial += data
        *lines, self._partial = self._partial.split(b"\n")
        self.said.extend(line.decode().strip() for line in lines)
        return self.said

    def has_keyboard(self):
        """Whether the keyboard is in the terminal, as it last said."""
        moves = [s for s in self._read() if s in ("enter", "leave")]
        return bool(moves) and moves[-1] == "enter"

    def shown(self):
        return "shown" in self._read()
