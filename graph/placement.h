// placement.h: where a desktop window opens and at what scale, from the
// rectangles a backend found on its window system.
//
// Offers pure arithmetic on screen rectangles: the largest whole scale whose
// window fits an area, and the place beside the terminal's window the
// picture goes to. Expects rectangles in one screen's pixels, the window's
// frame given by its extents around the surface. Never calls a window
// system: the backend asks its own for the rectangles and applies the
// answer.
#pragma once

namespace graph {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int right() const { return x + w; }
  int bottom() const { return y + h; }
};

// The window manager's frame around the surface's pixels.
struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
};

struct Placement {
  int scale = 1;
  int x = 0, y = 0;  // the frame's top-left corner
};

// The outer size of the window that shows the surface at `scale` in `frame`.
Rect WindowRect(int x, int y, int scale, const Frame& frame);

// The largest whole scale (at least 1) whose window fits `w` x `h`.
int LargestScale(int w, int h, const Frame& frame);

// With the terminal's window at `terminal` in the work area `work`: beside
// it, to its right where there is room, else to its left, else below it,
// else above it, at the largest whole scale that fits there. With no room
// beside it at any scale, scale 1 where the window covers the least of it.
Placement BesideTerminal(const Rect& terminal, const Rect& work, const Frame& frame);

// With no terminal's window to be found: the largest whole scale whose
// window leaves a third of the work area's width free, for a terminal
// beside it, at the work area's top right corner.
Placement LeavingRoom(const Rect& work, const Frame& frame);

}  // namespace graph
