// walk.cpp: the chaos game with dots.

#include "points/walk.h"

#include "driver/pass_state.h"
#include "driver/walk_loop.h"
#include "graph/graph.h"
#include "points/block.h"

namespace {

// Corner (cx, cy) for each choice k = 1..3 (entry 0 unused): the frame's own.
constexpr int32_t corner_x[4] = {0, 0, 400, 200};
constexpr int32_t corner_y[4] = {0, 0, 0, 346};

// The point walk for the shared loop (driver/walk_loop.h).
struct Points : WalkKernels<PointKernel, kPointKernels> {
  static bool Settled(int32_t x, int32_t y) { return PointSettled(x, y); }
  static int32_t MakeBlocks(Kernel kernel, BlockRun& run) { return kernel(run); }
  // Indexing the corner table: a branch on the random choice would be
  // mispredicted a third of the time.
  static void Jump(int32_t& x, int32_t& y, int32_t corner) {
    const int32_t to_x = Midpoint(x, corner_x[corner]);
    const int32_t to_y = Midpoint(y, corner_y[corner]);
    PutPixel(Low16(to_x), Low16(to_y), Black);
    MoveTo(Low16(to_x), Low16(to_y));
    x = GetX();
    y = GetY();
  }
};

}  // namespace

void PointWalk() { RunWalkLoop<Points>(); }
