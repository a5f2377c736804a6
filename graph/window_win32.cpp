// window_win32.cpp: the Win32 window backend, drawn with GDI alone.
//
// A thread of the backend owns the window: it registers the window class,
// creates the window, runs its message loop and presents the surface about
// 60 times a second, so the picture grows live and is repainted even while
// the drawing thread is blocked reading the console. The drawing thread only
// posts requests (show, status, quit) under a mutex and waits for a show's
// result; the pixels reach the window through relaxed atomic loads, never a
// lock per pixel. The surface goes to the screen as an 8-bit palette DIB through
// StretchDIBits, at the largest whole scale the client area holds, centred
// on black. A frame is presented only when the surface differs from the copy
// last presented, or when Windows asks for a repaint; after half a second of
// still picture the surface is looked at four times a second instead of 60,
// so an idle window costs next to nothing. When the user closes the window
// it is destroyed, the thread stays up, and the next WindowShow opens a new
// one.
//
// The window opens without taking the keyboard focus, so the answers typed
// in the console keep going there; a click gives it the focus as usual. S
// (or Ctrl+S) in the window saves the picture as a PNG file and says so in
// the title for a few seconds.

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "graph/surface.h"
#include "graph/window.h"
#include "graph/window_thread.h"

namespace graph {
namespace {

constexpr auto kFramePeriod = std::chrono::microseconds(1000000 / 60);
// A new pass draws its frame right after InitGraph shows the window; the
// next frame comes this soon after a show instead of a whole period later.
constexpr auto kAfterShow = std::chrono::milliseconds(2);
// After this many frame periods with nothing to present the picture counts
// as still, and the surface is looked at only every kIdlePeriod; messages
// are handled as they come either way.
constexpr int kIdleAfter = 30;
constexpr auto kIdlePeriod = std::chrono::milliseconds(250);

constexpr wchar_t kClassName[] = L"chaos_game surface";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

// Heap objects that are never destroyed: a thread still running while the
// process exits must find them intact, and no static std::thread destructor
// may run (it would call std::terminate on a joinable thread).
WindowRequests& requests = *new WindowRequests;
// Auto-reset: set after every request and status, for the backend thread,
// which waits on its messages and this event together.
HANDLE wake = nullptr;

std::atomic<uint64_t> frames_presented{0};
std::atomic<bool> window_visible{false};

// Drawing-thread side: the backend thread, if any.
std::thread* backend = nullptr;
thread_local bool on_backend_thread = false;

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
  return wide;
}

// The 8-bit DIB header with its colour table: entry i is palette colour
// i & 15, as the hardware's four bit planes would show an 8-bit index.
struct PaletteBitmap {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};

PaletteBitmap MakeBitmapInfo() {
  PaletteBitmap info = {};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = kWidth;
  info.header.biHeight = -kHeight;  // top-down rows, as the surface keeps them
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  for (int i = 0; i < 256; ++i) {
    const uint32_t rgb = kPalette[i & 15];
    info.colors[i] = {BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16), 0};
  }
  return info;
}

// The window and what is painted into it; touched by the backend thread only.
class Screen {
 public:
  Screen() : info_(MakeBitmapInfo()) {}

  bool open() const { return window_ != nullptr; }

  // Opens the window, or keeps the one already open under the new title.
  bool Show(const std::string& title) {
    title_.Open(title);
    if (window_) {
      UpdateTitle();
      return true;
    }
    const int scale = LargestScale();
    RECT frame = {0, 0, kWidth * scale, kHeight * scale};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    window_ = CreateWindowExW(0, kClassName, Wide(title_.Text()).c_str(), kStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                              nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) return false;
    // The console keeps the keyboard: the window shows without taking focus.
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    presented_once_ = false;
    window_visible.store(true, std::memory_order_relaxed);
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
    if (!window_) return;
    HWND window = window_;
    window_ = nullptr;
    window_visible.store(false, std::memory_order_relaxed);
    DestroyWindow(window);
  }

