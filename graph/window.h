// window.h: the seam between the surface and a window backend.
//
// The surface code calls WindowShow and WindowClose from the drawing thread
// only. A backend may read graph::surface.pixel from a thread of its own, with
// relaxed atomic loads, at any time between a successful WindowShow and the
// return of WindowClose; it never writes the surface and never touches the
// drawing state. Exactly one backend is linked into a program: on Linux
// window_linux.cpp (SDL2 on X11, window_sdl.cpp, or a Wayland window of our
// own, window_wayland.cpp, chosen as the window thread starts),
// window_win32.cpp (a Win32 window drawn with GDI),
// window_web.cpp (the web page's canvas, which reads the pixels from the
// page's thread) or window_none.cpp (no window, for tests).
#pragma once

#include <cstdint>

namespace graph {

// Shows the surface in a window titled `title`: opens it, or opens it again
// after the user closed it; a window already open is kept. Returns false when
// no window a person can see can be shown; nothing is left running then.
bool WindowShow(const char* title);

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
