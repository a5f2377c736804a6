// Where the desktop window opens beside the terminal's window, and at what
// scale.
#include "graph/placement.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace graph {
namespace {

const Frame kFrame = {4, 4, 30, 4};  // a title bar and thin borders

bool Inside(const Rect& r, const Rect& work) {
  return r.x >= work.x && r.y >= work.y && r.right() <= work.right() && r.bottom() <= work.bottom();
}

int Overlap(const Rect& a, const Rect& b) {
  const int w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
  const int h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

TEST(Placement, LargestScaleCountsTheFrame) {
  EXPECT_EQ(LargestScale(1920, 1080, Frame{}), 2);
  EXPECT_EQ(LargestScale(1280 + 7, 960 + 34, kFrame), 1);  // one pixel short
  EXPECT_EQ(LargestScale(1280 + 8, 960 + 34, kFrame), 2);
  EXPECT_EQ(LargestScale(100, 100, kFrame), 1);  // never below 1
}

struct Case {
  const char* what;
  Rect terminal, work;
  int scale;
  int x, y;
};

TEST(Placement, BesideTheTerminalAtTheLargestScaleThatFitsThere) {
  const Rect hd = {0, 27, 1920, 1053};  // a top panel
  const Case cases[] = {
      // Room to the right for scale 1 only: 1920 - 700 < 1288.
      {"right, scale 1", {0, 27, 700, 500}, hd, 1, 700, 27},
      // A terminal on the right half: to its left, at scale 1.
      {"left", {1200, 100, 720, 500}, hd, 1, 1200 - 648, 100},
      // A narrow terminal at the left edge: scale 2 to its right, moved
      // up so that it fits the work area's height.
      {"right, scale 2", {0, 400, 600, 600}, hd, 2, 600, 1080 - 994},
      // A wide, short terminal at the top: below it.
      {"below", {0, 27, 1920, 300}, hd, 1, 0, 327},
      // On the second monitor, whose work area it is given.
      {"second monitor", {1920, 0, 700, 500}, {1920, 0, 3840, 2160}, 4, 2620, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Placement p = BesideTerminal(c.terminal, c.work, kFrame);
    EXPECT_EQ(p.scale, c.scale);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    const Rect r = WindowRect(p.x, p.y, p.scale, kFrame);
    EXPECT_TRUE(Inside(r, c.work));
    EXPECT_EQ(Overlap(r, c.terminal), 0);
  }
}

TEST(Placement, NoRoomBesideCoversTheLeastOfTheTerminal) {
  const Rect work = {0, 0, 1024, 768};
  const Rect terminal = {100, 100, 800, 600};
  const Placement p = BesideTerminal(terminal, work, kFrame);
  EXPECT_EQ(p.scale, 1);
  const Rect r = WindowRect(p.x, p.y, 1, kFrame);
  EXPECT_TRUE(Inside(r, work));
  for (const Rect other : {Rect{0, 0, r.w, r.h}, Rect{work.w - r.w, work.h - r.h, r.w, r.h},
                           Rect{work.w / 2 - r.w / 2, work.h / 2 - r.h / 2, r.w, r.h}}) {
    EXPECT_LE(Overlap(r, terminal), Overlap(other, terminal));
  }
}

TEST(Placement, WithNoTerminalFoundLeavesAThirdOfTheWidth) {
  const Case cases[] = {
      {"1920 x 1080", {}, {0, 0, 1920, 1080}, 2, 1920 - 1280, 0},
      {"3840 x 2160", {}, {0, 0, 3840, 2160}, 4, 3840 - 2560, 0},
      {"1366 x 768", {}, {0, 0, 1366, 768}, 1, 1366 - 640, 0},
      {"smaller than the window", {}, {0, 0, 600, 400}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Placement p = LeavingRoom(c.work, Frame{});
    EXPECT_EQ(p.scale, c.scale);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
}

}  // namespace
}  // namespace graph
