// window_sdl.cpp: the SDL2 window backend, the window system's calls behind
// graph/window_thread.h.
//
// The backend thread makes every SDL call. The window shows the surface at a
// whole scale, centred on black, through SDL's software renderer. The thread
// sleeps in poll() on a pipe the drawing thread writes a byte into to wake
// it and, while a window is open, on the X connection, so the window
// system's events are handled as they come; the drawing thread never calls
// SDL. (Other video drivers are looked at every 50 ms while a window is
// open.)
//
// The window opens without taking the keyboard focus, so the answers typed in
// the terminal keep going there; a click gives it the focus as usual. S (or
// Ctrl+S) in the window saves the picture. While the thread lives standard
// error points at /dev/null, so nothing from SDL or the window system reaches
// it; a lost connection to the display ends the program with one line on the
// original standard error and status 1.

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graph/surface.h"
#include "graph/window_thread.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define GRAPH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(CHAOS_SANITIZED)
#define GRAPH_SANITIZED 1
#endif
#ifdef GRAPH_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace graph {
namespace {

constexpr char kDisplayLost[] = "Error: lost the connection to the display\n";
// How often a video driver other than X11 is looked at for its events.
constexpr int kPollMs = 50;

// Drawing-thread side: the original standard error while it is redirected,
// and the process that started the backend thread.
bool stderr_redirected = false;
int saved_stderr = -1;  // -1: standard error was not open
pid_t started_by = 0;

// The pipe that wakes the backend thread: a byte written by Wake makes its
// read end readable until Wait drains it. Made once, kept for the process.
int wake_read = -1;
int wake_write = -1;

// Backend-thread side.
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
Uint32 window_id = 0;
Display* x_display = nullptr;  // the X connection, when the driver is X11

void SetSanitizerReportFd([[maybe_unused]] int fd) {
#ifdef GRAPH_SANITIZED
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
#endif
}

void RedirectStderr() {
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  dup2(null_fd, STDERR_FILENO);
  close(null_fd);
  stderr_redirected = true;
  if (saved_stderr >= 0) SetSanitizerReportFd(saved_stderr);
}

void RestoreStderr() {
  if (!stderr_redirected) return;
  if (saved_stderr >= 0) {
    dup2(saved_stderr, STDERR_FILENO);
    SetSanitizerReportFd(STDERR_FILENO);
    close(saved_stderr);
    saved_stderr = -1;
  } else {
    close(STDERR_FILENO);
  }
  stderr_redirected = false;
}

void DiscardLog(void*, int, SDL_LogPriority, const char*) {}

// Xlib calls this when the display connection breaks (the server went away,
// or another client killed ours); it must not return. The drawing thread
// may be anywhere, so the process ends at once, without exit handlers that
// would wait for this very thread.
int DisplayLost(Display*) {
  if (saved_stderr >= 0) {
    const ssize_t written = write(saved_stderr, kDisplayLost, sizeof kDisplayLost - 1);
    (void)written;
  }
  _exit(1);
}

// Marks a window that is about to be mapped as not yet used by anyone
// (_NET_WM_USER_TIME 0), which tells the window manager not to give it the
// focus: the user is typing in the terminal. The other video drivers take
// SDL's hint instead.
void OpenWithoutFocus(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Atom user_time = XInternAtom(display, "_NET_WM_USER_TIME", False);
  const unsigned long never = 0;
  XChangeProperty(display, info.info.x11.window, user_time, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&never), 1);
  XFlush(display);
}

// True when `name` is one of the comma-separated drivers in SDL_VIDEODRIVER.
bool ChosenByUser(const char* name) {
  const char* list = std::getenv("SDL_VIDEODRIVER");
  if (!list) return false;
  const size_t len = std::strlen(name);
  for (const char* p = list;; ++p) {
    const char* end = std::strchr(p, ',');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    if (n == len && strncasecmp(p, name, n) == 0) return true;
    if (!end) return false;
    p = end;
  }
}

// SDL falls back quietly to drivers that show nothing on any screen; they
// count only when the user asked for them.
bool DriverShowsWindows() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  static const char* const kInvisible[] = {"offscreen", "dummy", "evdev"};
  for (const char* name : kInvisible) {
    if (strcasecmp(driver, name) == 0) return ChosenByUser(driver);
  }
  return true;
}

void DrainWake() {
  char bytes[64];
  while (read(wake_read, bytes, sizeof bytes) > 0) {
  }
}