  // Takes the surface into the copy last presented and paints it, when it
  // differs from that copy (or nothing was presented in this window yet).
  // Returns whether a frame was presented.
  bool PresentIfChanged() {
    if (!window_ || IsIconic(window_)) return false;  // a minimized window shows nothing
    bool changed = !presented_once_;
    const std::atomic<uint8_t>* src = surface.pixel;
    for (uint8_t* dst = shown_; dst != shown_ + kWidth * kHeight; ++dst, ++src) {
      const uint8_t v = src->load(std::memory_order_relaxed);
      if (v != *dst) {
        *dst = v;
        changed = true;
      }
    }
    if (!changed) return false;
    presented_once_ = true;
    if (HDC dc = GetDC(window_)) {
      Paint(window_, dc);
      ReleaseDC(window_, dc);
    }
    return true;
  }

  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(window, &ps)) {
          Paint(window, dc);
          EndPaint(window, &ps);
        }
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;  // painting covers every pixel of the client area
      case WM_CLOSE:
        if (window == window_) Close();
        return 0;
      case WM_KEYDOWN:
        // S with or without Ctrl; a key held down saves once.
        if (wparam == 'S' && !(lparam & (1 << 30)) && window == window_) {
          title_.Save(Clock::now());
          UpdateTitle();
          return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

 private:
  void UpdateTitle() {
    if (window_) SetWindowTextW(window_, Wide(title_.Text()).c_str());
  }

  // The largest whole scale whose window fits the desktop's work area.
  static int LargestScale() {
    RECT work;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return 1;
    int scale = 1;
    for (;;) {
      RECT frame = {0, 0, kWidth * (scale + 1), kHeight * (scale + 1)};
      AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
      if (frame.right - frame.left > work.right - work.left ||
          frame.bottom - frame.top > work.bottom - work.top) {
        return scale;
      }
      ++scale;
    }
  }

  // Paints the copy last presented at the largest whole scale that fits,
  // centred, with black around it.
  void Paint(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right, h = client.bottom;
    const int scale = std::max(1, std::min(w / kWidth, h / kHeight));
    const int pw = kWidth * scale, ph = kHeight * scale;
    const int left = (w - pw) / 2, top = (h - ph) / 2;
    SetStretchBltMode(dc, COLORONCOLOR);  // whole pixels, no blending
    StretchDIBits(dc, left, top, pw, ph, 0, 0, kWidth, kHeight, shown_,
                  reinterpret_cast<const BITMAPINFO*>(&info_), DIB_RGB_COLORS, SRCCOPY);
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT borders[4] = {{0, 0, w, top},
                             {0, top + ph, w, h},
                             {0, top, left, top + ph},
                             {left + pw, top, w, top + ph}};
    for (const RECT& r : borders) {
      if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
    }
    frames_presented.fetch_add(1, std::memory_order_relaxed);
  }

  const PaletteBitmap info_;
  TitleBar title_;
  HWND window_ = nullptr;
  bool presented_once_ = false;           // this window has shown a frame
  uint8_t shown_[kWidth * kHeight] = {};  // the surface as last presented
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* screen = reinterpret_cast<Screen*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!screen) return DefWindowProcW(window, message, wparam, lparam);
  return screen->Handle(window, message, wparam, lparam);
}

bool RegisterWindowClass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;  // a resize repaints the centring borders too
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wc.lpszClassName = kClassName;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Runs the window's messages until `until`, or until a request or a status
// comes, and takes what came into `taken`.
void TakeRequest(Clock::time_point until, bool waiting_for_frames, Taken& taken) {
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (requests.Take(taken)) return;
    DWORD timeout = INFINITE;  // no window, no frames: sleep until asked
    if (waiting_for_frames) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return;
      timeout = DWORD(left.count());
    }
    MsgWaitForMultipleObjectsEx(1, &wake, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void RunBackend() {
  on_backend_thread = true;
  // Frame waits of a few milliseconds need the system timer at its finest;
  // at its default 15.6 ms they would halve the frame rate.
  timeBeginPeriod(1);
  // Whole device pixels: a program that does not declare itself DPI aware
  // has its window stretched, and blurred, by the system on scaled screens.
  SetProcessDPIAware();
  if (!RegisterWindowClass()) {
    timeEndPeriod(1);
    requests.Answer(false);
    return;
  }
  Screen& screen = *new Screen;  // its copy of the surface is too big for the stack
  Taken taken;
  Clock::time_point next = Clock::now();
  int still = 0;  // frame periods since the last frame
  for (;;) {
    TakeRequest(next, screen.open(), taken);
    if (taken.request == Request::kQuit) break;
    if (taken.status_changed && taken.request != Request::kShow) screen.SetStatus(taken.status);
    if (taken.request == Request::kShow) {
      const bool shown = screen.Show(taken.title);
      if (shown) screen.PresentIfChanged();
      requests.Answer(shown);
      still = 0;
      next = Clock::now() + kAfterShow;
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now < next) continue;
    screen.ExpireNotice(now);
    still = screen.PresentIfChanged() ? 0 : still + 1;
    if (still < kIdleAfter) {
      next += kFramePeriod;
    } else {
      next = now + kIdlePeriod;
    }
    if (next < now) next = now + kFramePeriod;  // fell behind: do not try to catch up
  }
  screen.Close();
  delete &screen;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  timeEndPeriod(1);
}

// Asks the backend thread to end and joins it.
void StopBackend() {
  requests.PostQuit();
  SetEvent(wake);
  backend->join();
  delete backend;
  backend = nullptr;
}

// A program may end through exit() with the window still up; the window is
// then closed before the rest of the process is torn down under the thread.
void StopAtExit() {
  if (backend && !on_backend_thread) StopBackend();
}

}  // namespace

bool WindowShow(const char* title) {
  if (!wake) {
    wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake) return false;
  }
  requests.PostShow(title);
  if (!backend) {
    static const bool stop_at_exit = std::atexit(StopAtExit) == 0;
    (void)stop_at_exit;
    try {
      backend = new std::thread(RunBackend);
    } catch (const std::exception&) {  // no thread to be had: no window either
      return false;
    }
  } else {
    SetEvent(wake);
  }
  const bool shown = requests.WaitForAnswer();
  if (!shown) StopBackend();
  return shown;
}

void WindowSetStatus(const char* status) {
  requests.PostStatus(status);
  if (wake) SetEvent(wake);
}

void WindowClose() {
  if (backend) StopBackend();
}

uint64_t WindowFramesPresented() { return frames_presented.load(std::memory_order_relaxed); }

bool WindowVisible() { return window_visible.load(std::memory_order_relaxed); }

}  // namespace graph
