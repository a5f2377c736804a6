// walk.cpp: the chaos game with dots.

#include "points/walk.h"

#include "driver/pass_state.h"
#include "driver/progress.h"
#include "graph/graph.h"
#include "points/block.h"
#include "runtime/random.h"

namespace {

// Corner (cx, cy) for each choice k = 1..3 (entry 0 unused): the frame's own.
constexpr int32_t corner_x[4] = {0, 0, 400, 200};
constexpr int32_t corner_y[4] = {0, 0, 0, 346};

}  // namespace

void PointWalk() {
  const int32_t limit = nmax;
  if (limit < 1) return;
  // The jumps run on register copies of the walk's pass state and of the
  // generator, which go back to the pass state when the walk ends: the
  // library's pixel stores are atomic, and the compiler would otherwise
  // reload and store every program-wide variable around each of them.
  runtime::Pcg32 random = runtime::random_state;
  int32_t at_x = xp;
  int32_t at_y = yp;
  int32_t jump = 1;
  int32_t corner = 0;
  // Blocks of jumps start at this jump at the earliest. The first jump is
  // made one at a time, so that it stops the program as PutPixel does when
  // the graphics are not open; a block holding a rejected draw moves this
  // past itself, and the loop below makes its jumps one at a time.
  // Without a kernel, never.
  const PointKernel kernel = PointKernelFor(CurrentWalkPath());
  int32_t blocks_from = kernel != nullptr ? 2 : limit;
  for (;;) {
    // Settled, with more than a block to go: blocks of jumps at once, up to
    // the one that passes the next progress report, always leaving the last
    // jump to the loop below.
    if (jump >= blocks_from && PointSettled(at_x, at_y) && limit - jump >= kPointBlock) {
      const int32_t done = jump - 1;
      PointBlocks run = {random, at_x, at_y, corner, BlocksBeforeReport(jump, limit, kPointBlock)};
      const int32_t made = kernel(run);
      random = run.random;
      at_x = run.x;
      at_y = run.y;
      corner = run.corner;
      jump += made * kPointBlock;
      MoveTo(Low16(at_x), Low16(at_y));
      if (made < run.blocks) blocks_from = jump + kPointBlock;
      ReportAfterBlocks(done, jump - 1);
      continue;
    }
    // One at a time up to the next place that needs a look: the walk's end,
    // a progress report, or a jump at which a block may start.
    for (const int32_t last = LastPlainJump(jump, limit, blocks_from);; ++jump) {
      corner = int32_t(runtime::RandomBelow(random, 3)) + 1;
      // Indexing the corner table: a branch on the random choice would be
      // mispredicted a third of the time.
      const int32_t x = Midpoint(at_x, corner_x[corner]);
      const int32_t y = Midpoint(at_y, corner_y[corner]);
      PutPixel(Low16(x), Low16(y), Black);
      MoveTo(Low16(x), Low16(y));
      at_x = GetX();
      at_y = GetY();
      if (jump == last) break;
    }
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
