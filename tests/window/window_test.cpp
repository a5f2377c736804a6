// window_test.cpp: the SDL2 window backend in a real X server.
//
// run_under_xvfb.py points DISPLAY at a fresh Xvfb. The test body is the
// drawing thread: it writes the surface and calls the backend, and looks at
// the screen through an Xlib connection of its own, as a person would: which
// windows carry the title, what they show, and a close request such as a
// window manager sends.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// After gtest: Xlib defines macros (None, Bool, Status) that clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "graph/surface.h"
#include "graph/window.h"

namespace {

using namespace std::chrono_literals;
using graph::kHeight;
using graph::kWidth;

// Polls `done` until it holds or `limit` passes; returns whether it held.
// The limit is a safety net for a broken backend, never a speed requirement.
template <class F>
bool Eventually(F done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// Whether `value()` keeps the value it has now for `span`, looked at every
// 20 ms; false at the first change.
template <class F>
bool StaysFor(F value, std::chrono::milliseconds span) {
  const auto first = value();
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
    if (value() != first) return false;
  }
  return true;
}

// Waits until no frame was presented for `quiet`: the repaints the window
// system asked for (mapping brings an Expose or two) are done.
bool FramesSettle(std::chrono::milliseconds quiet = 300ms) {
  return Eventually([&] { return StaysFor(graph::WindowFramesPresented, quiet); });
}

// The device and inode of what file descriptor `fd` is open on.
std::pair<dev_t, ino_t> FileOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

int ThreadCount() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int n = 0;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

// Errors come from windows destroyed while we look at them; the calls that
// hit them report failure by their results.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The test's own view of the X screen.
class XScreen {
 public:
  XScreen() {
    XInitThreads();
    XSetErrorHandler(IgnoreXError);
    display_ = XOpenDisplay(nullptr);
  }

  bool connected() const { return display_ != nullptr; }

  // Every window in the tree titled `title` (_NET_WM_NAME or WM_NAME).
  std::vector<Window> Find(const std::string& title) {
    XSync(display_, False);
    std::vector<Window> found;
    std::vector<Window> pending{DefaultRootWindow(display_)};
    while (!pending.empty()) {
      const Window w = pending.back();
      pending.pop_back();
      if (Title(w) == title) found.push_back(w);
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      if (XQueryTree(display_, w, &root, &parent, &children, &n)) {
        pending.insert(pending.end(), children, children + n);
        if (children) XFree(children);
      }
    }
    return found;
  }

  // The one window titled `title`, once it is on screen.
  std::optional<Window> WaitForWindow(const std::string& title) {
    std::optional<Window> window;
    Eventually([&] {
      const std::vector<Window> found = Find(title);
      if (found.size() == 1 && Viewable(found[0])) window = found[0];
      return window.has_value();
    });
    return window;
  }

  // What `w` shows, in surface coordinates, as 0xRRGGBB row by row; empty
  // when it shows nothing. The window shows the surface at a whole scale, so
  // one screen pixel of each scaled block is read.
  std::vector<uint32_t> Read(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return {};
    const int scale = std::max(1, a.width / kWidth);
    if (a.height < kHeight * scale) return {};
    XImage* image =
        XGetImage(display_, w, 0, 0, kWidth * scale, kHeight * scale, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> rgb;
    rgb.reserve(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const unsigned long p = XGetPixel(image, x * scale, y * scale);
        rgb.push_back(Channel(p, a.visual->red_mask) << 16 | Channel(p, a.visual->green_mask) << 8 |
                      Channel(p, a.visual->blue_mask));
      }
    }
    XDestroyImage(image);
    return rgb;
  }

