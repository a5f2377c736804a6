// window_wayland.cpp: the program's own Wayland backend, the window
// system's calls behind graph/window_thread.h (chosen and handed on by
// window_linux.cpp).
//
// The window is a wl_surface filled from wl_shm buffers: the 8-bit surface
// at a whole scale, centred on black, each index put through the palette
// into XRGB8888; no OpenGL is loaded. libdecor makes it an xdg-shell
// toplevel, titled, with the program's name as its app id (the desktop
// entry's StartupWMClass), and gives it a frame: the compositor's own where
// it offers one (xdg-decoration), else one libdecor's plugin draws (Debian's
// cairo plugin, with pango for the title). The keyboard comes through the
// seat's wl_keyboard, its keys read with xkbcommon: S (or Ctrl+S) saves the
// picture, Shift+S at the window's scale, and the pace keys go to the walk;
// the marker of the slow paces is drawn into the buffer over the picture.
// The close button closes the window.
//
// Every Wayland call is made on the backend thread. It sleeps in poll() on
// the connection and the wake pipe, and nothing else: no periodic polling.
// Each window has a connection of its own, made as it opens and closed with
// it: libdecor 0.1's cairo plugin calls back into a frame it was told to
// forget when the connection outlives it (a crash after a click on its close
// button), and a fresh connection leaves nothing to call back into, so that
// the window closes and reopens any number of times. The compositor places
// the window and chooses whether it has the keyboard (Wayland leaves both to
// it); the window's size leaves room for a terminal beside it on the first
// output (graph/placement.h).
//
// A compositor that cannot be reached, or has no seat or no xdg-shell, ends
// the first pass as graphics that cannot be opened do; one lost at any later
// moment ends the program with the lost-connection message and status 1.

#include <errno.h>
#include <libdecor.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graph/placement.h"
#include "graph/program_name.h"
#include "graph/surface.h"
#include "graph/window_linux.h"

namespace graph {
namespace {

// A buffer the compositor reads the window's pixels from.
struct Buffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;
  size_t bytes = 0;
  int width = 0, height = 0;
  bool busy = false;  // attached, and not yet released by the compositor
};

// One connection and what was bound on it: made by Start or as a window
// opens, ended as the window closes.
struct Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  uint32_t seat_version = 0;
  wl_output* output = nullptr;
  uint32_t output_version = 0;
  bool xdg_shell = false;  // the compositor offers xdg_wm_base, which libdecor binds
  int output_width = 0, output_height = 0, output_scale = 1;  // its current mode
  wl_keyboard* keyboard = nullptr;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keys = nullptr;
};

Connection wl;

// The window, while one is open.
libdecor* decor = nullptr;
libdecor_frame* frame = nullptr;
wl_surface* window_surface = nullptr;
bool configured = false;  // the compositor told the window's size
int content_width = 0, content_height = 0;
int opening_width = 0, opening_height = 0;  // the size it asks for first
Buffer buffers[2];
// A frame that found both buffers in the compositor's hands, to be
// presented once one comes back.
bool present_owed = false;

// What the listeners found while the connection's events were handled,
// taken by the next Wait.
WindowEvents found;

[[noreturn]] void Lost() { EndWith(kDisplayLost); }

// Handles the events already read; a broken connection ends the program.
void DispatchPending() {
  if (wl_display_dispatch_pending(wl.display) < 0) Lost();
}

// libdecor 0.1 and the plugin it loads make their own requests and
// roundtrips as a window is made, and use objects that a roundtrip on a
// connection broken meanwhile never gave (a crash, SIGSEGV). A crash while
// the compositor's socket no longer takes connections is that, and ends the
// program as a lost connection does; any other crash goes on to the default
// action. Everything the handler calls is async-signal-safe.
sockaddr_un compositor_socket = {};
struct sigaction crash_before = {};
bool crash_guarded = false;

