// window_win32.cpp: the Win32 window backend, drawn with GDI alone: the
// window system's calls behind graph/window_thread.h.
//
// The backend thread owns the window: it registers the window class, creates
// the window and runs its messages, sleeping in MsgWaitForMultipleObjectsEx
// on its messages and on an event the drawing thread sets to wake it. The
// surface goes to the screen as an 8-bit palette DIB through StretchDIBits,
// at the largest whole scale the client area holds, centred on black;
// WM_PAINT paints the copy last presented at once, so the window is
// repainted even inside the system's own loops (moving or resizing it).
//
// The window opens without taking the keyboard focus, so the answers typed
// in the console keep going there; a click gives it the focus as usual. S
// (or Ctrl+S) in the window saves the picture.

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "graph/surface.h"
#include "graph/window_thread.h"

namespace graph {
namespace {

constexpr wchar_t kClassName[] = L"chaos_game surface";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

// Auto-reset: set by Wake, for the backend thread, which waits on its
// messages and this event together. Made once, kept for the process.
HANDLE wake = nullptr;

// Backend-thread side: the window, and what its window procedure saw since
// Wait last took it.
HWND window = nullptr;
WindowEvents seen;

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

const PaletteBitmap bitmap_info = MakeBitmapInfo();

// The largest whole scale whose window fits the desktop's work area.
int LargestScale() {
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

// Paints `pixels` at the largest whole scale that fits, centred, with black
// around it.
void Paint(HDC dc, const uint8_t* pixels) {
  RECT client;
  GetClientRect(window, &client);
  const int w = client.right, h = client.bottom;
  const int scale = std::max(1, std::min(w / kWidth, h / kHeight));
  const int pw = kWidth * scale, ph = kHeight * scale;
  const int left = (w - pw) / 2, top = (h - ph) / 2;
  SetStretchBltMode(dc, COLORONCOLOR);  // whole pixels, no blending
  StretchDIBits(dc, left, top, pw, ph, 0, 0, kWidth, kHeight, pixels,
                reinterpret_cast<const BITMAPINFO*>(&bitmap_info), DIB_RGB_COLORS, SRCCOPY);
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT borders[4] = {
      {0, 0, w, top}, {0, top + ph, w, h}, {0, top, left, top + ph}, {left + pw, top, w, top + ph}};
  for (const RECT& r : borders) {
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
  }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd != window || !window) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(hwnd, &ps)) {
        Paint(dc, PresentedPixels());
        EndPaint(hwnd, &ps);
        CountFrame();
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // painting covers every pixel of the client area
    case WM_CLOSE:
      seen.closed = true;
      return 0;
    case WM_KEYDOWN:
      // S with or without Ctrl; a key held down saves once.
      if (wparam == 'S' && !(lparam & (1 << 30))) {
        seen.save = true;
        return 0;
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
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

// Runs the messages that are waiting; returns whether any needs the
// backend's attention, which is then in `events`.
bool DispatchWaiting(WindowEvents& events) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  events.closed |= seen.closed;
  events.save |= seen.save;
  events.repaint |= seen.repaint;
  const bool any = seen.closed || seen.save || seen.repaint;
  seen = {};
  return any;
}

}  // namespace

namespace native {

bool Prepare() {
  if (!wake) wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return wake != nullptr;
}

void Release() {}

void Wake() {
  if (wake) SetEvent(wake);
}

bool StartedHere() { return true; }

bool Start() {
  // Frame waits of a few milliseconds need the system timer at its finest;
  // at its default 15.6 ms they would halve the frame rate.
  timeBeginPeriod(1);
  // Whole device pixels: a program that does not declare itself DPI aware
  // has its window stretched, and blurred, by the system on scaled screens.
  SetProcessDPIAware();
  if (!RegisterWindowClass()) {
    timeEndPeriod(1);
    return false;
  }
  return true;
}

void Stop() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  seen = {};
  timeEndPeriod(1);
}

bool Open(const std::string& title) {
  const int scale = LargestScale();
  RECT frame = {0, 0, kWidth * scale, kHeight * scale};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  window = CreateWindowExW(0, kClassName, Wide(title).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (!window) return false;
  // The console keeps the keyboard: the window shows without taking focus.
  ShowWindow(window, SW_SHOWNOACTIVATE);
  return true;
}

void Close() {
  if (!window) return;
  HWND closing = window;
  window = nullptr;
  DestroyWindow(closing);
  seen = {};
}

void SetTitle(const std::string& title) {
  if (window) SetWindowTextW(window, Wide(title).c_str());
}

bool CanPresent() { return window && !IsIconic(window); }  // a minimized window shows nothing

void Present(const uint8_t* pixels, bool) {
  if (HDC dc = GetDC(window)) {
    Paint(dc, pixels);
    ReleaseDC(window, dc);
  }
}

void Wait(Clock::time_point until, WindowEvents& events) {
  if (DispatchWaiting(events)) return;
  DWORD timeout = INFINITE;
  if (until != Clock::time_point::max()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return;
    timeout = DWORD(std::min<int64_t>(left.count(), INFINITE - 1));
  }
  if (MsgWaitForMultipleObjectsEx(1, &wake, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
      WAIT_OBJECT_0 + 1) {
    DispatchWaiting(events);
  }
}

}  // namespace native
}  // namespace graph
