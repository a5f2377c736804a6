// window_thread.h: one window lifecycle for the backends that keep their
// window on a thread of their own (on Linux window_linux.cpp, which hands
// the calls to window_sdl.cpp or window_wayland.cpp; window_win32.cpp).
//
// window_thread.cpp implements graph/window.h for both. It starts the
// backend thread at the first WindowBeginShow and ends it in WindowClose, or
// at exit when the program ends with the window up; it carries the drawing
// thread's requests (show under a title, status, quit) and waits for a show
// to come so far: WindowBeginShow until the backend thread knows the window
// system is there (Reachable, or else Start: the connection, which tells
// whether graphics can be had at all), WindowFinishShow until the window is
// on screen (Open: made, placed, mapped), so that the drawing goes on while
// the window opens; it paces the frames, keeps the copy of the surface last
// presented, and owns the title's text and the save key's notice. A backend
// supplies only its window system's calls: the functions of namespace native
// below, each called on the backend thread unless it says otherwise.
//
// The frame pacer, one policy for every backend:
// - While the picture changes, the surface is looked at every 1/60 s, on a
//   fixed schedule; a look that comes late is not made up for, the next one
//   is due a whole period after it, so a busy machine never gets a burst of
//   frames.
// - After 30 looks in a row (half a second) that found nothing new, the
//   picture counts as still and the surface is looked at every 250 ms; the
//   first change seen brings back the full rate. A still window thus costs
//   four compares of the surface a second and no frames.
// - The window system's events wake the thread as they come, whatever the
//   rate: a repaint it asks for is presented at once, the save key and a
//   close are handled at once.
// - Right after a show the window presents what the surface holds by then
//   (the frame, the walk as far as it has come, or the finished picture),
//   and looks again 2 ms later.
// A frame is presented when the surface differs from the copy last
// presented (compared from the first pixel that differs, copied from there
// on; a still surface is only read), for a new window, or on a repaint.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "graph/window.h"
#include "shared_constants.h"

namespace graph {

using Clock = std::chrono::steady_clock;

// The pacer's schedule of looks at the surface, apart from the clock.
class FramePacer {
 public:
  static constexpr Clock::duration kFramePeriod =
      std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(1000000 / 60));
  static constexpr Clock::duration kStillPeriod = std::chrono::milliseconds(250);
  static constexpr Clock::duration kAfterShow = std::chrono::milliseconds(2);
  // Looks in a row that found nothing new before the picture counts as still.
  static constexpr int kStillAfter = 30;

  // A window was shown at `now`, presenting the surface as it was.
  void Shown(Clock::time_point now) {
    still_ = 0;
    next_ = now + kAfterShow;
  }
  // When the surface is to be looked at next.
  Clock::time_point next() const { return next_; }
  // The surface was looked at `now`, on schedule (now >= next()) or for a
  // repaint between looks; `changed` tells whether it had changed.
  void Looked(Clock::time_point now, bool changed) {
    if (changed) {
      still_ = 0;
      if (next_ > now + kFramePeriod) next_ = now + kFramePeriod;  // the full rate from now
    } else if (now >= next_ && still_ < kStillAfter) {
      ++still_;
    }
    if (now < next_) return;  // a repaint between looks keeps the schedule
    const Clock::duration period = still_ < kStillAfter ? kFramePeriod : kStillPeriod;
    next_ += period;
    if (next_ <= now) next_ = now + period;  // late: no catching up
  }

 private:
  Clock::time_point next_{};
  int still_ = 0;
};

// What the window system reported, gathered by native::Wait.
struct WindowEvents {
  bool closed = false;       // the user closed the window
  bool save = false;         // the save key was pressed in it (S)
  bool save_scaled = false;  // the save key with Shift: at the window's scale
  bool repaint = false;      // it must be presented again, whole
  int paces = 0;             // pace keys pressed in it, oldest first
  PaceCommand pace[16];      // further keys before the thread looked are dropped
  void AddPace(const PaceCommand& command) {
    if (paces < int(sizeof pace / sizeof pace[0])) pace[paces++] = command;
  }
  bool Pending() const { return closed || save || save_scaled || repaint || paces > 0; }
};

// The colour of the marker over the picture (graph/window.h's PaceMarker):
// LightMagenta, a palette colour the programs never draw in, which stands
// out on the black, white, red and yellow of their pictures.
constexpr uint8_t kMarkerColor = shared::kMarkerColor;

// The pace keys both backends share, by the character or key they carry:
// 1 to 9 a level, 0 full speed, - and + one level slower and faster, Space
// pause and resume, '.' one jump. False for any other character.
inline bool PaceKeyOf(char c, PaceCommand& command) {
  if (c >= '0' && c <= '9') {
    command = {PaceKey::kLevel, uint8_t(c - '0')};
  } else if (c == '-') {
    command = {PaceKey::kSlower, 0};
  } else if (c == '+' || c == '=') {  // '+' is Shift and '=' on many keyboards
    command = {PaceKey::kFaster, 0};
  } else if (c == ' ') {
    command = {PaceKey::kPause, 0};
  } else if (c == '.') {
    command = {PaceKey::kStep, 0};
  } else {
    return false;
  }
  return true;
}

// A backend's window system. One window at most is open at a time.
namespace native {

// Drawing thread, before the backend thread is started: makes ready what
// Wake needs. False when no window can be had; nothing is left to release.
bool Prepare();
// Drawing thread, after the backend thread ended (or did not start).
void Release();
// Drawing thread, possibly while the backend thread is anywhere: makes the
// next or current Wait return. Never blocks on the backend thread.
void Wake();
// Whether this process started the backend thread: a child forked since
// has no such thread and must not wait for it.
bool StartedHere();

// Before Start: whether the window system Start will bring up can be
// reached now, found out in a fraction of what Start takes, so that the
// drawing can go on while Start and Open run (a failure of theirs then
// ends the show later). False when that cannot be known early; Start then
// answers before the drawing goes on.
bool Reachable();
// Brings up the window system; false when no window a person can see can
// be shown (then nothing is left to Stop).
bool Start();
void Stop();
// Whether the drawing may go on while Open runs (true), or must wait until
// the window is up. Called after Start.
bool OpensAlongside();
// Creates the window titled `title`, surface-sized at a whole scale, where
// it leaves the terminal visible (beside the terminal's window where the
// window system tells where that is), and shows it without taking the
// keyboard focus.
bool Open(const std::string& title);
void Close();
void SetTitle(const std::string& title);
// Whether the open window can show a frame now (it is not minimized).
bool CanPresent();
// Shows `pixels` (palette indices, the surface's size) in the window;
// `changed` when they differ from what it showed last; with `marker` (or
// nullptr for none) drawn over them, in the window's pixels only.
void Present(const uint8_t* pixels, bool changed, const PaceMarker* marker);
// The whole scale the picture is shown at now: pixels of the window for a
// pixel of the surface, at least 1 (a window smaller than the surface shows
// it scaled down, counted as 1).
int Scale();
// Handles the window system's pending events into `events`, then, when
// none needed handling and Wake was not called since the last return,
// sleeps until `until` (Clock::time_point::max(): no limit), the next event
// or a Wake, and handles what came.
void Wait(Clock::time_point until, WindowEvents& events);

}  // namespace native

// For a backend whose window system paints on a request of its own inside
// Wait (Win32's WM_PAINT): the copy of the surface last presented, the
// marker presented with it (nullptr: none), and the count of frames that
// such a paint adds to. Backend thread only.
const uint8_t* PresentedPixels();
const PaceMarker* PresentedMarker();
void CountFrame();

}  // namespace graph