void OnCrash(int) {
  // A compositor being killed closes our connection a moment before its
  // listening socket: asked again for a fifth of a second.
  for (int i = 0; i < 20; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    const bool gone = connect(fd, reinterpret_cast<const sockaddr*>(&compositor_socket),
                              sizeof compositor_socket) != 0;
    close(fd);
    if (gone) Lost();
    const timespec tick = {0, 10 * 1000 * 1000};
    nanosleep(&tick, nullptr);
  }
  // SA_RESETHAND: the faulting instruction runs again under the default.
}

void GuardCrashes() {
  if (crash_guarded) return;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) name = "wayland-0";
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  const std::string path =
      name[0] == '/' ? std::string(name) : std::string(dir ? dir : "") + "/" + name;
  if (path.size() >= sizeof compositor_socket.sun_path) return;
  compositor_socket.sun_family = AF_UNIX;
  std::memcpy(compositor_socket.sun_path, path.c_str(), path.size() + 1);
  struct sigaction on_crash = {};
  on_crash.sa_handler = OnCrash;
  on_crash.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&on_crash.sa_mask);
  crash_guarded = sigaction(SIGSEGV, &on_crash, &crash_before) == 0;
}

void UnguardCrashes() {
  if (crash_guarded) sigaction(SIGSEGV, &crash_before, nullptr);
  crash_guarded = false;
}

bool ModifierOn(const char* name) {
  return xkb_state_mod_name_is_active(wl.keys, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

// What a key pressed in the window does: S, with Ctrl or without, saves the
// picture, Shift+S at the window's scale; the pace keys (graph/window_thread.h)
// go to the walk, by the character they type (the keypad's too), Right as
// one step.
void KeyPressed(xkb_keysym_t key, WindowEvents& events) {
  if (xkb_keysym_to_lower(key) == XKB_KEY_s) {
    if (ModifierOn(XKB_MOD_NAME_SHIFT)) {
      events.save_scaled = true;
    } else {
      events.save = true;
    }
    return;
  }
  if (ModifierOn(XKB_MOD_NAME_CTRL) || ModifierOn(XKB_MOD_NAME_ALT) ||
      ModifierOn(XKB_MOD_NAME_LOGO)) {
    return;
  }
  const uint32_t typed = key == XKB_KEY_Right ? '.' : xkb_keysym_to_utf32(key);
  PaceCommand command;
  if (typed < 0x80 && PaceKeyOf(char(typed), command)) events.AddPace(command);
}

void OnKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      xkb_keymap* keymap = xkb_keymap_new_from_buffer(
          wl.xkb, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
      if (keymap) {
        xkb_state_unref(wl.keys);
        xkb_keymap_unref(wl.keymap);
        wl.keymap = keymap;
        wl.keys = xkb_state_new(keymap);
      }
    }
  }
  close(fd);
}

void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !wl.keys) return;
  // Wayland's key codes are the kernel's; XKB's are 8 more.
  KeyPressed(xkb_state_key_get_one_sym(wl.keys, key + 8), found);
}

void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                 uint32_t locked, uint32_t group) {
  if (wl.keys) xkb_state_update_mask(wl.keys, depressed, latched, locked, 0, 0, group);
}

const wl_keyboard_listener keyboard_listener = {
    OnKeymap,
    [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},  // enter
    [](void*, wl_keyboard*, uint32_t, wl_surface*) {},             // leave
    OnKey,
    OnModifiers,
    [](void*, wl_keyboard*, int32_t, int32_t) {},  // repeat info: a held key counts once
};

void OnSeatCapabilities(void*, wl_seat* seat, uint32_t capabilities) {
  const bool has_keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  if (has_keyboard && !wl.keyboard) {
    wl.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(wl.keyboard, &keyboard_listener, nullptr);
  } else if (!has_keyboard && wl.keyboard) {
    if (wl.seat_version >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
      wl_keyboard_release(wl.keyboard);
    } else {
      wl_keyboard_destroy(wl.keyboard);
    }
    wl.keyboard = nullptr;
  }
}

