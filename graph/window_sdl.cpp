// window_sdl.cpp: the SDL2 window backend on X11 (XWayland too), the
// window system's calls behind graph/window_thread.h (chosen and handed on
// by window_linux.cpp).
//
// The backend thread makes every SDL call. The window shows the surface at a
// whole scale, centred on black, through SDL's software renderer. The thread
// sleeps in poll() on the wake pipe (graph/window_linux.h) and, while a
// window is open, on the X connection, so the window system's events are
// handled as they come; the drawing thread never calls SDL. (Other video
// drivers a user names in SDL_VIDEODRIVER are looked at every 50 ms while a
// window is open.) SDL is kept to its X11 driver unless the user names
// others: Wayland is window_wayland.cpp's.
//
// The window opens without taking the keyboard focus, so the answers typed in
// the terminal keep going there; a click gives it the focus as usual. It opens
// beside the terminal's window, at the largest whole scale that fits there
// (graph/placement.h), above the other windows while it maps so that no window
// manager hides it under the terminal. S (or Ctrl+S) in the window saves the
// picture, Shift+S at the window's scale; the pace keys (graph/window_thread.h)
// go to the walk, and the marker of the slow paces is drawn with the renderer
// over the picture. A display lost at any moment from the connection's start
// ends the program with one line on the original standard error and status 1:
// the not-in-graphics-mode message while no window has been shown yet (the
// graphics could not be opened), the lost-connection one after. Closing a
// window gives back all the X server held for it, so reopening it any number of
// times holds the server's resources flat.

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graph/placement.h"
#include "graph/program_name.h"
#include "graph/surface.h"
#include "graph/window_icon.h"
#include "graph/window_linux.h"
#include "graph/window_thread.h"

namespace graph {
namespace {

constexpr char kRequestRefused[] = "Error: the display refused a request of the window\n";
// How often a video driver other than X11 is looked at for its events.
constexpr int kPollMs = 50;

// Backend-thread side.
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
Uint32 window_id = 0;
Display* x_display = nullptr;  // the X connection, when the driver is X11
Colormap x_colormap = None;    // the open window's own colormap, if it has one
void DiscardLog(void*, int, SDL_LogPriority, const char*) {}

// Xlib's error handlers are the process's, for every connection: those set
// before the thread's, which take the errors of other connections than the
// window's (a test's own, say), and the window's connection once known.
// Atomic: Xlib calls a handler on the thread that met the error.
std::atomic<XErrorHandler> others_errors{nullptr};
std::atomic<XIOErrorHandler> others_io{nullptr};
std::atomic<Display*> own_display{nullptr};

bool Others(Display* d) {
  Display* own = own_display.load(std::memory_order_relaxed);
  return own && d != own;
}

// Xlib calls this when the display connection breaks (the server went away,
// or another client killed ours); it must not return.
int DisplayLost(Display* d) {
  const XIOErrorHandler others = others_io.load(std::memory_order_relaxed);
  if (Others(d) && others) return others(d);
  EndWith(kDisplayLost);
}

// Xlib calls this for a request the server refused that SDL did not expect
// (it catches those it does itself); Xlib's own handler would end the
// program with its text on the standard error that is /dev/null now.
int RequestRefused(Display* d, XErrorEvent* e) {
  const XErrorHandler others = others_errors.load(std::memory_order_relaxed);
  if (Others(d) && others) return others(d, e);
  // A server on its way out (XWayland when its compositor dies) refuses
  // what it no longer has before it hangs up, up to a second or so later on
  // a busy machine: that is a lost display.
  pollfd connection = {ConnectionNumber(d), 0, 0};
  if (poll(&connection, 1, 3000) > 0 && (connection.revents & (POLLHUP | POLLERR))) {
    EndWith(kDisplayLost);
  }
  EndWith(kRequestRefused);
}

// For a request whose refusal means nothing.
int IgnoreRefusal(Display*, XErrorEvent*) { return 0; }

// Set before SDL opens its connection, so that no moment of it goes without
// them.
void HandleDisplayErrors() {
  own_display.store(nullptr, std::memory_order_relaxed);
  const XIOErrorHandler io = XSetIOErrorHandler(DisplayLost);
  if (io != DisplayLost) others_io.store(io, std::memory_order_relaxed);
  const XErrorHandler errors = XSetErrorHandler(RequestRefused);
  if (errors != RequestRefused) others_errors.store(errors, std::memory_order_relaxed);
}

// Once SDL has closed its connection: the handlers that were there before.
void LetGoOfDisplayErrors() {
  XSetIOErrorHandler(others_io.load(std::memory_order_relaxed));
  XSetErrorHandler(others_errors.load(std::memory_order_relaxed));
  own_display.store(nullptr, std::memory_order_relaxed);
}

// The X11 window of `w`, if SDL runs on X11.
bool X11WindowOf(SDL_Window* w, Display*& display, Window& xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return true;
}

// Offers the window manager the window `xwindow` as one that takes no
// keyboard input (WM_HINTS input False, no WM_TAKE_FOCUS among its
// protocols: ICCCM's "no input" model), or, with `input`, as one that does
// again. A window mapped the first way gets no focus from any window
// manager that honours ICCCM's hints (fluxbox reads nothing else); it is
// offered the second way once mapped, so that a click gives it the focus.
void OfferInput(Display* display, Window xwindow, bool input) {
  XWMHints* hints = XGetWMHints(display, xwindow);
  XWMHints none = {};
  XWMHints& h = hints ? *hints : none;
  h.flags |= InputHint;
  h.input = input ? True : False;
  XSetWMHints(display, xwindow, &h);
  if (hints) XFree(hints);

  const Atom take_focus = XInternAtom(display, "WM_TAKE_FOCUS", False);
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, xwindow, &protocols, &count)) {
    Atom kept[16];
    int n = 0;
    for (int i = 0; i < count && n < 15; ++i) {
      if (protocols[i] != take_focus) kept[n++] = protocols[i];
    }
    if (input) kept[n++] = take_focus;
    XSetWMProtocols(display, xwindow, kept, n);
    XFree(protocols);
  }
}