  // Paints `w` over in one colour and has the server send it an Expose
  // event, as when a window that covered it goes away.
  void PaintOverAndExpose(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a)) return;
    GC gc = XCreateGC(display_, w, 0, nullptr);
    XSetForeground(display_, gc, WhitePixel(display_, DefaultScreen(display_)));
    XFillRectangle(display_, w, gc, 0, 0, unsigned(a.width), unsigned(a.height));
    XFreeGC(display_, gc);
    XClearArea(display_, w, 0, 0, 0, 0, True);
    XFlush(display_);
  }

  // Asks `w` to close, as a window manager's close button does.
  void RequestClose(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XFlush(display_);
  }

  // How `w` offers itself to a window manager: WM_HINTS' input field (with
  // its flag), whether WM_TAKE_FOCUS is among its protocols, and its
  // _NET_WM_USER_TIME (-1 for none).
  struct Offer {
    bool input = false;
    bool take_focus = false;
    long user_time = -1;
  };
  Offer OfferOf(Window w) {
    Offer offer;
    if (XWMHints* hints = XGetWMHints(display_, w)) {
      offer.input = (hints->flags & InputHint) && hints->input;
      XFree(hints);
    }
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display_, w, &protocols, &count)) {
      const Atom take_focus = XInternAtom(display_, "WM_TAKE_FOCUS", False);
      offer.take_focus = std::count(protocols, protocols + count, take_focus) > 0;
      XFree(protocols);
    }
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_USER_TIME", False), 0, 1,
                           False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data) {
      if (format == 32 && n == 1) offer.user_time = *reinterpret_cast<long*>(data);
      XFree(data);
    }
    return offer;
  }

  // The colormap of `w` unless it is the screen's own (0 then).
  Colormap OwnColormap(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a)) return 0;
    return a.colormap == DefaultColormapOfScreen(a.screen) ? 0 : a.colormap;
  }

  // Whether the server still has the colormap `c`: asking it for a colour
  // of one it freed is refused (BadColor).
  bool Exists(Colormap c) {
    XSync(display_, False);
    refused_ = false;
    const XErrorHandler previous = XSetErrorHandler(NoteRefusal);
    XColor colour{};
    XQueryColor(display_, c, &colour);
    XSync(display_, False);
    XSetErrorHandler(previous);
    return !refused_;
  }

 private:
  static int NoteRefusal(Display*, XErrorEvent*) {
    refused_ = true;
    return 0;
  }
  static inline bool refused_ = false;

  bool Viewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
  }

  std::string Title(Window w) {
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      const Atom property = XInternAtom(display_, name, False);
      if (XGetWindowProperty(display_, w, property, 0, 1024, False, AnyPropertyType, &type, &format,
                             &count, &after, &data) == Success &&
          data) {
        std::string title(reinterpret_cast<char*>(data), format == 8 ? count : 0);
        XFree(data);
        if (format == 8) return title;
      }
    }
    return {};
  }

  static uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    return uint32_t((pixel & mask) >> __builtin_ctzl(mask)) & 0xFF;
  }

  Display* display_ = nullptr;
};

// Sets or unsets environment variables for one scope.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    Remember(name);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void Remember(const char* name) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Fills the surface with `index(x, y)` and returns what a window showing it
// must show.
template <class F>
std::vector<uint32_t> Draw(F index) {
  std::vector<uint32_t> rgb(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t i = uint8_t(index(x, y));
      graph::surface.pixel[y * kWidth + x].store(i, std::memory_order_relaxed);
      rgb[y * kWidth + x] = graph::kPalette[i];
    }
  }
  return rgb;
}

// All 16 colours in bands that differ along both axes, so swapped channels,
// a wrong stride, a flip or a transposition all show.
std::vector<uint32_t> DrawBands() {
  return Draw([](int x, int y) { return (x / 8 + y / 4) % 16; });
}

std::string Mismatch(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& want) {
  if (shown.size() != want.size()) return "the window showed nothing readable";
  int count = 0;
  size_t first = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (shown[i] != want[i] && count++ == 0) first = i;
  }
  char text[160];
  std::snprintf(text, sizeof text, "%d pixels differ; first at (%zu, %zu): 0x%06X, not 0x%06X",
                count, first % kWidth, first / kWidth, shown[first], want[first]);
  return text;
}

class WindowTest : public testing::Test {
 protected:
  static XScreen& X() {
    static XScreen* screen = new XScreen;
    return *screen;
  }

  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run this through run_under_xvfb.py";
    ASSERT_TRUE(X().connected());
    Draw([](int, int) { return 0; });
  }
  void TearDown() override { graph::WindowClose(); }

  // Waits until `w` shows exactly `want`.
  static void ExpectShows(Window w, const std::vector<uint32_t>& want) {
    std::vector<uint32_t> shown;
    const bool same = Eventually([&] {
      shown = X().Read(w);
      return shown == want;
    });
    EXPECT_TRUE(same) << Mismatch(shown, want);
  }
};

TEST_F(WindowTest, ShowsTheSurfaceUnderItsTitleAndFollowsTheDrawing) {
  const std::vector<uint32_t> bands = DrawBands();
  ASSERT_TRUE(graph::WindowShow("Chaos game 1"));
  EXPECT_TRUE(graph::WindowVisible());
  const std::optional<Window> w = X().WaitForWindow("Chaos game 1");
  ASSERT_TRUE(w);
  ExpectShows(*w, bands);

  // Drawing after the show, with no call into the backend, reaches the
  // window by itself.
  const std::vector<uint32_t> cross = Draw([](int x, int y) {
    return x == y || x == kWidth - 1 - y ? 15 : (x * 3 + y) % 7 + 1;  // White on colours
  });
  ExpectShows(*w, cross);
}