const wl_seat_listener seat_listener = {
    OnSeatCapabilities, [](void*, wl_seat*, const char*) {},  // name
};

void OnMode(void*, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  wl.output_width = width;
  wl.output_height = height;
}

const wl_output_listener output_listener = {
    [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
       int32_t) {},  // geometry
    OnMode,
    [](void*, wl_output*) {},  // done
    [](void*, wl_output*, int32_t factor) { wl.output_scale = std::max(1, int(factor)); },
    [](void*, wl_output*, const char*) {},  // name
    [](void*, wl_output*, const char*) {},  // description
};

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !wl.compositor && version >= 4) {
    wl.compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !wl.shm) {
    wl.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !wl.seat) {
    wl.seat_version = std::min<uint32_t>(version, 5);
    wl.seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, wl.seat_version));
    wl_seat_add_listener(wl.seat, &seat_listener, nullptr);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !wl.output) {
    wl.output_version = std::min<uint32_t>(version, 3);
    wl.output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, wl.output_version));
    wl_output_add_listener(wl.output, &output_listener, nullptr);
  } else if (std::strcmp(interface, "xdg_wm_base") == 0) {
    wl.xdg_shell = true;
  }
}

const wl_registry_listener registry_listener = {
    OnGlobal,
    [](void*, wl_registry*, uint32_t) {},  // a global removed: kept until the window closes
};

void Disconnect() {
  if (!wl.display) return;
  if (wl.keyboard) {
    if (wl.seat_version >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
      wl_keyboard_release(wl.keyboard);
    } else {
      wl_keyboard_destroy(wl.keyboard);
    }
  }
  xkb_state_unref(wl.keys);
  xkb_keymap_unref(wl.keymap);
  xkb_context_unref(wl.xkb);
  if (wl.seat) {
    if (wl.seat_version >= WL_SEAT_RELEASE_SINCE_VERSION) {
      wl_seat_release(wl.seat);
    } else {
      wl_seat_destroy(wl.seat);
    }
  }
  if (wl.output) {
    if (wl.output_version >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
      wl_output_release(wl.output);
    } else {
      wl_output_destroy(wl.output);
    }
  }
  if (wl.shm) wl_shm_destroy(wl.shm);
  if (wl.compositor) wl_compositor_destroy(wl.compositor);
  if (wl.registry) wl_registry_destroy(wl.registry);
  wl_display_disconnect(wl.display);
  wl = Connection{};
}

// Connects to the compositor and binds what a window needs; false when it
// cannot be reached or lacks any of it (then nothing is left connected).
bool Connect() {
  wl.display = wl_display_connect(nullptr);
  if (!wl.display) return false;
  wl.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  wl.registry = wl_display_get_registry(wl.display);
  bool ready = wl.xkb && wl.registry;
  if (ready) {
    wl_registry_add_listener(wl.registry, &registry_listener, nullptr);
    // The globals, then what the seat and the output tell of themselves.
    ready = wl_display_roundtrip(wl.display) >= 0 && wl_display_roundtrip(wl.display) >= 0;
  }
  if (ready && wl.compositor && wl.shm && wl.seat && wl.xdg_shell) return true;
  Disconnect();
  return false;
}

void DestroyBuffer(Buffer& b) {
  if (b.buffer) wl_buffer_destroy(b.buffer);
  if (b.pixels) munmap(b.pixels, b.bytes);
  b = Buffer{};
}

const wl_buffer_listener buffer_listener = {
    [](void* data, wl_buffer*) {
      static_cast<Buffer*>(data)->busy = false;
      if (present_owed) {
        present_owed = false;
        found.repaint = true;
      }
    },
};