// Maps the window without its taking the keyboard focus: the user is typing
// in the terminal. Before the map it is marked as not yet used by anyone
// (_NET_WM_USER_TIME 0), for the window managers that read that, and offered
// as taking no input, for those that read ICCCM's hints; SDL_ShowWindow
// returns once the window is mapped, and the window manager has then made
// its choice. The other video drivers take SDL's hint instead.
void ShowWithoutFocus(SDL_Window* w) {
  Display* display = nullptr;
  Window xwindow = 0;
  const bool x11 = X11WindowOf(w, display, xwindow);
  Atom above = None;
  if (x11) {
    const Atom user_time = XInternAtom(display, "_NET_WM_USER_TIME", False);
    const unsigned long never = 0;
    XChangeProperty(display, xwindow, user_time, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&never), 1);
    OfferInput(display, xwindow, false);
    // Above the others while it opens: a window manager that does not
    // focus a new window may stack it under the focused one (mutter and
    // KWin put it under the terminal), and where it overlaps the terminal
    // the picture would be hidden.
    above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&above), 1);
    XFlush(display);
  }
  SDL_ShowWindow(w);
  if (x11) {
    OfferInput(display, xwindow, true);
    // Mapped, so stacked where it is seen: from now on it is stacked like
    // any other window, and a click on the terminal brings that up again.
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = xwindow;
    e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 0;  // _NET_WM_STATE_REMOVE
    e.xclient.data.l[1] = long(above);
    e.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display);
  }
}

// Runs `ask` (Xlib calls about windows of other clients, which may go at
// any moment) with the server's refusals ignored; true when none came.
template <typename Ask>
bool Tolerating(Display* display, Ask ask) {
  XSync(display, False);  // what was sent before is checked as usual
  static std::atomic<bool> refused{false};
  refused.store(false, std::memory_order_relaxed);
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    refused.store(true, std::memory_order_relaxed);
    return 0;
  });
  ask();
  XSync(display, False);
  XSetErrorHandler(previous);
  return !refused.load(std::memory_order_relaxed);
}

