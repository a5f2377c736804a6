// wayland_terminal.cpp: a stand-in for a terminal a user types in on a
// Wayland desktop, for the desktop tests: a toplevel window titled
// "terminal", 400 x 300 pixels of one colour (0x3366CC, the X stand-in's),
// framed by libdecor, that tells on standard output, a line each, when it
// is up ("shown") and when the keyboard comes to it ("enter") or leaves it
// ("leave"). It runs until its compositor goes or it is killed.

#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 400, kHeight = 300;
// Written whole into each pixel as XRGB8888, so red is 0x33, green 0x66 and blue 0xCC; the top
// byte is unused.
constexpr uint32_t kColour = 0x3366CC;

wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
wl_seat* seat = nullptr;
wl_surface* surface = nullptr;
wl_buffer* buffer = nullptr;
bool shown = false;

void Say(const char* line) {
  std::printf("%s\n", line);
  // Standard output to a pipe is block-buffered, so without the flush a reader would wait for a
  // line that stays here, and a kill would lose it.
  std::fflush(stdout);
}

// The handlers stand in the protocol's event order: keymap, enter, leave, key, modifiers, repeat
// info. The keymap's descriptor belongs to the client, which must close it even when it ignores
// the map. The empty handlers are needed because libwayland aborts on an event whose handler is
// null.
const wl_keyboard_listener keyboard_listener = {
    [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); },
    [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) { Say("enter"); },
    [](void*, wl_keyboard*, uint32_t, wl_surface*) { Say("leave"); },
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, int32_t, int32_t) {},
};

const wl_seat_listener seat_listener = {
    [](void*, wl_seat* s, uint32_t capabilities) {
      static wl_keyboard* keyboard = nullptr;
      // Capabilities can be announced again whenever devices change; a second keyboard object
      // would report each "enter" and "leave" twice.
      if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, nullptr);
      }
    },
    [](void*, wl_seat*, const char*) {},
};

const wl_registry_listener registry_listener = {
    [](void*, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
      if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        // Version 4 is the first whose surfaces have damage_buffer, which the configure handler
        // calls.
        compositor =
            static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
      } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
      } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
        wl_seat_add_listener(seat, &seat_listener, nullptr);
      }
    },
    [](void*, wl_registry*, uint32_t) {},
};

// Makes the one buffer the window ever shows: 1600 bytes a row, 480000 in all, in memory shared
// with the compositor. Needs shm bound. The pixels never change after this, so every configure can
// attach the same buffer again.
wl_buffer* MakeBuffer() {
  const int stride = kWidth * 4, bytes = stride * kHeight;
  const int fd = memfd_create("terminal", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, bytes) != 0) return nullptr;
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  for (int i = 0; i < kWidth * kHeight; ++i) static_cast<uint32_t*>(data)[i] = kColour;
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, bytes);
  wl_buffer* b =
      wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, so both the pool and the descriptor can go once the
  // buffer is made.
  wl_shm_pool_destroy(pool);
  close(fd);
  return b;
}

libdecor_frame_interface FrameInterface() {
  libdecor_frame_interface i = {};
  i.configure = [](libdecor_frame* frame, libdecor_configuration* configuration, void*) {
    // The size the compositor proposes is ignored: the content stays 400 x 300. Committing the
    // frame with the configuration acknowledges it, which must precede the surface commit that
    // carries the buffer.
    libdecor_state* state = libdecor_state_new(kWidth, kHeight);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, kWidth, kHeight);
    wl_surface_commit(surface);
    if (!shown) Say("shown");
    shown = true;
  };
  i.close = [](libdecor_frame*, void*) {};  // a terminal stays
  // Decorations may be synchronized subsurfaces, whose changes take effect only when the parent
  // surface is committed.
  i.commit = [](libdecor_frame*, void*) { wl_surface_commit(surface); };
  return i;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, nullptr);
  // One round trip is enough: the globals are announced, and bound in the listener, before it
  // returns.
  if (wl_display_roundtrip(display) < 0 || !compositor || !shm || !seat) return 1;
  surface = wl_compositor_create_surface(compositor);
  // Made before the frame is mapped, since the first configure already attaches it.
  buffer = MakeBuffer();
  if (!buffer) return 1;
  libdecor_interface decor_interface = {};
  decor_interface.error = [](libdecor*, libdecor_error, const char*) { std::exit(1); };
  libdecor* decor = libdecor_new(display, &decor_interface);
  static libdecor_frame_interface frame_interface = FrameInterface();
  libdecor_frame* frame = libdecor_decorate(decor, surface, &frame_interface, nullptr);
  libdecor_frame_set_title(frame, "terminal");
  libdecor_frame_set_app_id(frame, "terminal");
  libdecor_frame_map(frame);
  // Blocks until there are events; a negative result, as when the compositor has gone, ends the
  // program normally.
  while (libdecor_dispatch(decor, -1) >= 0) {
  }
  return 0;
}
