"""Xvfb servers and windows for the end-to-end tests.

Starts a virtual X server on a free display, finds a program's window by its
title, reads back what the window shows in surface coordinates, and closes it
the way a window manager does (WM_DELETE_WINDOW). Needs Xvfb and python3-xlib.
"""

import os
import select
import socket
import struct
import subprocess
import tempfile
import threading
import time

from Xlib import X, XK, display as xdisplay, error as xerror, protocol
from Xlib.ext import xtest

SURFACE_WIDTH = 640
SURFACE_HEIGHT = 480


def _abstract_sockets():
    """The names of the abstract Unix sockets listening in this network
    namespace, from /proc/net/unix ("@/tmp/.X11-unix/X90")."""
    try:
        with open("/proc/net/unix") as f:
            return {
                line.split()[-1]
                for line in f
                if line.rstrip().endswith(tuple("0123456789")) and "@" in line
            }
    except OSError:
        return set()


def display_taken(number):
    """Whether X display `number` is in use: its lock file or socket here,
    or its abstract socket, which an X server whose /tmp is private to it
    holds in the same namespace. Clients try the abstract socket first, so
    a second server on the number would not get them."""
    return (
        os.path.exists(f"/tmp/.X{number}-lock")
        or os.path.exists(f"/tmp/.X11-unix/X{number}")
        or f"@/tmp/.X11-unix/X{number}" in _abstract_sockets()
    )


# The session bus the programs under test are given where the environment
# names none: an address that leads nowhere. With no bus named, libdbus
# (which SDL loads) starts one of its own through dbus-launch where dbus-x11
# is installed; that daemon outlives the program, so a test that waits for
# every process the program started (strace -f) would wait for it, and
# ThreadSanitizer reports libdbus's own lock order as the program's. A
# user's desktop names its bus.
NO_SESSION_BUS = "unix:path=/nonexistent/chaos-no-session-bus"


class Xvfb:
    """A virtual X server, 1024x768x24 by default so the window scale is 1.

    Use as a context manager, or call start() and stop(). `display` is the
    display name (":90") once started.
    """

    def __init__(self, width=1024, height=768, depth=24, first_display=90):
        self.screen = f"{width}x{height}x{depth}"
        self.first_display = first_display
        self.display = None
        self._process = None
        self._log = None

    def start(self, timeout=10.0):
        for number in range(self.first_display, self.first_display + 100):
            if display_taken(number):
                continue
            if self._try_start(number, timeout):
                self.display = f":{number}"
                return self.display
        raise RuntimeError("no free X display for Xvfb")

    def _try_start(self, number, timeout):
        # Xvfb writes the display number to -displayfd once it accepts
        # connections; it exits instead when the display is taken.
        self._log = tempfile.TemporaryFile()
        ready_r, ready_w = os.pipe()
        try:
            self._process = subprocess.Popen(
                [
                    "Xvfb",
                    f":{number}",
                    "-screen",
                    "0",
                    self.screen,
                    "-nolisten",
                    "tcp",
                    "-noreset",
                    "-displayfd",
                    str(ready_w),
                ],
                stdin=subprocess.DEVNULL,
                stdout=self._log,
                stderr=self._log,
                pass_fds=(ready_w,),
            )
        finally:
            os.close(ready_w)
        try:
            answer = b""
            deadline = time.monotonic() + timeout
            while not answer.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([ready_r], [], [], left)[0]:
                    log = self._read_log()
                    self.stop()
                    raise RuntimeError(f"Xvfb :{number} did not start: {log}")
                chunk = os.read(ready_r, 64)
                if not chunk:
                    break
                answer += chunk
        finally:
            os.close(ready_r)
        if answer.strip() == str(number).encode():
            return True
        log = self._read_log()
        self.stop()
        if "already" in log:  # another server took the display first
            return False
        raise RuntimeError(f"Xvfb :{number} did not start: {log}")

    def _read_log(self):
        if self._log is None:
            return ""
        self._log.seek(0)
        return self._log.read().decode(errors="replace")

    def kill(self):
        """Ends the server at once (SIGKILL), as a crash would, dropping every
        client's connection; stop() is then a no-op. Removes the files a
        server that ended normally would have removed."""
        if self._process is not None:
            self._process.kill()
            self._process.wait()
            self._process = None
            number = self.display[1:]
            for leftover in (f"/tmp/.X{number}-lock", f"/tmp/.X11-unix/X{number}"):
                try:
                    os.remove(leftover)
                except FileNotFoundError:
                    pass
        self.stop()

    def stop(self):
        if self._process is not None:
            self._process.terminate()
            try:
                self._process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
            self._process = None
        if self._log is not None:
            self._log.close()
            self._log = None

    def env(self, base=None):
        """A copy of `base` (default: os.environ) that points programs at this server."""
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        env.setdefault("DBUS_SESSION_BUS_ADDRESS", NO_SESSION_BUS)
        return env

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()