// The terminal's window as last found: its top-level window (the window
// manager's frame, a child of the root) and the window inside it.
Window terminal_frame = None;
Window terminal_client = None;

// The child of the root that holds `w` (w itself for a child of the root),
// or None.
Window TopLevelOf(Display* display, Window w) {
  for (int depth = 0; w != None && depth < 64; ++depth) {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return None;
}

// Whether `frame`, a child of the root, is a window a person sees: mapped
// and of some size. A window manager gives the focus to tiny windows of its
// own when no client has it (mutter's, 1 x 1 off the screen, when a
// Wayland client has it). Some make their frames override-redirect
// (fluxbox), so that says nothing.
bool LooksLikeTerminal(Display* display, Window frame) {
  XWindowAttributes a;
  return XGetWindowAttributes(display, frame, &a) && a.map_state == IsViewable && a.width >= 64 &&
         a.height >= 32;
}

// The terminal the program was started from, on X11: the window found
// before, while it is on screen; else the window that has the keyboard
// focus, when it is not ours; else the terminal's own window by WINDOWID.
// Its frame's rectangle on the screen and the frame's extents around the
// window inside it, as an estimate of the frame ours will get.
bool FindTerminal(Display* display, Window ours, Rect& rect, Frame& frame) {
  bool found = false;
  Tolerating(display, [&] {
    Window candidates[3] = {terminal_client, None, None};
    int revert = 0;
    XGetInputFocus(display, &candidates[1], &revert);
    if (const char* id = std::getenv("WINDOWID"))
      candidates[2] = Window(std::strtoul(id, nullptr, 0));
    const Window ours_top = TopLevelOf(display, ours);
    for (Window client : candidates) {
      if (client == None || client == PointerRoot) continue;
      const Window top = TopLevelOf(display, client);
      if (top == None || top == ours_top || !LooksLikeTerminal(display, top)) continue;
      Window root = None, child = None;
      int x = 0, y = 0, cx = 0, cy = 0;
      unsigned w = 0, h = 0, cw = 0, ch = 0, border = 0, depth = 0;
      if (!XGetGeometry(display, top, &root, &x, &y, &w, &h, &border, &depth) ||
          !XGetGeometry(display, client, &root, &cx, &cy, &cw, &ch, &border, &depth) ||
          !XTranslateCoordinates(display, client, root, 0, 0, &cx, &cy, &child)) {
        continue;
      }
      rect = {x, y, int(w + 2 * border), int(h + 2 * border)};
      frame = {};
      if (client != top) {
        frame.left = std::max(0, cx - x);
        frame.top = std::max(0, cy - y);
        frame.right = std::max(0, rect.right() - cx - int(cw));
        frame.bottom = std::max(0, rect.bottom() - cy - int(ch));
      }
      terminal_frame = top;
      terminal_client = client;
      found = true;
      return;
    }
  });
  return found;
}

// The usable area (less panels and docks) of the monitor that shows the
// middle of `rect`, else of the first.
Rect WorkAreaAround(const Rect* rect) {
  int index = 0;
  if (rect) {
    const SDL_Point middle = {rect->x + rect->w / 2, rect->y + rect->h / 2};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&middle, &bounds)) index = i;
    }
  }
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(index, &usable) != 0) return {0, 0, kWidth, kHeight};
  return {usable.x, usable.y, usable.w, usable.h};
}

// Where the window opens and at what scale: beside the terminal's window
// on its monitor when the terminal is an X window that can be found, else
// leaving room for a terminal beside it.
Placement Place(Display* display, Window xwindow) {
  Rect terminal;
  Frame frame;
  if (display && FindTerminal(display, xwindow, terminal, frame)) {
    return BesideTerminal(terminal, WorkAreaAround(&terminal), frame);
  }
  // About the largest frame desktops draw: a title bar, and borders wide
  // enough to grab (mutter's are invisible, yet part of its frame).
  return LeavingRoom(WorkAreaAround(nullptr), Frame{10, 10, 40, 10});
}