// A buffer of `width` x `height` pixels, in shared memory of its own.
bool MakeBuffer(Buffer& b, int width, int height) {
  DestroyBuffer(b);
  const size_t stride = size_t(width) * 4;
  const size_t bytes = stride * size_t(height);
  const int fd = memfd_create("chaos-window", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* pixels = MAP_FAILED;
  if (ftruncate(fd, off_t(bytes)) == 0) {
    pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (pixels == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(wl.shm, fd, int32_t(bytes));
  b.buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, int32_t(stride), WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  b.pixels = static_cast<uint32_t*>(pixels);
  b.bytes = bytes;
  b.width = width;
  b.height = height;
  wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
  return true;
}

// Paints surface pixel (x, y) as its square at `scale` in `b`, whose
// picture starts at (left, top), in `rgb`; nothing off the surface.
void PaintSquare(Buffer& b, int left, int top, int scale, int x, int y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
  for (int dy = 0; dy < scale; ++dy) {
    uint32_t* to = b.pixels + size_t(top + y * scale + dy) * size_t(b.width) + left + x * scale;
    std::fill(to, to + scale, rgb);
  }
}

// The marker over the picture, in surface pixels (a line one surface pixel
// wide at any scale), clipped to the surface: a line to the corner in the
// marker's colour and a ring of eight pixels around the point, whose own
// pixel keeps the surface's colour, so that the dot shows.
void DrawMarker(const uint8_t* pixels, const PaceMarker& m, Buffer& b, int left, int top,
                int scale) {
  const uint32_t c = kPalette[kMarkerColor];
  int x = m.x, y = m.y;
  const int dx = std::abs(m.corner_x - x), dy = -std::abs(m.corner_y - y);
  const int sx = x < m.corner_x ? 1 : -1, sy = y < m.corner_y ? 1 : -1;
  for (int err = dx + dy;;) {
    PaintSquare(b, left, top, scale, x, y, c);
    if (x == m.corner_x && y == m.corner_y) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
  for (int i = -2; i <= 2; ++i) {
    PaintSquare(b, left, top, scale, m.x + i, m.y - 2, c);
    PaintSquare(b, left, top, scale, m.x + i, m.y + 2, c);
    PaintSquare(b, left, top, scale, m.x - 2, m.y + i, c);
    PaintSquare(b, left, top, scale, m.x + 2, m.y + i, c);
  }
  if (m.x >= 0 && m.y >= 0 && m.x < kWidth && m.y < kHeight) {
    PaintSquare(b, left, top, scale, m.x, m.y, kPalette[pixels[m.y * kWidth + m.x] & 15]);
  }
}

// Fills `b` with the picture: at the largest whole scale that fits,
// centred on black; in a window smaller than the window_surface, scaled down to
// fit whole, by the nearest pixel (and then without the marker).
void Draw(const uint8_t* pixels, Buffer& b, const PaceMarker* marker) {
  const int scale = std::min(b.width / kWidth, b.height / kHeight);
  int w = kWidth * scale, h = kHeight * scale;
  if (scale == 0) {
    w = std::min(b.width, b.height * kWidth / kHeight);
    h = w * kHeight / kWidth;
  }
  const int left = (b.width - w) / 2, top = (b.height - h) / 2;
  std::fill(b.pixels, b.pixels + size_t(b.width) * size_t(top), 0u);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = b.pixels + size_t(top + y) * size_t(b.width);
    std::fill(row, row + left, 0u);
    std::fill(row + left + w, row + b.width, 0u);
    if (scale > 0 && y % scale != 0) {
      std::memcpy(row + left, row + left - b.width, size_t(w) * 4);
      continue;
    }
    const uint8_t* from = pixels + size_t(scale > 0 ? y / scale : y * kHeight / h) * kWidth;
    uint32_t* to = row + left;
    if (scale > 0) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t rgb = kPalette[from[x] & 15];
        for (int s = 0; s < scale; ++s) *to++ = rgb;
      }
    } else {
      for (int x = 0; x < w; ++x) to[x] = kPalette[from[x * kWidth / w] & 15];
    }
  }
  std::fill(b.pixels + size_t(b.width) * size_t(top + h), b.pixels + size_t(b.width) * b.height,
            0u);
  if (marker && scale > 0) DrawMarker(pixels, *marker, b, left, top, scale);
}

void OnConfigure(libdecor_frame* f, libdecor_configuration* configuration, void*) {
  int width = 0, height = 0;
  if (!libdecor_configuration_get_content_size(configuration, f, &width, &height) || width <= 0 ||
      height <= 0) {
    // The compositor leaves the size to the window: the last one, or the
    // one it opened at.
    width = configured ? content_width : opening_width;
    height = configured ? content_height : opening_height;
  }
  libdecor_state* state = libdecor_state_new(width, height);
  libdecor_frame_commit(f, state, configuration);
  libdecor_state_free(state);
  content_width = width;
  content_height = height;
  configured = true;
  found.repaint = true;
}

void OnClose(libdecor_frame*, void*) { found.closed = true; }

void OnCommit(libdecor_frame*, void*) {
  if (window_surface) wl_surface_commit(window_surface);
}

// libdecor's interfaces end in reserved members: filled in by name.
libdecor_frame_interface frame_interface = [] {
  libdecor_frame_interface i = {};
  i.configure = OnConfigure;
  i.close = OnClose;
  i.commit = OnCommit;
  i.dismiss_popup = [](libdecor_frame*, const char*, void*) {};  // the window has none
  return i;
}();

// libdecor's own errors: a compositor it cannot work with, or a frame
// configuration it refused. On a connection that broke, that is a lost
// display; otherwise the window goes on as it is.
void OnDecorError(libdecor*, libdecor_error, const char*) {
  if (wl.display && wl_display_get_error(wl.display) != 0) Lost();
}

libdecor_interface decor_interface = [] {
  libdecor_interface i = {};
  i.error = OnDecorError;
  return i;
}();

// The window's size at its opening: a whole scale of the surface that
// leaves room for a terminal beside it on the output, in its logical pixels.
void ChooseOpeningSize() {
  Rect work = {0, 0, kWidth, kHeight};
  if (wl.output_width > 0 && wl.output_height > 0) {
    work = {0, 0, wl.output_width / wl.output_scale, wl.output_height / wl.output_scale};
  }
  // About the largest frame libdecor's plugin draws: a title bar, and
  // borders wide enough to grab.
  const Placement at = LeavingRoom(work, Frame{10, 10, 40, 10});
  opening_width = kWidth * at.scale;
  opening_height = kHeight * at.scale;
}

void TakeFound(WindowEvents& events) {
  events.closed |= found.closed;
  events.save |= found.save;
  events.save_scaled |= found.save_scaled;
  events.repaint |= found.repaint;
  for (int n = 0; n < found.paces; ++n) events.AddPace(found.pace[n]);
  found = WindowEvents{};
}

}  // namespace