class RefusingAfterTheFirst:
    """An X display (`display`) that hands its first connection on to the
    server of display number `real` and refuses every later one, with the
    setup reply of a server that takes no more clients: a display that is
    there when a program looks for one (InitGraph), and refuses the window's
    own connection, which the program makes while its walk runs. With
    `hold`, the second connection's refusal waits until a third connection
    comes (refused too), so that a test says when the display goes. Listens
    on the abstract socket, which Xlib tries first."""

    def __init__(self, real, hold=False):
        self.real = real
        self.hold = hold
        self.connections = 0
        self._held = None
        for number in range(real + 1, real + 100):
            if display_taken(number):
                continue
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                listener.bind(f"\0/tmp/.X11-unix/X{number}")
            except OSError:  # taken since it was looked at
                listener.close()
                continue
            break
        else:
            raise RuntimeError("no free X display for a refusing display")
        self.display = f":{number}"
        self.listener = listener
        self.listener.listen(8)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            self.connections += 1
            if self.connections == 1:
                upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                upstream.connect(f"\0/tmp/.X11-unix/X{self.real}")
                for a, b in ((client, upstream), (upstream, client)):
                    threading.Thread(target=self._forward, args=(a, b), daemon=True).start()
                continue
            if self.hold and self.connections == 2:
                self._held = client
                continue
            for refused in (client, self._held):
                if refused is not None:
                    threading.Thread(target=self._refuse, args=(refused,), daemon=True).start()
            self._held = None

    @staticmethod
    def _refuse(client):
        """Answers the connection's setup request with a refusal, as a
        server that takes no more clients does."""
        try:
            head = client.recv(12, socket.MSG_WAITALL)
            order = "<" if head[:1] == b"l" else ">"
            name, data = struct.unpack(order + "HH", head[6:10])
            client.recv((name + 3) // 4 * 4 + (data + 3) // 4 * 4, socket.MSG_WAITALL)
            reason = b"no more clients"
            padded = reason + b"\0" * (-len(reason) % 4)
            client.sendall(
                struct.pack(order + "BBHHH", 0, len(reason), 11, 0, len(padded) // 4) + padded
            )
        except (OSError, struct.error):
            pass
        client.close()

    @staticmethod
    def _forward(a, b):
        try:
            while data := a.recv(65536):
                b.sendall(data)
        except OSError:
            pass
        for end in (a, b):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.listener.close()
        if self._held is not None:
            self._held.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def connect(name):
    """An Xlib connection to display `name` (":90")."""
    return xdisplay.Display(name)


def _title(disp, window):
    # One request for the whole property: reading it in pieces, as
    # get_full_property does, can join two titles set in between.
    for atom, kind in (("_NET_WM_NAME", "UTF8_STRING"), ("WM_NAME", None)):
        prop = window.get_property(
            disp.intern_atom(atom), disp.intern_atom(kind) if kind else X.AnyPropertyType, 0, 1024
        )
        if prop is not None and prop.format == 8:
            value = prop.value
            return value.decode("utf-8", "replace") if isinstance(value, bytes) else value
    return None


def title(disp, window):
    """The window's title (_NET_WM_NAME, else WM_NAME), or None once it is gone."""
    try:
        return _title(disp, window)
    except (xerror.BadWindow, xerror.BadDrawable):
        return None


def find_windows(disp, title):
    """All windows anywhere in the tree whose _NET_WM_NAME or WM_NAME is `title`."""
    found = []
    pending = [disp.screen().root]
    while pending:
        window = pending.pop()
        try:
            if _title(disp, window) == title:
                found.append(window)
            pending.extend(window.query_tree().children)
        except (xerror.BadWindow, xerror.BadDrawable):
            pass  # destroyed while we looked
    return found


def count_windows(disp, title):
    return len(find_windows(disp, title))


def wait_until(condition, timeout=10.0, interval=0.05):
    """Polls `condition` until it returns something true or `timeout` passes;
    returns its last value. The one way these tests wait for something."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def stays(condition, duration, interval=0.02):
    """Whether `condition` holds all through the next `duration` seconds,
    polled every `interval` from now until then; False at its first miss.
    For what a test means to hold for a while (a program that keeps waiting,
    a focus that does not move), where wait_until is for what must come."""
    deadline = time.monotonic() + duration
    while True:
        if not condition():
            return False
        if time.monotonic() >= deadline:
            return True
        time.sleep(interval)


def _is_viewable(window):
    try:
        return window.get_attributes().map_state == X.IsViewable
    except (xerror.BadWindow, xerror.BadDrawable):
        return False


def wait_for_window(disp, title, timeout=10.0):
    """The one window titled `title` once it is mapped, or None after `timeout`."""

    def mapped():
        windows = find_windows(disp, title)
        return windows[0] if len(windows) == 1 and _is_viewable(windows[0]) else None

    return wait_until(mapped, timeout)


def _surface_image(disp, window):
    """The X image of the part of `window` that shows the surface, and the
    window's scale. The window shows the surface at a whole scale (its width
    / 640). A window that draws its own frame (Wine's, with no window
    manager) has the surface at its bottom centre, with the same border
    left, right and below and the caption above."""
    geometry = window.get_geometry()
    scale = max(1, geometry.width // SURFACE_WIDTH)
    border = (geometry.width - SURFACE_WIDTH * scale) // 2
    top = geometry.height - SURFACE_HEIGHT * scale - border
    image = window.get_image(
        border, top, SURFACE_WIDTH * scale, SURFACE_HEIGHT * scale, X.ZPixmap, 0xFFFFFFFF
    )
    return image, scale


def read_pixels(disp, window):
    """What `window` shows, as SURFACE_HEIGHT rows of SURFACE_WIDTH (r, g, b)
    tuples, one pixel of each scaled block. Expects a TrueColor visual of 24
    or 32 bits."""
    image, scale = _surface_image(disp, window)
    return _decode(disp, image, SURFACE_WIDTH * scale, SURFACE_WIDTH, SURFACE_HEIGHT, scale)


# How long a picture must stay the same to count as finished: well over the
# longest a window backend leaves a changed surface unshown (a still window
# looks at its surface every 250 ms).
PICTURE_QUIET = 1.0


def settled_pixels(disp, window, timeout=30.0):
    """What `window` shows once it has not changed for PICTURE_QUIET seconds,
    as read_pixels gives it; for a program whose drawing has ended, so that
    the last frame the window presents is the one read. Raises
    AssertionError when the picture is still changing after `timeout`."""
    last = {"data": None, "since": 0.0}

    def quiet():
        image, scale = _surface_image(disp, window)
        now = time.monotonic()
        if image.data != last["data"]:
            last.update(data=image.data, since=now, image=image, scale=scale)
        return now - last["since"] >= PICTURE_QUIET

    if not wait_until(quiet, timeout):
        raise AssertionError(f"the picture kept changing for {timeout} s")
    return _decode(
        disp,
        last["image"],
        SURFACE_WIDTH * last["scale"],
        SURFACE_WIDTH,
        SURFACE_HEIGHT,
        last["scale"],
    )


def read_window(disp, window):
    """All of `window` as rows of (r, g, b) tuples, the frame a window draws
    itself included; for pictures of the whole window. Expects a TrueColor
    visual with 32-bit pixels."""
    geometry = window.get_geometry()
    image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    return _decode(disp, image, geometry.width, geometry.width, geometry.height, 1)


def _decode(disp, image, image_width, width, height, step):
    """Rows of (r, g, b) tuples from an X image `image_width` pixels wide: `height`
    rows of `width` pixels, one every `step` pixels across and down. Expects a
    TrueColor visual with 32-bit pixels."""
    info = disp.display.info
    bpp = next(f.bits_per_pixel for f in info.pixmap_formats if f.depth == image.depth)
    if bpp != 32:
        raise RuntimeError(f"unsupported pixel size {bpp}")
    masks = (0xFF0000, 0x00FF00, 0x0000FF)
    for depth in disp.screen().allowed_depths:
        for visual in depth.visuals:
            if visual.visual_id == image.visual:
                masks = (visual.red_mask, visual.green_mask, visual.blue_mask)
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    order = "little" if info.image_byte_order == X.LSBFirst else "big"
    data = image.data
    stride = image_width * 4
    rows = []
    for y in range(height):
        base = y * step * stride
        row = []
        for x in range(width):
            at = base + x * step * 4
            value = int.from_bytes(data[at : at + 4], order)
            row.append(tuple((value & m) >> s for m, s in zip(masks, shifts)))
        rows.append(row)
    return rows


def paint_over(disp, window, pixel):
    """Fills all of `window` with the pixel value `pixel` from this client,
    as a window dragged across it could leave it, without telling its owner."""
    geometry = window.get_geometry()
    gc = window.create_gc(foreground=pixel, subwindow_mode=X.IncludeInferiors)
    window.fill_rectangle(gc, 0, 0, geometry.width, geometry.height)
    gc.free()
    disp.sync()


def expose(disp, window):
    """Makes the X server tell `window`'s owner that all of it must be
    repainted, as it does when a window that covered it goes away."""
    geometry = window.get_geometry()
    window.clear_area(0, 0, geometry.width, geometry.height, exposures=True)
    disp.sync()


def close_window(disp, window):
    """Asks `window` to close, as a window manager's close button does."""
    protocols = disp.intern_atom("WM_PROTOCOLS")
    delete = disp.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(
        window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])
    )
    window.send_event(event, event_mask=X.NoEventMask)
    disp.flush()


