// window.h: the seam between the surface and a window backend.
//
// The surface code calls the functions below from the drawing thread only.
// A backend may read graph::surface.pixel from a thread of its own, with
// relaxed atomic loads, at any time between a successful WindowBeginShow and
// the return of WindowClose; it never writes the surface and never touches
// the drawing state. Exactly one backend is linked into a program: on Linux
// window_linux.cpp (SDL2 on X11, window_sdl.cpp, or a Wayland window of our
// own, window_wayland.cpp, chosen as the window thread starts),
// window_win32.cpp (a Win32 window drawn with GDI), window_web.cpp (the web
// page's canvas, which reads the pixels from the page's thread) or
// window_none.cpp (no window, for tests).
//
// The pace of the walk: the user's keys in the window (the page's controls
// on the web) become PaceCommands in a small queue, filled from whatever
// thread the backend hears them on (WindowPostPaceCommand) and emptied by
// the drawing thread (WindowTakePaceCommand) at the places where the walk
// looks; a paced walk sleeps in WindowWaitPace, which a command or the
// window's close cuts short. What a command means (levels, pause, steps) is
// the walk engine's (walk/pace.h); the window only carries it. The walk
// tells the window what to draw over the picture at the slow paces
// (WindowSetMarker); that is drawn on the presented frame only, never on
// the surface, so the picture and every saved file stay the surface alone.
#pragma once

#include <chrono>
#include <cstdint>

namespace graph {

// Begins to show the surface in a window titled `title`: opens it, or opens
// it again after the user closed it; a window already open is kept. Returns
// once the window system is reached, false when none a person can see can be
// (nothing is left running then); the window comes up meanwhile, showing the
// surface as it is when it does. One show at a time: a new one waits for the
// last one's end.
bool WindowBeginShow(const char* title);

// Waits for the show WindowBeginShow began to end: true once the window is
// on screen (or was, when the user has closed it since), false when the
// window system refused it after all (nothing is left running then) or no
// show was begun.
bool WindowFinishShow();

// True once the window system has refused the show WindowBeginShow began
// last (WindowFinishShow would return false at once), so that a drawing that
// runs long can learn of it without waiting. Never blocks; one relaxed
// atomic load.
bool WindowRefused();

// Both at once: shows the window and returns whether it came up.
inline bool WindowShow(const char* title) { return WindowBeginShow(title) && WindowFinishShow(); }

// Shows `status` after the title given to WindowShow, as "title: status";
// nullptr or "" shows the title alone. Kept for a window the user reopens
// within the same show; the next WindowShow clears it. Never blocks on the
// window thread.
void WindowSetStatus(const char* status);

// Describes the picture in words for assistive technology, until the next
// WindowShow; a backend without a place for it ignores it. Never blocks.
void WindowSetDescription(const char* text);

// Closes the window, if any, and ends the backend's thread. Safe to call when
// nothing is open.
void WindowClose();

// Number of frames presented since the program started. A frame is
// presented when the surface changed since the last one, or when the window
// system asks for a repaint; a still picture costs no frames.
uint64_t WindowFramesPresented();

// True while a window is on screen (false after the user closed it).
bool WindowVisible();

// A key of the walk's pace, as the window (or the page) heard it.
enum class PaceKey : uint8_t {
  kLevel,   // a pace of its own: `level` 1 (slowest) to 9, or 0 (as fast as it can)
  kSlower,  // one level slower
  kFaster,  // one level faster
  kPause,   // pauses the walk, or resumes a paused one
  kStep,    // one jump, while paused
};

struct PaceCommand {
  PaceKey key = PaceKey::kLevel;
  uint8_t level = 0;  // for kLevel, 0..9
  bool operator==(const PaceCommand&) const = default;
};

// Any thread (a backend's window thread, a test): queues `command` for the
// drawing thread, in order, and cuts a WindowWaitPace short. Holds a lock
// for a few assignments, never waits for the drawing thread; a queue full
// of commands the walk has not taken yet (kPaceQueued) drops the new one.
void WindowPostPaceCommand(const PaceCommand& command);

// How many commands wait at most.
constexpr int kPaceQueued = 64;

// Drawing thread: takes the oldest queued command into `command`; false,
// leaving it alone, when none waits. Never blocks; with nothing queued it
// costs one relaxed atomic load.
bool WindowTakePaceCommand(PaceCommand& command);

// Drawing thread: sleeps until `until` (time_point::max(): no limit), or
// less: a command posted meanwhile or not yet taken, or the window's close
// (WindowVisible turning false), ends the sleep at once. It may also end
// early for no reason; callers look again. Without a window (window_none)
// it returns at once when a command waits, else sleeps until `until`.
void WindowWaitPace(std::chrono::steady_clock::time_point until);

// What the window draws over the picture while the walk goes slowly enough
// to follow: the point the walk is at, marked, and a thin line from it to
// the corner its last jump went towards; surface coordinates, as the walk
// holds them cut to 16 bits (a point off the surface is clipped away).
struct PaceMarker {
  int16_t x, y;                // the current point
  int16_t corner_x, corner_y;  // the corner chosen for the jump that reached it
  bool operator==(const PaceMarker&) const = default;
};

// Drawing thread: shows `marker` over the picture from the next frame on,
// in place of any earlier one (a changed marker is presented as a changed
// surface is). Never blocks on the window thread; the next WindowShow
// clears it.
void WindowSetMarker(const PaceMarker& marker);

// Drawing thread: takes the marker away. Never blocks.
void WindowClearMarker();

}  // namespace graph