// The colormap SDL made for the window `xwindow`, or None for the screen's
// own.
Colormap OwnColormap(Display* display, Window xwindow) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xwindow, &attributes)) return None;
  const Colormap shared = DefaultColormapOfScreen(attributes.screen);
  return attributes.colormap == shared ? None : attributes.colormap;
}

// SDL 2 makes a colormap for each window it creates and leaves it on the
// server when the window goes: one more for every reopening. It is freed
// here. An SDL that frees it itself makes the server refuse this (BadColor),
// which is of no matter.
void FreeColormap(Display* display, Colormap colormap) {
  XSync(display, False);  // what SDL sent before is checked as usual
  const auto previous = XSetErrorHandler(IgnoreRefusal);
  XFreeColormap(display, colormap);
  XSync(display, False);
  XSetErrorHandler(previous);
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

// The character a pace key stands for, by the key's place for the digits
// (the top row gives digits only with Shift on some layouts) and the keypad,
// by the character it types for the rest; 0 for none.
char PaceCharacter(const SDL_Keysym& key) {
  const SDL_Scancode code = key.scancode;
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return char('1' + (code - SDL_SCANCODE_1));
  if (code == SDL_SCANCODE_0) return '0';
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
    return char('1' + (code - SDL_SCANCODE_KP_1));
  if (code == SDL_SCANCODE_KP_0) return '0';
  switch (key.sym) {
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return '-';
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
      return '+';
    case SDLK_SPACE:
      return ' ';
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD:
    case SDLK_RIGHT:
      return '.';
    default:
      return 0;
  }
}

// S saves the picture (Shift+S at the window's scale), once for a key held
// down; the pace keys go to the walk, a held '.' or Right stepping on.
void HandleKey(const SDL_KeyboardEvent& key, WindowEvents& events) {
  if (key.keysym.sym == SDLK_s) {
    if (key.repeat) return;
    if (key.keysym.mod & KMOD_SHIFT) {
      events.save_scaled = true;
    } else {
      events.save = true;
    }
    return;
  }
  if (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return;
  PaceCommand command;
  if (!PaceKeyOf(PaceCharacter(key.keysym), command)) return;
  if (key.repeat && command.key != PaceKey::kStep) return;
  events.AddPace(command);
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
  } else if (e.type == SDL_KEYDOWN && (e.key.windowID == window_id || e.key.windowID == 0)) {
    // SDL takes a focus change in a moment after the window system reports
    // it; a key pressed meanwhile has no window yet, and there is only ours
    // it can be for.
    HandleKey(e.key, events);
  }
}

// The window's class (X11's WM_CLASS) is the program's name, which names its
// desktop entry (PROGRAM.desktop, whose StartupWMClass says the same), so
// that docks and task switchers show the entry's name and icon for the
// window. SDL 2 takes the class from this variable when it starts; a class
// the user set is kept.
void NameWindowClass() {
  const char* name = ProgramName();
  if (*name) setenv("SDL_VIDEO_X11_WMCLASS", name, 0);
}

// The program's own picture as the window's icon (X11's _NET_WM_ICON), for
// the frame, the task bar and the switcher of window managers that read it.
void SetProgramIcon(SDL_Window* w) {
  const uint8_t* rgba = nullptr;
  int width = 0, height = 0;
  if (!WindowIcon(rgba, width, height)) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height,
                                                         32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(w, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

namespace sdl {

// SDL's X11 driver is what Start brings up when no other is named and an X
// display is: then a connection of our own, made and closed at once, tells
// whether it is there, in a millisecond, where SDL_Init takes 10 to 20
// (most of it the locale's input method and compose table). A display lost
// meanwhile ends the program as during Start.
bool Reachable() {
  const char* list = std::getenv("SDL_VIDEODRIVER");
  const char* x = std::getenv("DISPLAY");
  if ((list && *list && strcasecmp(list, "x11") != 0) || !x || !*x) return false;
  HandleDisplayErrors();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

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
  // X11 alone, unless the user names the drivers: SDL would fall back to
  // its Wayland driver when the X display cannot be had.
  if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  NameWindowClass();
  HandleDisplayErrors();
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || !DriverShowsWindows()) {
    SDL_Quit();
    LetGoOfDisplayErrors();
    return false;
  }
  // Again for a lost display: SDL_Init may have set a handler of its own.
  // (SDL's own handler for refused requests hands on to ours.)
  XSetIOErrorHandler(DisplayLost);
  return true;
}

void Stop() {
  x_display = nullptr;
  SDL_Quit();
  LetGoOfDisplayErrors();
}

// On X11 the window is made and mapped while the drawing goes on.
bool OpensAlongside() { return true; }

bool Open(const std::string& title) {
  // Made hidden at scale 1, then sized and placed once the terminal's window
  // is known, before it is ever shown.
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                            kHeight,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return false;
  SetProgramIcon(window);
  Window xwindow = 0;
  if (X11WindowOf(window, x_display, xwindow)) {
    own_display.store(x_display, std::memory_order_relaxed);
    x_colormap = OwnColormap(x_display, xwindow);
  }
  const Placement at = Place(x_display, xwindow);
  SDL_SetWindowSize(window, kWidth * at.scale, kHeight * at.scale);
  if (x_display) SDL_SetWindowPosition(window, at.x, at.y);
  ShowWithoutFocus(window);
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
  return true;
}

void Close() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  if (x_display && x_colormap != None) FreeColormap(x_display, x_colormap);
  x_colormap = None;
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

}  // namespace sdl

namespace {

// The marker over the picture, in the renderer's logical surface pixels (a
// line one surface pixel wide at any scale), clipped to the surface: a
// line to the corner in the marker's colour and a ring of eight pixels
// around the point, which the picture's own colours never hide.
void DrawMarker(const PaceMarker& m) {
  const uint32_t c = kPalette[kMarkerColor];
  SDL_SetRenderDrawColor(renderer, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255);
  const SDL_Rect whole = {0, 0, kWidth, kHeight};
  SDL_RenderSetClipRect(renderer, &whole);
  SDL_RenderDrawLine(renderer, m.x, m.y, m.corner_x, m.corner_y);
  const SDL_Rect ring = {m.x - 2, m.y - 2, 5, 5};
  SDL_RenderDrawRect(renderer, &ring);
  // The point's own pixel as the surface has it, so that the dot shows.
  const SDL_Rect point = {m.x, m.y, 1, 1};
  SDL_RenderCopy(renderer, texture, &point, &point);
  SDL_RenderSetClipRect(renderer, nullptr);
}

}  // namespace

namespace sdl {

int Scale() {
  int w = 0, h = 0;
  if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return 1;
  return std::max(1, std::min(w / kWidth, h / kHeight));
}

// The surface holds 8-bit indices; the 16-colour palette sees the low four
// bits, as the hardware's four bit planes would.
void Present(const uint8_t* pixels, bool changed, const PaceMarker* marker) {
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
  // Whole scales while the window holds the surface; below that the
  // picture is scaled down to fit, whole, where a whole scale of 1 would
  // show its middle only.
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  const SDL_bool whole = w >= kWidth && h >= kHeight ? SDL_TRUE : SDL_FALSE;
  if (SDL_RenderGetIntegerScale(renderer) != whole) SDL_RenderSetIntegerScale(renderer, whole);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  if (marker) DrawMarker(*marker);
  SDL_RenderPresent(renderer);
}

void Wait(Clock::time_point until, WindowEvents& events) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e, events);
  if (events.Pending()) return;
  int timeout = -1;
  if (until != Clock::time_point::max()) {
    // poll() takes whole milliseconds; rounding up never wakes too early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return;
    timeout = int(std::min<int64_t>(left.count(), 1 << 30));
  }
  pollfd fds[2] = {{WakeFd(), POLLIN, 0}, {-1, POLLIN, 0}};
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

}  // namespace sdl
}  // namespace graph
