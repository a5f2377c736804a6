// window_sdl.cpp: the SDL2 window backend.
//
// A thread of the backend makes every SDL call: it starts SDL, opens the
// window, pumps its events and looks at the surface about 60 times a second
// for as long as the graphics are open, presenting a frame when the surface
// changed since the last one or the window system asks for a repaint, so the
// picture grows live while the drawing thread is busy or blocked elsewhere
// and a still picture costs next to nothing. The drawing thread only posts
// requests (show, status, quit) and waits for a show's result under a mutex;
// the pixels reach the window through relaxed atomic loads, never a lock per
// pixel. When the user closes the window it goes away, the thread and SDL stay
// up, and the next WindowShow opens a new one.
//
// The window opens without taking the keyboard focus, so the answers typed
// in the terminal keep going there; a click gives it the focus as usual. S
// (or Ctrl+S) in the window saves the picture as a PNG file. While the thread
// lives standard error points at /dev/null, so nothing from SDL or the window
// system reaches it; a lost connection to the display ends the program with
// one line on the original standard error and status 1.

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "graph/surface.h"
#include "graph/window.h"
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

constexpr auto kFramePeriod = std::chrono::microseconds(1000000 / 60);
// A new pass draws its frame right after InitGraph shows the window; the
// next frame comes this soon after a show instead of a whole period later.
constexpr auto kAfterShow = std::chrono::milliseconds(2);
// After this many ticks without a change the picture counts as still: ticks
// come every kIdlePeriod, handling events, and the surface is looked at on
// every kIdleEvery-th of them only.
constexpr int kIdleAfter = 30;
constexpr auto kIdlePeriod = std::chrono::milliseconds(50);
constexpr int kIdleEvery = 5;

constexpr char kDisplayLost[] = "Error: lost the connection to the display\n";

// Heap objects that are never destroyed: a thread still running while the
// process exits must find them intact, and no static std::thread destructor
// may run (it would call std::terminate on a joinable thread).
WindowRequests& requests = *new WindowRequests;

std::atomic<uint64_t> frames_presented{0};
std::atomic<bool> window_visible{false};

// Drawing-thread side: the backend thread, if any, and the original standard
// error while it is redirected.
std::thread* backend = nullptr;
pid_t backend_pid = 0;  // the process that started it (a forked child has none)
bool stderr_redirected = false;
int saved_stderr = -1;  // -1: standard error was not open
thread_local bool on_backend_thread = false;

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
void OpenWithoutFocus(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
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

// The window and what draws into it; touched by the backend thread only.
class Screen {
 public:
  bool open() const { return window_ != nullptr; }

  // Opens the window, or keeps the one already open under the new title.
  bool Show(const std::string& title) {
    title_.Open(title);
    if (window_) {
      if (title != SDL_GetWindowTitle(window_)) SDL_SetWindowTitle(window_, title.c_str());
      return true;
    }
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      scale = std::max(1, std::min(usable.w / kWidth, usable.h / kHeight));
    }
    window_ = SDL_CreateWindow(title_.Text().c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, kWidth * scale, kHeight * scale,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return false;
    OpenWithoutFocus(window_);
    SDL_ShowWindow(window_);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_) {
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kWidth, kHeight);
    }
    // Whole scales only, centred, with black borders when the window is
    // resized to anything else.
    if (!texture_ || SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight) != 0 ||
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0) {
      Close();
      return false;
    }
    window_id_ = SDL_GetWindowID(window_);
    window_visible.store(true, std::memory_order_relaxed);
    texture_filled_ = false;
    return true;
  }

  // Shows "name: status", or the name alone for an empty status.
  void SetStatus(const std::string& status) {
    title_.SetStatus(status);
    UpdateTitle();
  }

  // Takes back the save key's notice once it has been up long enough.
  void ExpireNotice(Clock::time_point now) {
    if (title_.ExpireNotice(now)) UpdateTitle();
  }

  void Close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    window_id_ = 0;
    window_visible.store(false, std::memory_order_relaxed);
  }

  // Handles what happened since the last call: a window the user closed is
  // destroyed, the save key saves. Returns whether the window system asked
  // for a repaint (exposed, resized, restored).
  bool PumpEvents(Clock::time_point now) {
    bool repaint = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) {
        if (window_) Close();
      } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == window_id_ && window_) {
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            Close();
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED:
            repaint = true;
            break;
        }
      } else if (e.type == SDL_KEYDOWN && window_ && !e.key.repeat && e.key.keysym.sym == SDLK_s &&
                 (e.key.windowID == window_id_ || e.key.windowID == 0)) {
        // SDL takes a focus change in a moment after the window system
        // reports it; a key pressed meanwhile has no window yet, and there is
        // only ours it can be for.
        title_.Save(now);
        UpdateTitle();
      }
    }
    return repaint;
  }

  // Presents the surface when it changed since the last frame, or when
  // `repaint`; returns whether a frame was presented. The surface holds 8-bit
  // indices; the 16-colour palette sees the low four bits, as the hardware's
  // four bit planes would.
  bool Present(bool repaint) {
    if (!window_) return false;
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return false;
    const bool changed = TakeChanges();
    if (!changed && !repaint && texture_filled_) return false;
    if (changed || !texture_filled_) {
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
      const uint8_t* src = shown_;
      for (int y = 0; y < kHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<char*>(pixels) + y * pitch);
        for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | kPalette[*src++ & 15];
      }
      SDL_UnlockTexture(texture_);
      texture_filled_ = true;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    frames_presented.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

 private:
  // Copies the surface into shown_ from the first pixel that differs;
  // returns whether any did. A still surface is only read, never written.
  bool TakeChanges() {
    int p = 0;
    while (p < kWidth * kHeight && surface.pixel[p].load(std::memory_order_relaxed) == shown_[p])
      ++p;
    if (p == kWidth * kHeight) return false;
    for (; p < kWidth * kHeight; ++p) shown_[p] = surface.pixel[p].load(std::memory_order_relaxed);
    return true;
  }

  void UpdateTitle() {
    if (window_) SDL_SetWindowTitle(window_, title_.Text().c_str());
  }

  TitleBar title_;
  uint8_t shown_[kWidth * kHeight] = {};  // palette indices, as last presented
  bool texture_filled_ = false;           // the texture holds shown_
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Uint32 window_id_ = 0;
};

