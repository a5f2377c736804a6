// placement.cpp: the arithmetic of graph/placement.h.

#include "graph/placement.h"

#include <algorithm>

#include "graph/surface.h"

namespace graph {
namespace {

// Picks a window's scale and corner by rectangle arithmetic alone, keeping no state.
// BesideTerminal starts from the largest scale that fits the work area and steps down until Beside
// finds a free side of the terminal. If none does, it compares fixed places at scale 1 by the area
// Overlap returns, which is 0 for rectangles that only touch. LeavingRoom serves when there is no
// terminal rectangle.
int Overlap(const Rect& a, const Rect& b) {
  const int w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
  const int h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// Where a window of `size` fits beside `terminal` inside `work`, lined up
// with the terminal's top (or left) edge as far as the work area allows.
bool Beside(const Rect& terminal, const Rect& work, const Rect& size, int& x, int& y) {
  // The inner max keeps the upper bound from dropping below the lower, which std::clamp requires;
  // a window taller than the work area starts at its top.
  const int along_y = std::clamp(terminal.y, work.y, std::max(work.y, work.bottom() - size.h));
  const int along_x = std::clamp(terminal.x, work.x, std::max(work.x, work.right() - size.w));
  const bool fits_w = size.w <= work.w, fits_h = size.h <= work.h;
  if (fits_h && terminal.right() + size.w <= work.right()) {
    // The max matters when the terminal lies wholly left of the work area: the window then starts
    // at the area's edge.
    x = std::max(terminal.right(), work.x), y = along_y;
  } else if (fits_h && terminal.x - size.w >= work.x) {
    x = std::min(terminal.x, work.right()) - size.w, y = along_y;
  } else if (fits_w && terminal.bottom() + size.h <= work.bottom()) {
    x = along_x, y = std::max(terminal.bottom(), work.y);
  } else if (fits_w && terminal.y - size.h >= work.y) {
    x = along_x, y = std::min(terminal.y, work.bottom()) - size.h;
  } else {
    return false;
  }
  return true;
}

}  // namespace

Rect WindowRect(int x, int y, int scale, const Frame& frame) {
  return {x, y, kWidth * scale + frame.left + frame.right,
          kHeight * scale + frame.top + frame.bottom};
}

int LargestScale(int w, int h, const Frame& frame) {
  int scale = 1;
  // Only the next scale up is tested, so 1 is returned even when it does not fit. Without a frame,
  // 1920 x 1080 gives 2, as 3 would need 1440 rows.
  for (;;) {
    const Rect next = WindowRect(0, 0, scale + 1, frame);
    if (next.w > w || next.h > h) return scale;
    ++scale;
  }
}

Placement BesideTerminal(const Rect& terminal, const Rect& work, const Frame& frame) {
  Placement p;
  // Fitting the work area is not enough: in 1920 x 1080 without a frame, an 800 x 600 terminal at
  // the origin rules out scale 2 (800 + 1280 > 1920), and scale 1 lands at x = 800.
  for (p.scale = LargestScale(work.w, work.h, frame); p.scale >= 1; --p.scale) {
    if (Beside(terminal, work, WindowRect(0, 0, p.scale, frame), p.x, p.y)) return p;
  }
  // No room beside it: the work area's corners and the places beside the
  // terminal's sides pushed into the work area, whichever covers least.
  p.scale = 1;
  const Rect size = WindowRect(0, 0, 1, frame);
  const int last_x = std::max(work.x, work.right() - size.w);
  const int last_y = std::max(work.y, work.bottom() - size.h);
  const int beside_y = std::clamp(terminal.y, work.y, last_y);
  const int below_x = std::clamp(terminal.x, work.x, last_x);
  const int candidates[][2] = {
      {last_x, beside_y}, {work.x, beside_y}, {below_x, last_y}, {below_x, work.y},
      {work.x, work.y},   {last_x, work.y},   {work.x, last_y},  {last_x, last_y},
  };
  // -1 marks that nothing has been measured yet; the strict comparison below lets the earlier
  // candidate win a tie.
  int least = -1;
  for (const auto& c : candidates) {
    const int covered = Overlap(WindowRect(c[0], c[1], 1, frame), terminal);
    if (least < 0 || covered < least) {
      p.x = c[0], p.y = c[1];
      least = covered;
    }
  }
  return p;
}

Placement LeavingRoom(const Rect& work, const Frame& frame) {
  Placement p;
  // A width of 1920 leaves 1280, exactly scale 2 without a frame; any side border drops it to 1.
  p.scale = LargestScale(work.w - work.w / 3, work.h, frame);
  const Rect size = WindowRect(0, 0, p.scale, frame);
  p.x = std::max(work.x, work.right() - size.w);
  p.y = work.y;
  return p;
}

}  // namespace graph