# The window managers the tests can run, by name: how each is started with
# its own defaults. Each one's settings live in a home folder of its own for
# the run (fluxbox writes its defaults there), never the user's.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "fluxbox": ["fluxbox"],
}


class WindowManager:
    """A window manager on an X server, as a desktop would have it: `name`
    is one of WINDOW_MANAGERS (openbox by default). Use as a context manager
    around the tests that need one; it is ready once it has announced itself
    (_NET_SUPPORTING_WM_CHECK)."""

    def __init__(self, server, name="openbox"):
        self.server = server
        self.name = name
        self._process = None
        self._home = None

    def __enter__(self):
        self._home = tempfile.TemporaryDirectory()
        env = dict(self.server.env(), HOME=self._home.name)
        self._process = subprocess.Popen(
            WINDOW_MANAGERS[self.name],
            env=env,
            cwd=self._home.name,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        disp = connect(self.server.display)
        check = disp.intern_atom("_NET_SUPPORTING_WM_CHECK")
        ready = wait_until(
            lambda: disp.screen().root.get_full_property(check, X.AnyPropertyType), timeout=30
        )
        # Announced is not yet ready: openbox drops the map requests of the
        # first moments after it (the window is never mapped). It is ready
        # once a window asked to be mapped is.
        ready = ready and _maps_windows(disp)
        disp.close()
        if not ready:
            self.__exit__()
            raise RuntimeError(f"{self.name} did not start")
        return self

    def __exit__(self, *exc):
        if self._process is not None:
            self._process.terminate()
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
            self._process = None
        if self._home is not None:
            self._home.cleanup()
            self._home = None


def _maps_windows(disp, timeout=30.0):
    """Whether the window manager on `disp` maps a new window within
    `timeout`, asked again every second as a user would start it again."""
    screen = disp.screen()
    probe = screen.root.create_window(0, 0, 10, 10, 0, screen.root_depth)
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            probe.map()
            disp.sync()
            if wait_until(lambda: _is_viewable(probe), timeout=1.0):
                return True
        return False
    finally:
        probe.destroy()
        disp.sync()


def open_terminal_window(disp, name="terminal"):
    """A plain window standing in for the terminal the user types in; once
    it is mapped, the user clicks it to type there."""
    screen = disp.screen()
    window = screen.root.create_window(
        20,
        20,
        300,
        200,
        0,
        screen.root_depth,
        background_pixel=screen.black_pixel,
        event_mask=X.KeyPressMask | X.FocusChangeMask,
    )
    window.set_wm_name(name)
    window.map()
    disp.sync()
    wait_until(lambda: _is_viewable(window))
    click_to_focus(disp, window)
    return window


def focused(disp):
    """The id of the window that has the keyboard focus (0 for none)."""
    focus = disp.get_input_focus().focus
    return focus if isinstance(focus, int) else focus.id


def click(disp, window):
    """Presses and releases the left mouse button in the middle of `window`."""
    geometry = window.get_geometry()
    at = disp.screen().root.translate_coords(window, geometry.width // 2, geometry.height // 2)
    xtest.fake_input(disp, X.MotionNotify, x=at.x, y=at.y)
    xtest.fake_input(disp, X.ButtonPress, 1)
    xtest.fake_input(disp, X.ButtonRelease, 1)
    disp.sync()


def click_to_focus(disp, window, timeout=10.0):
    """Clicks `window` until it has the focus, as a user clicks again when a
    window manager that is still taking the window in missed the first
    click; returns whether it got the focus."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        click(disp, window)
        if wait_until(lambda: focused(disp) == window.id, timeout=2.0):
            return True
    return False


def press_key(disp, window, name, control=False, shift=False):
    """Gives `window` the focus and types the key `name` ("s", "space",
    "period"), with Ctrl held when `control` and Shift when `shift`, through
    the XTEST extension, as a keyboard would."""
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    disp.sync()
    if not wait_until(lambda: focused(disp) == window.id):
        raise AssertionError(f"window {window.id:#x} did not take the focus")
    keys = [disp.keysym_to_keycode(XK.string_to_keysym(name))]
    if control:
        keys.insert(0, disp.keysym_to_keycode(XK.string_to_keysym("Control_L")))
    if shift:
        keys.insert(0, disp.keysym_to_keycode(XK.string_to_keysym("Shift_L")))
    for key in keys:
        xtest.fake_input(disp, X.KeyPress, key)
    for key in reversed(keys):
        xtest.fake_input(disp, X.KeyRelease, key)
    disp.sync()
