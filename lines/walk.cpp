// walk.cpp: the chaos game as one connected path.

#include "lines/walk.h"

#include "driver/pass_state.h"
#include "driver/walk_loop.h"
#include "graph/graph.h"
#include "lines/block.h"
#include "lines/segments.h"

namespace {

// Corner (cx, cy) for each choice k = 1..3 (entry 0 unused): 10 pixels right
// of the frame's corners, the top two also 10 pixels lower.
constexpr int32_t corner_x[4] = {0, 10, 410, 210};
constexpr int32_t corner_y[4] = {0, 10, 10, 346};

// The line walk for the shared loop (driver/walk_loop.h). Blocks need the
// library to keep track of its lines, so that the record of segments can be
// kept true.
struct Lines : WalkKernels<LineKernel, kLineKernels> {
  static bool Settled(int32_t x, int32_t y) { return LineSettled(x, y); }
  static bool BlocksReady() { return SurfaceSegments() != nullptr; }
  static int32_t MakeBlocks(Kernel kernel, BlockRun& run) {
    const int32_t made = kernel(run, *SurfaceSegments());
    KeepSurfaceSegments();
    return made;
  }
  static void Jump(int32_t& x, int32_t& y, int32_t corner) {
    LineTo(Low16(Midpoint(x, corner_x[corner])), Low16(Midpoint(y, corner_y[corner])));
    x = GetX();
    y = GetY();
  }
};

}  // namespace

void LineWalk() { RunWalkLoop<Lines>(); }