// The drawing goes on while the window opens: what is drawn between the
// show's beginning and its end, all of it finished before the window may be
// up, is what the window shows once it is, with no later change to bring
// it there; a show begun while the last one is still opening waits for it.
TEST_F(WindowTest, DrawingWhileTheWindowOpensIsShownWhole) {
  Draw([](int, int) { return 0; });
  ASSERT_TRUE(graph::WindowBeginShow("opening"));
  EXPECT_FALSE(graph::WindowRefused());
  const std::vector<uint32_t> bands = DrawBands();
  ASSERT_TRUE(graph::WindowFinishShow());
  EXPECT_FALSE(graph::WindowRefused());
  EXPECT_TRUE(graph::WindowVisible());
  const std::optional<Window> w = X().WaitForWindow("opening");
  ASSERT_TRUE(w);
  ExpectShows(*w, bands);

  ASSERT_TRUE(graph::WindowBeginShow("opening again"));
  ASSERT_TRUE(graph::WindowBeginShow("opening a third time"));
  const std::vector<uint32_t> cross = Draw([](int x, int y) { return x == y ? 14 : 1; });
  ASSERT_TRUE(graph::WindowFinishShow());
  ASSERT_TRUE(graph::WindowFinishShow()) << "the outcome of a show is kept";
  const std::optional<Window> again = X().WaitForWindow("opening a third time");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *w) << "the window open was not kept";
  ExpectShows(*w, cross);
}

// A still picture is presented once and then costs nothing; a change is
// presented by itself, and a repaint the window system asks for (part of the
// window cleared by another client) brings the picture back.
TEST_F(WindowTest, PresentsChangesAndRepaintsOnlyWhenNeeded) {
  const std::vector<uint32_t> bands = DrawBands();
  ASSERT_TRUE(graph::WindowShow("frames"));
  const std::optional<Window> w = X().WaitForWindow("frames");
  ASSERT_TRUE(w);
  ExpectShows(*w, bands);
  ASSERT_TRUE(FramesSettle()) << "frames keep coming for a still picture";
  const uint64_t still = graph::WindowFramesPresented();
  EXPECT_TRUE(StaysFor(graph::WindowFramesPresented, 1s)) << "frames presented for a still picture";

  const std::vector<uint32_t> cross = Draw([](int x, int y) { return x == y ? 15 : 4; });
  ExpectShows(*w, cross);
  EXPECT_GT(graph::WindowFramesPresented(), still);

  const uint64_t before_clear = graph::WindowFramesPresented();
  X().PaintOverAndExpose(*w);
  EXPECT_TRUE(Eventually([&] { return graph::WindowFramesPresented() > before_clear; }));
  ExpectShows(*w, cross);
}

TEST_F(WindowTest, ShowingAgainKeepsTheOneWindow) {
  ASSERT_TRUE(graph::WindowShow("again"));
  const std::optional<Window> w = X().WaitForWindow("again");
  ASSERT_TRUE(w);
  ASSERT_TRUE(graph::WindowShow("again"));
  EXPECT_TRUE(graph::WindowVisible());
  // Let a change be presented, so that any second window would have
  // reached the server.
  const std::vector<uint32_t> bands = DrawBands();
  ExpectShows(*w, bands);
  EXPECT_EQ(X().Find("again"), std::vector<Window>{*w});
}

TEST_F(WindowTest, UserCloseLeavesDrawingGoingAndShowingOpensAnewWindow) {
  DrawBands();
  ASSERT_TRUE(graph::WindowShow("closable"));
  const std::optional<Window> w = X().WaitForWindow("closable");
  ASSERT_TRUE(w);
  X().RequestClose(*w);
  EXPECT_TRUE(Eventually([] { return !graph::WindowVisible(); }));
  EXPECT_TRUE(Eventually([] { return X().Find("closable").empty(); }));

  // The drawing goes on with the window gone; the next show opens a window
  // that shows what was drawn meanwhile.
  const std::vector<uint32_t> later = Draw([](int x, int y) { return (x ^ y) % 16; });
  ASSERT_TRUE(graph::WindowShow("closable"));
  EXPECT_TRUE(graph::WindowVisible());
  const std::optional<Window> again = X().WaitForWindow("closable");
  ASSERT_TRUE(again);
  ExpectShows(*again, later);
}

// The window is mapped as taking no input, so that no window manager gives
// it the focus, and offers input once mapped, so that a click does; it is
// marked as not yet used. The colormap SDL makes for it goes with it.
TEST_F(WindowTest, ShownWindowOffersInputAndItsColormapGoesWithIt) {
  ASSERT_TRUE(graph::WindowShow("offer"));
  const std::optional<Window> w = X().WaitForWindow("offer");
  ASSERT_TRUE(w);
  XScreen::Offer offer;
  EXPECT_TRUE(Eventually([&] {
    offer = X().OfferOf(*w);
    return offer.input && offer.take_focus;
  })) << "input "
      << offer.input << ", WM_TAKE_FOCUS " << offer.take_focus;
  EXPECT_EQ(offer.user_time, 0);
  const Colormap colormap = X().OwnColormap(*w);
  if (colormap == 0) GTEST_SKIP() << "this SDL gave the window the screen's colormap";
  X().RequestClose(*w);
  // Not visible: the backend is done closing it.
  ASSERT_TRUE(Eventually([] { return !graph::WindowVisible(); }));
  EXPECT_FALSE(X().Exists(colormap)) << "the colormap stays";
}