void Handle(const SDL_Event& e, WindowEvents& events) {
  if (!window) return;
  if (e.type == SDL_QUIT) {
    events.closed = true;
  } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == window_id) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        events.closed = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_MAXIMIZED:
        events.repaint = true;
        break;
    }
  } else if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_s &&
             (e.key.windowID == window_id || e.key.windowID == 0)) {
    // SDL takes a focus change in a moment after the window system reports
    // it; a key pressed meanwhile has no window yet, and there is only ours
    // it can be for.
    events.save = true;
  }
}

bool Pending(const WindowEvents& events) { return events.closed || events.save || events.repaint; }

}  // namespace

namespace native {

bool Prepare() {
  if (wake_read < 0) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    for (int fd : fds) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    wake_read = fds[0];
    wake_write = fds[1];
  }
  RedirectStderr();
  started_by = getpid();
  return true;
}

void Release() { RestoreStderr(); }

void Wake() {
  const char byte = 1;
  // A full pipe already wakes the thread.
  const ssize_t written = write(wake_write, &byte, 1);
  (void)written;
}

bool StartedHere() { return started_by == getpid(); }

bool Start() {
  SDL_LogSetOutputFunction(DiscardLog, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl-C still ends the program
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour: crisp pixels
  // SDL's own software renderer, drawing to the window through X11 shared
  // memory: a 640 x 480 palette picture needs no GPU, and leaving OpenGL out
  // keeps tens of megabytes of driver (Mesa, LLVM) and its threads out of the
  // process and the window up in a fraction of the time. SDL_RENDER_DRIVER
  // and SDL_FRAMEBUFFER_ACCELERATION in the environment still choose otherwise.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || !DriverShowsWindows()) {
    SDL_Quit();
    return false;
  }
  // After SDL_Init, which may set a handler of its own.
  if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) XSetIOErrorHandler(DisplayLost);
  return true;
}

void Stop() {
  x_display = nullptr;
  SDL_Quit();
}

bool Open(const std::string& title) {
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = std::max(1, std::min(usable.w / kWidth, usable.h / kHeight));
  }
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kWidth * scale, kHeight * scale,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return false;
  OpenWithoutFocus(window);
  SDL_ShowWindow(window);
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer) {
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kWidth, kHeight);
  }
  // Whole scales only, centred, with black borders when the window is
  // resized to anything else.
  if (!texture || SDL_RenderSetLogicalSize(renderer, kWidth, kHeight) != 0 ||
      SDL_RenderSetIntegerScale(renderer, SDL_TRUE) != 0) {
    Close();
    return false;
  }
  window_id = SDL_GetWindowID(window);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    x_display = info.info.x11.display;
  }
  return true;
}

void Close() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  window_id = 0;
}

void SetTitle(const std::string& title) {
  if (window && title != SDL_GetWindowTitle(window)) SDL_SetWindowTitle(window, title.c_str());
}

bool CanPresent() {
  return window && !(SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
}

// The surface holds 8-bit indices; the 16-colour palette sees the low four
// bits, as the hardware's four bit planes would.
void Present(const uint8_t* pixels, bool changed) {
  if (changed) {
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &locked, &pitch) != 0) return;
    for (int y = 0; y < kHeight; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<char*>(locked) + y * pitch);
      for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | kPalette[*pixels++ & 15];
    }
    SDL_UnlockTexture(texture);
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

void Wait(Clock::time_point until, WindowEvents& events) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e, events);
  if (Pending(events)) return;
  int timeout = -1;
  if (until != Clock::time_point::max()) {
    // poll() takes whole milliseconds; rounding up never wakes too early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return;
    timeout = int(std::min<int64_t>(left.count(), 1 << 30));
  }
  pollfd fds[2] = {{wake_read, POLLIN, 0}, {-1, POLLIN, 0}};
  if (window && x_display) {
    // Events Xlib read meanwhile would not show on the connection.
    if (XPending(x_display) > 0) return;
    fds[1].fd = ConnectionNumber(x_display);
  } else if (window) {
    timeout = timeout < 0 ? kPollMs : std::min(timeout, kPollMs);
  }
  if (poll(fds, fds[1].fd < 0 ? 1 : 2, timeout) <= 0) return;  // time is up, or a signal
  if (fds[0].revents) DrainWake();
  if (fds[1].revents) {
    while (SDL_PollEvent(&e)) Handle(e, events);
  }
}

}  // namespace native
}  // namespace graph
