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
#pragma once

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

}  // namespace graph
