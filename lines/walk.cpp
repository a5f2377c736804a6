// walk.cpp: the chaos game as one connected path.

#include "lines/walk.h"

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "runtime/random.h"

namespace {

// Corner (cx, cy) for each choice k = 1..3 (entry 0 unused): 10 pixels right
// of the frame's corners, the top two also 10 pixels lower.
constexpr int32_t corner_x[4] = {0, 10, 410, 210};
constexpr int32_t corner_y[4] = {0, 10, 10, 346};

}  // namespace

void LineWalk() {
  const int32_t limit = nmax;
  if (limit < 1) return;
  i = 1;
  for (;;) {
    k = int32_t(runtime::Random(3)) + 1;
    // A table lookup: a branch on the random choice would be mispredicted
    // a third of the time.
    const int32_t cx = corner_x[k];
    const int32_t cy = corner_y[k];
    LineTo(Low16(Midpoint(xp, cx)), Low16(Midpoint(yp, cy)));
    xp = GetX();
    yp = GetY();
    if (i == limit) break;
    ++i;
  }
}
