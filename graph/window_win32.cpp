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
// The window opens beside the console window, when the program has one on
// the screen, and without taking the keyboard focus, so the answers typed in
// the console keep going there; a click gives it the focus as usual. S (or
// Ctrl+S) in the window saves the picture, Shift+S at the window's scale;
// the pace keys (graph/window_thread.h) go to the walk, and the marker of
// the slow paces is drawn with GDI over the picture.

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
// A new window is shown without activation and, while it opens, cannot be
// activated at all: a window manager that offers the focus to a window it
// maps (openbox, to Wine's windows) is refused. The style goes a second
// later, or at the first click. WS_EX_APPWINDOW gives the window its taskbar
// button all the same, which the no-activate style alone would not.
constexpr DWORD kOpeningExStyle = WS_EX_APPWINDOW | WS_EX_NOACTIVATE;
constexpr UINT_PTR kOpenedTimer = 1;
constexpr UINT kOpeningMs = 1000;
// While a minimized console's place is unknown: how often the window looks
// whether it came back, to move beside it then (unless the user moved the
// window first).
constexpr UINT_PTR kConsoleTimer = 2;
constexpr UINT kConsoleLookMs = 250;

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

// The outer size of a window whose client area shows the surface at `scale`.
SIZE WindowSize(int scale) {
  RECT frame = {0, 0, kWidth * scale, kHeight * scale};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kOpeningExStyle);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// The largest whole scale whose window fits the work area `work`.
int LargestScale(const RECT& work) {
  int scale = 1;
  for (;;) {
    const SIZE size = WindowSize(scale + 1);
    if (size.cx > work.right - work.left || size.cy > work.bottom - work.top) return scale;
    ++scale;
  }
}

// The console window's rectangle and its monitor's work area, when the
// program has a console window of its own on the screen (the consoles of
// Windows Terminal and of Wine in a Unix terminal have none shown). A
// minimized console (typed ahead and minimized, or started with "start
// /min") is still visible, with its rectangle far off every screen: its
// restored rectangle stands for it then, which GetWindowPlacement gives in
// workspace coordinates, those of the primary monitor's work area. Wine
// gives the minimized rectangle itself (or, without a window manager, the
// small title it draws at the foot of the screen): the console's place is
// then unknown until it is restored, and `pending` says so.
bool ConsoleWindowRect(RECT& console, RECT& work, bool* pending = nullptr) {
  if (pending) *pending = false;
  const HWND shown = GetConsoleWindow();
  if (!shown || !IsWindowVisible(shown)) return false;
  if (IsIconic(shown)) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    MONITORINFO primary = {};
    primary.cbSize = sizeof primary;
    if (!GetWindowPlacement(shown, &placement) ||
        !GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary)) {
      return false;
    }
    console = placement.rcNormalPosition;
    OffsetRect(&console, primary.rcWork.left - primary.rcMonitor.left,
               primary.rcWork.top - primary.rcMonitor.top);
    RECT icon;
    if (GetWindowRect(shown, &icon) && EqualRect(&icon, &console)) {
      if (pending) *pending = true;
      return false;
    }
  } else if (!GetWindowRect(shown, &console)) {
    return false;
  }
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&console, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
  work = monitor.rcWork;
  return true;
}