namespace wayland {

bool Start() {
  found = WindowEvents{};
  GuardCrashes();
  if (Connect()) return true;
  UnguardCrashes();
  return false;
}

void Stop() {
  Close();
  Disconnect();
  UnguardCrashes();
}

bool Open(const std::string& title) {
  // The first window takes Start's connection; a later one makes its own,
  // and a compositor that went away meanwhile is a lost display.
  if (!wl.display && !Connect()) Lost();
  ChooseOpeningSize();
  configured = false;
  present_owed = false;
  window_surface = wl_compositor_create_surface(wl.compositor);
  decor = libdecor_new(wl.display, &decor_interface);
  if (!window_surface || !decor || wl_display_get_error(wl.display) != 0) Lost();
  frame = libdecor_decorate(decor, window_surface, &frame_interface, nullptr);
  if (!frame) Lost();
  // A class the user set for SDL's Wayland windows is kept for ours too.
  const char* app_id = std::getenv("SDL_VIDEO_WAYLAND_WMCLASS");
  libdecor_frame_set_app_id(frame, app_id && *app_id ? app_id : ProgramName());
  libdecor_frame_set_title(frame, title.c_str());
  libdecor_frame_set_min_content_size(frame, kWidth / 4, kHeight / 4);
  libdecor_frame_map(frame);
  // The first configure tells the size; the window is shown once a buffer
  // is committed, which the backend thread's first Present does.
  while (!configured) {
    if (wl_display_dispatch(wl.display) < 0) Lost();
  }
  WindowWasShown(true);
  return true;
}

void Close() {
  for (Buffer& b : buffers) DestroyBuffer(b);
  if (frame) libdecor_frame_unref(frame);
  frame = nullptr;
  if (window_surface) wl_surface_destroy(window_surface);
  window_surface = nullptr;
  if (decor) libdecor_unref(decor);
  decor = nullptr;
  configured = false;
  present_owed = false;
  Disconnect();
  found = WindowEvents{};
}

void SetTitle(const std::string& title) {
  if (!frame) return;
  const char* now = libdecor_frame_get_title(frame);
  if (!now || title != now) libdecor_frame_set_title(frame, title.c_str());
}

bool CanPresent() { return frame && configured; }

// Draws the whole picture into a buffer the compositor does not hold (a
// window of another size gets buffers of its size) and shows it.
int Scale() { return std::max(1, std::min(content_width / kWidth, content_height / kHeight)); }

void Present(const uint8_t* pixels, bool, const PaceMarker* marker) {
  Buffer* free = nullptr;
  for (Buffer& b : buffers) {
    if (!b.busy && (!free || (b.width == content_width && b.height == content_height))) free = &b;
  }
  if (!free) {
    present_owed = true;
    return;
  }
  if ((free->width != content_width || free->height != content_height) &&
      !MakeBuffer(*free, content_width, content_height)) {
    return;
  }
  Draw(pixels, *free, marker);
  wl_surface_attach(window_surface, free->buffer, 0, 0);
  wl_surface_damage_buffer(window_surface, 0, 0, free->width, free->height);
  wl_surface_commit(window_surface);
  free->busy = true;
}

void Wait(Clock::time_point until, WindowEvents& events) {
  if (wl.display) DispatchPending();
  TakeFound(events);
  if (events.Pending()) {
    if (wl.display && wl_display_flush(wl.display) < 0 && errno != EAGAIN) Lost();
    return;
  }
  int timeout = -1;
  if (until != Clock::time_point::max()) {
    // poll() takes whole milliseconds; rounding up never wakes too early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    timeout = int(std::clamp<int64_t>(left.count(), 0, 1 << 30));
  }
  pollfd fds[2] = {{WakeFd(), POLLIN, 0}, {-1, POLLIN, 0}};
  bool reading = false;
  if (wl.display) {
    // Events read meanwhile (by a roundtrip libdecor made) are handled
    // before the sleep, and what they bring is not left waiting for it.
    while (wl_display_prepare_read(wl.display) != 0) DispatchPending();
    if (found.Pending()) {
      wl_display_cancel_read(wl.display);
      TakeFound(events);
      if (wl_display_flush(wl.display) < 0 && errno != EAGAIN) Lost();
      return;
    }
    reading = true;
    if (wl_display_flush(wl.display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(wl.display);
      Lost();
    }
    fds[1].fd = wl_display_get_fd(wl.display);
  }
  const int ready = timeout == 0 ? 0 : poll(fds, reading ? 2 : 1, timeout);
  if (reading) {
    if (ready > 0 && fds[1].revents) {
      if (wl_display_read_events(wl.display) < 0) Lost();
      DispatchPending();
    } else {
      wl_display_cancel_read(wl.display);
    }
  }
  if (ready > 0 && fds[0].revents) DrainWake();
  TakeFound(events);
}

}  // namespace wayland
}  // namespace graph