void RunBackend() {
  on_backend_thread = true;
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
    requests.Answer(false);
    return;
  }
  // After SDL_Init, which may set a handler of its own.
  if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) XSetIOErrorHandler(DisplayLost);
  // The screen is large (a copy of the surface): on the heap, not the stack.
  Screen& screen = *new Screen;
  Taken taken;
  // Ticks are paced by the clock rather than by vsync, which many drivers
  // (Xvfb among them) do not provide.
  Clock::time_point next = Clock::now();
  int still = 0;  // ticks since the last frame
  for (;;) {
    requests.WaitAndTake(next, taken);
    if (taken.request == Request::kQuit) break;
    if (taken.status_changed && taken.request != Request::kShow) screen.SetStatus(taken.status);
    if (taken.request == Request::kShow) {
      // A close the user asked for before this show is honoured first, so
      // the show then opens a new window rather than keeping a dying one.
      screen.PumpEvents(Clock::now());
      const bool shown = screen.Show(taken.title);
      if (shown) screen.Present(true);
      requests.Answer(shown);
      still = 0;
      next = Clock::now() + kAfterShow;
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now < next) continue;
    const bool repaint = screen.PumpEvents(now);
    screen.ExpireNotice(now);
    const bool look = repaint || still < kIdleAfter || (still - kIdleAfter) % kIdleEvery == 0;
    if (look && screen.Present(repaint)) {
      still = 0;
    } else if (++still == kIdleAfter + kIdleEvery) {
      still = kIdleAfter;
    }
    const auto period = still < kIdleAfter
                            ? std::chrono::duration_cast<Clock::duration>(kFramePeriod)
                            : std::chrono::duration_cast<Clock::duration>(kIdlePeriod);
    next += period;
    if (next < now) next = now + period;  // fell behind: do not try to catch up
  }
  screen.Close();
  delete &screen;
  SDL_Quit();
}

// Asks the backend thread to end, joins it and puts standard error back.
void StopBackend() {
  requests.PostQuit();
  backend->join();
  delete backend;
  backend = nullptr;
  RestoreStderr();
}

// A program may end through exit() with the window still up; the window is
// then closed before the rest of the process is torn down under the thread.
void StopAtExit() {
  if (backend && !on_backend_thread && backend_pid == getpid()) StopBackend();
}

}  // namespace

bool WindowShow(const char* title) {
  requests.PostShow(title);
  if (!backend) {
    static const bool stop_at_exit = std::atexit(StopAtExit) == 0;
    (void)stop_at_exit;
    RedirectStderr();
    backend_pid = getpid();
    try {
      backend = new std::thread(RunBackend);
    } catch (const std::exception&) {  // no thread to be had: no window either
      RestoreStderr();
      return false;
    }
  }
  const bool shown = requests.WaitForAnswer();
  if (!shown) StopBackend();
  return shown;
}

void WindowSetStatus(const char* status) { requests.PostStatus(status); }

void WindowClose() {
  if (backend) StopBackend();
}

uint64_t WindowFramesPresented() { return frames_presented.load(std::memory_order_relaxed); }

bool WindowVisible() { return window_visible.load(std::memory_order_relaxed); }

}  // namespace graph