// Moves the window `hwnd` into the work area of its nearest monitor, when
// it does not lie inside one already: whatever placed it, a window never
// opens where no screen shows it.
void KeepOnScreen(HWND hwnd) {
  RECT r;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowRect(hwnd, &r) ||
      !GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;
  }
  const RECT& work = monitor.rcWork;
  const LONG x =
      std::clamp(r.left, work.left, std::max(work.left, work.right - (r.right - r.left)));
  const LONG y = std::clamp(r.top, work.top, std::max(work.top, work.bottom - (r.bottom - r.top)));
  if (x != r.left || y != r.top) {
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

LONG Overlap(const RECT& a, const RECT& b) {
  const LONG w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const LONG h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Where a window of `size` fits beside the console window `console`, inside
// the work area `work`: to its right where there is room, else to its left,
// else below it. Returns false when it fits on none of these sides.
bool BesideConsole(const RECT& console, const RECT& work, SIZE size, POINT& at) {
  const LONG y = std::clamp(console.top, work.top, std::max(work.top, work.bottom - size.cy));
  const LONG x = std::clamp(console.left, work.left, std::max(work.left, work.right - size.cx));
  if (console.right + size.cx <= work.right) {
    at = {console.right, y};
  } else if (console.left - size.cx >= work.left) {
    at = {console.left - size.cx, y};
  } else if (console.bottom + size.cy <= work.bottom) {
    at = {x, console.bottom};
  } else {
    return false;
  }
  return true;
}

// Where in the work area `work` a window of `size` covers the least of the
// console window `console`: the best of the work area's corners and of the
// places beside the console's sides pushed into the work area.
POINT LeastCovering(const RECT& console, const RECT& work, SIZE size) {
  const LONG last_x = std::max(work.left, work.right - size.cx);
  const LONG last_y = std::max(work.top, work.bottom - size.cy);
  const LONG beside_y = std::clamp(console.top, work.top, last_y);
  const LONG below_x = std::clamp(console.left, work.left, last_x);
  const POINT candidates[] = {
      {last_x, beside_y},    {work.left, beside_y}, {below_x, last_y},   {below_x, work.top},
      {work.left, work.top}, {last_x, work.top},    {work.left, last_y}, {last_x, last_y},
  };
  POINT best = candidates[0];
  LONG least = -1;
  for (const POINT& p : candidates) {
    const LONG covered = Overlap({p.x, p.y, p.x + size.cx, p.y + size.cy}, console);
    if (least < 0 || covered < least) {
      best = p;
      least = covered;
    }
  }
  return best;
}

// Where a new window goes, and how large: beside the console window, at the
// largest whole scale that fits there; with no room beside it at any scale,
// at scale 1 where it covers the least of it. Without a console window on
// the screen, at the largest scale the work area holds, where the system
// puts new windows (CW_USEDEFAULT). False when the console is minimized
// with its place unknown: the system's place then, for now.
bool Placement(SIZE& size, POINT& at) {
  RECT console, work;
  bool pending = false;
  const bool has_console = ConsoleWindowRect(console, work, &pending);
  if (!has_console && !SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = {};
  int scale = LargestScale(work);
  size = WindowSize(scale);
  at = {CW_USEDEFAULT, CW_USEDEFAULT};
  if (has_console) {
    bool beside;
    while (!(beside = BesideConsole(console, work, size, at)) && scale > 1) {
      size = WindowSize(--scale);
    }
    if (!beside) at = LeastCovering(console, work, size);
  }
  return !pending;
}

// Once the minimized console is back on the screen, the window goes beside
// it as if it had opened then.
void PlaceBesideRestoredConsole(HWND hwnd) {
  const HWND console = GetConsoleWindow();
  if (console && IsIconic(console)) return;
  KillTimer(hwnd, kConsoleTimer);
  SIZE size;
  POINT at;
  if (!Placement(size, at) || at.x == CW_USEDEFAULT) return;
  SetWindowPos(hwnd, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  KeepOnScreen(hwnd);
}

// Takes the no-activate style away (once), so that the window activates
// like any other from now on.
void AllowActivation(HWND hwnd) {
  KillTimer(hwnd, kOpenedTimer);
  const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  if (!(ex & WS_EX_NOACTIVATE)) return;
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex & ~LONG_PTR(WS_EX_NOACTIVATE));
  // The window keeps its old style until its frame is computed again.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

COLORREF PaletteColor(uint8_t index) {
  const uint32_t rgb = kPalette[index & 15];
  return RGB(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb));
}

// The marker over the picture shown at `scale` from (left, top): a line
// one surface pixel wide to the corner and a ring around the point, whose
// own pixel keeps the picture's colour; clipped to the picture.
void DrawMarker(HDC dc, const PaceMarker& m, const uint8_t* pixels, int left, int top, int scale) {
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, left, top, left + kWidth * scale, top + kHeight * scale);
  const auto at_x = [&](int x) { return left + x * scale + scale / 2; };
  const auto at_y = [&](int y) { return top + y * scale + scale / 2; };
  const HPEN pen = CreatePen(PS_SOLID, scale, PaletteColor(kMarkerColor));
  SelectObject(dc, pen);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  MoveToEx(dc, at_x(m.x), at_y(m.y), nullptr);
  LineTo(dc, at_x(m.corner_x), at_y(m.corner_y));
  // A pen's lines leave out their last point: the corner gets its own.
  LineTo(dc, at_x(m.corner_x) + 1, at_y(m.corner_y));
  Rectangle(dc, at_x(m.x - 2), at_y(m.y - 2), at_x(m.x + 2) + 1, at_y(m.y + 2) + 1);
  if (uint16_t(m.x) < kWidth && uint16_t(m.y) < kHeight) {
    const HBRUSH dot = CreateSolidBrush(PaletteColor(pixels[m.y * kWidth + m.x]));
    const RECT r = {left + m.x * scale, top + m.y * scale, left + (m.x + 1) * scale,
                    top + (m.y + 1) * scale};
    FillRect(dc, &r, dot);
    DeleteObject(dot);
  }
  RestoreDC(dc, saved);
  DeleteObject(pen);
}

// Paints `pixels` at the largest whole scale that fits, centred, with black
// around it, `marker` (nullptr: none) over them; in a client area smaller
// than the surface, scaled down to fit it whole (whole pixels dropped, none
// blended), never cut, and without the marker.
void Paint(HDC dc, const uint8_t* pixels, const PaceMarker* marker) {
  RECT client;
  GetClientRect(window, &client);
  const int w = client.right, h = client.bottom;
  const int scale = std::min(w / kWidth, h / kHeight);
  int pw = kWidth * scale, ph = kHeight * scale;
  if (scale < 1) {
    const bool width_bound = w * kHeight <= h * kWidth;
    pw = width_bound ? w : h * kWidth / kHeight;
    ph = width_bound ? w * kHeight / kWidth : h;
  }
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
  if (marker && scale >= 1) DrawMarker(dc, *marker, pixels, left, top, scale);
}

// The whole scale the client area shows the surface at now.
int ClientScale() {
  RECT client;
  if (!window || !GetClientRect(window, &client)) return 1;
  return std::max(1, std::min(int(client.right) / kWidth, int(client.bottom) / kHeight));
}

// The character a pace key stands for, by its virtual key: the digits of
// the top row and the keypad, - and + of either, Space, '.' of either and
// Right; 0 for none.
char PaceCharacter(WPARAM key) {
  if (key >= '0' && key <= '9') return char(key);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return char('0' + (key - VK_NUMPAD0));
  switch (key) {
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      return '-';
    case VK_OEM_PLUS:
    case VK_ADD:
      return '+';
    case VK_SPACE:
      return ' ';
    case VK_OEM_PERIOD:
    case VK_DECIMAL:
    case VK_RIGHT:
      return '.';
    default:
      return 0;
  }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd != window || !window) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(hwnd, &ps)) {
        Paint(dc, PresentedPixels(), PresentedMarker());
        EndPaint(hwnd, &ps);
        CountFrame();
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // painting covers every pixel of the client area
    case WM_TIMER:
      if (wparam == kOpenedTimer) AllowActivation(hwnd);
      if (wparam == kConsoleTimer) PlaceBesideRestoredConsole(hwnd);
      return 0;
    case WM_ENTERSIZEMOVE:
      KillTimer(hwnd, kConsoleTimer);  // the user places the window now
      return 0;
    case WM_MOUSEACTIVATE:
      // A click while the window is opening activates it as any other.
      AllowActivation(hwnd);
      return MA_ACTIVATE;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the rectangle Windows suggests
      // keeps the window as large to the eye, and the picture takes the
      // largest whole scale the new client area holds.
      const RECT& r = *reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      seen.closed = true;
      return 0;
    case WM_KEYDOWN: {
      // S with or without Ctrl, Shift+S at the window's scale; a key held
      // down saves once.
      const bool repeat = (lparam & (1 << 30)) != 0;
      if (wparam == 'S') {
        if (!repeat) {
          if (GetKeyState(VK_SHIFT) < 0) {
            seen.save_scaled = true;
          } else {
            seen.save = true;
          }
        }
        return 0;
      }
      PaceCommand command;
      if (GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 &&
          PaceKeyOf(PaceCharacter(wparam), command) && (!repeat || command.key == PaceKey::kStep)) {
        seen.AddPace(command);
        return 0;
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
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
  // The program's own icon (resource 1, see windows/), else the system's.
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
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
  events.save_scaled |= seen.save_scaled;
  events.repaint |= seen.repaint;
  for (int p = 0; p < seen.paces; ++p) events.AddPace(seen.pace[p]);
  const bool any = seen.Pending();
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

// Start only registers the window class.
bool Reachable() { return false; }

bool Start() {
  // Frame waits of a few milliseconds need the system timer at its finest;
  // at its default 15.6 ms they would halve the frame rate.
  timeBeginPeriod(1);
  // Whole device pixels: the manifest declares the program DPI aware per
  // monitor (windows/program.manifest.in), so the system never stretches
  // the window, and blurs it, on scaled screens.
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

bool OpensAlongside() { return true; }

bool Open(const std::string& title) {
  SIZE size;
  POINT at;
  const bool pending = !Placement(size, at);
  window = CreateWindowExW(kOpeningExStyle, kClassName, Wide(title).c_str(), kStyle, at.x, at.y,
                           size.cx, size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return false;
  KeepOnScreen(window);
  if (pending) SetTimer(window, kConsoleTimer, kConsoleLookMs, nullptr);
  // The console keeps the keyboard: the window shows without taking focus.
  ShowWindow(window, SW_SHOWNOACTIVATE);
  SetTimer(window, kOpenedTimer, kOpeningMs, nullptr);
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

int Scale() { return ClientScale(); }

void Present(const uint8_t* pixels, bool, const PaceMarker* marker) {
  if (HDC dc = GetDC(window)) {
    Paint(dc, pixels, marker);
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
