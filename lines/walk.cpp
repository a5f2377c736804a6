// walk.cpp: the chaos game as one connected path.

#include "lines/walk.h"

#include "driver/pass_state.h"
#include "driver/progress.h"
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
  // As in the point walk: register copies of the walk's pass state and of
  // the generator, back in the pass state when the walk ends.
  runtime::Pcg32 random = runtime::random_state;
  int32_t at_x = xp;
  int32_t at_y = yp;
  int32_t jump = 1;
  int32_t corner = 0;
  for (;;) {
    corner = int32_t(runtime::RandomBelow(random, 3)) + 1;
    LineTo(Low16(Midpoint(at_x, corner_x[corner])), Low16(Midpoint(at_y, corner_y[corner])));
    at_x = GetX();
    at_y = GetY();
    if (jump == limit) break;
    if ((uint32_t(jump) & (kReportEvery - 1)) == 0) ReportJumps(jump);
    ++jump;
  }
  runtime::random_state = random;
  xp = at_x;
  yp = at_y;
  i = jump;
  k = corner;
}
