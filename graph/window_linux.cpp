// window_linux.cpp: the choice between the Linux programs' two window
// backends, and what both share (graph/window_linux.h).
//
// The choice, made as the backend thread is prepared: the program's own
// Wayland backend (window_wayland.cpp) when SDL_VIDEODRIVER names
// "wayland", or when it names no driver and there is no X display (DISPLAY
// unset or empty); SDL2 on X11 otherwise, XWayland included. A desktop that
// offers both (GNOME, KDE Plasma) thus gets the X11 path, for what only X11
// lets a client ask: its window opens beside the terminal's window, at the
// largest whole scale that fits there, and leaves the keyboard in the
// terminal, where a Wayland compositor places a new window itself and may
// give it the focus (mutter and weston do). Waiting at the question, both
// paths cost the same, a few wake-ups a second and no OpenGL
// (docs/performance.md).
//
// The backend thread sleeps in poll() on the read end of a pipe the drawing
// thread writes a byte into to wake it, made once for the process. While
// the thread lives standard error points at /dev/null, so that nothing the
// window system's libraries print reaches it; the program's own last line
// goes to the original.

#include "graph/window_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// Drawing-thread side: the original standard error while it is redirected,
// and the process that started the backend thread.
bool stderr_redirected = false;
std::atomic<int> saved_stderr{-1};  // -1: standard error was not open
pid_t started_by = 0;

// The pipe that wakes the backend thread: a byte written by Wake makes its
// read end readable until Wait drains it. Made once, kept for the process.
int wake_read = -1;
int wake_write = -1;

// The backend the thread runs, chosen at Prepare.
bool use_wayland = false;

std::atomic<bool> window_shown{false};

void SetSanitizerReportFd([[maybe_unused]] int fd) {
#ifdef GRAPH_SANITIZED
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
#endif
}

void RedirectStderr() {
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  saved_stderr = saved;
  dup2(null_fd, STDERR_FILENO);
  close(null_fd);
  stderr_redirected = true;
  if (saved >= 0) SetSanitizerReportFd(saved);
}

void RestoreStderr() {
  if (!stderr_redirected) return;
  const int saved = saved_stderr.exchange(-1);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    SetSanitizerReportFd(STDERR_FILENO);
    close(saved);
  } else {
    close(STDERR_FILENO);
  }
  stderr_redirected = false;
}

// Whether the program's own Wayland backend serves rather than SDL on X11
// (see the top of this file).
bool WaylandChosen() {
  if (ChosenByUser("wayland")) return true;
  const char* list = std::getenv("SDL_VIDEODRIVER");
  const char* x = std::getenv("DISPLAY");
  return (!list || !*list) && (!x || !*x);
}

}  // namespace

void WindowWasShown(bool shown) { window_shown = shown; }

bool WasWindowShown() { return window_shown; }

[[noreturn]] void EndWith(const char* message) {
  // Two threads may find the display gone at once (the backend thread and
  // a watch on the connection): the first one's line is the one.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  if (!window_shown) message = kNotInGraphicsMessage;
  const int fd = saved_stderr;
  size_t left = std::strlen(message);
  while (fd >= 0 && left > 0) {
    const ssize_t n = write(fd, message, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    message += n;
    left -= size_t(n);
  }
  _exit(1);
}

int WakeFd() { return wake_read; }

void DrainWake() {
  char bytes[64];
  while (read(wake_read, bytes, sizeof bytes) > 0) {
  }
}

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
  use_wayland = WaylandChosen();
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
  window_shown = false;
  return use_wayland ? wayland::Start() : sdl::Start();
}

void Stop() { use_wayland ? wayland::Stop() : sdl::Stop(); }

// Only SDL's X11 start is slow enough to run beside the drawing; a Wayland
// connection of our own is made in Start, in about a millisecond, and the
// window waits for its first configure before the drawing goes on.
bool Reachable() { return !use_wayland && sdl::Reachable(); }

bool OpensAlongside() { return !use_wayland && sdl::OpensAlongside(); }

bool Open(const std::string& title) {
  const bool shown = use_wayland ? wayland::Open(title) : sdl::Open(title);
  if (shown) window_shown = true;
  return shown;
}

void Close() { use_wayland ? wayland::Close() : sdl::Close(); }

void SetTitle(const std::string& title) {
  use_wayland ? wayland::SetTitle(title) : sdl::SetTitle(title);
}

bool CanPresent() { return use_wayland ? wayland::CanPresent() : sdl::CanPresent(); }

int Scale() { return use_wayland ? wayland::Scale() : sdl::Scale(); }

void Present(const uint8_t* pixels, bool changed, const PaceMarker* marker) {
  use_wayland ? wayland::Present(pixels, changed, marker) : sdl::Present(pixels, changed, marker);
}

void Wait(Clock::time_point until, WindowEvents& events) {
  use_wayland ? wayland::Wait(until, events) : sdl::Wait(until, events);
}

}  // namespace native
}  // namespace graph
