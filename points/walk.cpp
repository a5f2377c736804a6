// walk.cpp: the chaos game with dots.

#include "points/walk.h"

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "runtime/random.h"

namespace {

// Corner (cx, cy) for each choice k = 1..3 (entry 0 unused): the frame's own.
constexpr int32_t corner_x[4] = {0, 0, 400, 200};
constexpr int32_t corner_y[4] = {0, 0, 0, 346};

}  // namespace

void PointWalk() {
  const int32_t limit = nmax;
  if (limit < 1) return;
  i = 1;
  for (;;) {
    k = int32_t(runtime::Random(3)) + 1;
    // A table lookup: a branch on the random choice would be mispredicted
    // a third of the time.
    const int32_t cx = corner_x[k];
    const int32_t cy = corner_y[k];
    const int32_t x = Midpoint(xp, cx);
    const int32_t y = Midpoint(yp, cy);
    PutPixel(Low16(x), Low16(y), Black);
    MoveTo(Low16(x), Low16(y));
    xp = GetX();
    yp = GetY();
    if (i == limit) break;
    ++i;
  }
}