// While the window is up, standard error points at /dev/null (nothing from
// SDL or Xlib reaches it); the close puts the program's own back.
TEST_F(WindowTest, CloseRemovesTheWindowEndsTheThreadAndGivesBackStandardError) {
  const int threads = ThreadCount();
  const std::pair<dev_t, ino_t> own = FileOf(STDERR_FILENO);
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  ASSERT_TRUE(graph::WindowShow("ending"));
  ASSERT_TRUE(X().WaitForWindow("ending"));
  EXPECT_GT(ThreadCount(), threads);
  EXPECT_EQ(FileOf(STDERR_FILENO), std::make_pair(null.st_dev, null.st_ino));

  graph::WindowClose();
  EXPECT_FALSE(graph::WindowVisible());
  EXPECT_EQ(FileOf(STDERR_FILENO), own);
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads; }));
  EXPECT_TRUE(X().Find("ending").empty());
  graph::WindowClose();  // nothing open: does nothing
  EXPECT_EQ(FileOf(STDERR_FILENO), own);
}

TEST_F(WindowTest, WithoutADisplayFailsSilentlyAndLeavesNothingRunning) {
  const int threads = ThreadCount();
  bool shown = true;
  std::string written;
  {
    ScopedEnv env;
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", nullptr);
    // Standard error goes to a file around the call; what it holds after
    // the marker was written shows both that nothing came out of the
    // backend and that standard error is ours again.
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    const int original = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    shown = graph::WindowShow("nowhere");
    const char marker[] = "marker\n";
    const bool marked = write(STDERR_FILENO, marker, sizeof marker - 1) == sizeof marker - 1;
    dup2(original, STDERR_FILENO);
    close(original);
    ASSERT_TRUE(marked);
    std::rewind(capture);
    char buffer[4096];
    written.assign(buffer, std::fread(buffer, 1, sizeof buffer, capture));
    std::fclose(capture);
  }
  EXPECT_FALSE(shown);
  EXPECT_FALSE(graph::WindowVisible());
  EXPECT_EQ(written, "marker\n");
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads; }));

  // Nothing is left over that would stop a later show from working.
  ASSERT_TRUE(graph::WindowShow("somewhere"));
  EXPECT_TRUE(X().WaitForWindow("somewhere"));
}

// Connects to X display `name` (":190") through its abstract socket and
// hangs up, without Xlib: the backend thread may be inside Xlib's connect.
void ConnectTo(const char* name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                   "/tmp/.X11-unix/X%s", name + (name[0] == ':' ? 1 : 0));
  const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(length));
  EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), size), 0);
  close(fd);
}

// The display answers the look for one and is gone while the window's
// thread connects (the display holds that connection until the test's own
// one comes, then refuses both): the drawing thread learns of it without
// waiting for the show, and nothing is left running once the show is ended.
TEST_F(WindowTest, ADisplayGoneOnceReachedIsToldWithoutWaiting) {
  const char* gone = std::getenv("CHAOS_REFUSING_DISPLAY");
  if (!gone) GTEST_SKIP() << "run this through run_under_xvfb.py";
  graph::WindowClose();
  const int threads = ThreadCount();
  {
    ScopedEnv env;
    env.Set("DISPLAY", gone);
    ASSERT_TRUE(graph::WindowBeginShow("gone")) << "the display was not reached";
    EXPECT_FALSE(graph::WindowRefused());
    ConnectTo(gone);  // the display goes
    EXPECT_TRUE(Eventually([] { return graph::WindowRefused(); }));
    EXPECT_FALSE(graph::WindowFinishShow());
  }
  EXPECT_FALSE(graph::WindowVisible());
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads; }));
  ASSERT_TRUE(graph::WindowShow("back"));
  EXPECT_FALSE(graph::WindowRefused());
}

TEST_F(WindowTest, AWindowlessDriverCountsWhenTheUserChoseIt) {
  ScopedEnv env;
  env.Set("DISPLAY", nullptr);
  env.Set("SDL_VIDEODRIVER", "dummy");
  ASSERT_TRUE(graph::WindowShow("chosen"));
  const uint64_t frames = graph::WindowFramesPresented();
  DrawBands();
  EXPECT_TRUE(Eventually([&] { return graph::WindowFramesPresented() > frames; }));
  graph::WindowClose();  // before the environment comes back
}

}  // namespace
