// window_linux.h: the two window backends of the Linux programs, and what
// they share.
//
// window_linux.cpp implements the native calls of graph/window_thread.h for
// both: it picks one backend as the backend thread is prepared and hands
// every later call to it. window_sdl.cpp runs on X11 (XWayland too) through
// SDL2; window_wayland.cpp speaks to a Wayland compositor itself, through
// wl_shm buffers and libdecor's frame, with no OpenGL. Each backend offers
// the calls of native:: that differ between them, under its own namespace;
// the wake pipe, the redirected standard error and the end of the program
// on a lost display are the same for both, and offered here. Never called
// from anywhere but window_linux.cpp and the two backends.
#pragma once

#include <cstdint>
#include <string>

#include "graph/window_thread.h"

namespace graph {

// The line that ends the program when the display goes away once a window
// was shown.
inline constexpr char kDisplayLost[] = "Error: lost the connection to the display\n";

// Backend thread: a window was shown since the thread started, or not.
// EndWith tells the two apart.
void WindowWasShown(bool shown);
bool WasWindowShown();

// Ends the program from any thread with `message` on the original standard
// error and status 1; before any window was shown, with the message a
// drawing call without graphics gives instead. The drawing thread may be
// anywhere, so the process ends at once, without exit handlers that would
// wait for the backend thread.
[[noreturn]] void EndWith(const char* message);

// The read end of the pipe native::Wake writes into, for the backend
// thread's poll(); DrainWake empties it once it was readable.
int WakeFd();
void DrainWake();

// True when `name` is one of the comma-separated drivers in SDL_VIDEODRIVER.
bool ChosenByUser(const char* name);

namespace sdl {
bool Reachable();
bool Start();
bool OpensAlongside();
void Stop();
bool Open(const std::string& title);
void Close();
void SetTitle(const std::string& title);
bool CanPresent();
int Scale();
void Present(const uint8_t* pixels, bool changed, const PaceMarker* marker);
void Wait(Clock::time_point until, WindowEvents& events);
}  // namespace sdl

namespace wayland {
bool Start();
void Stop();
bool Open(const std::string& title);
void Close();
void SetTitle(const std::string& title);
bool CanPresent();
int Scale();
void Present(const uint8_t* pixels, bool changed, const PaceMarker* marker);
void Wait(Clock::time_point until, WindowEvents& events);
}  // namespace wayland

}  // namespace graph
