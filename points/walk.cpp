// walk.cpp: the chaos game with dots.

#include "points/walk.h"

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "runtime/random.h"

void PointWalk() {
  const int32_t limit = nmax;
  if (limit < 1) return;
  i = 1;
  for (;;) {
    k = int32_t(runtime::Random(3)) + 1;
    int32_t cx = 0;
    int32_t cy = 0;
    if (k == 1) {
      cx = 0;
      cy = 0;
    }
    if (k == 2) {
      cx = 400;
      cy = 0;
    }
    if (k == 3) {
      cx = 200;
      cy = 346;
    }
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
