// walk.cpp: the chaos game as one connected path.

#include "lines/walk.h"

#include <algorithm>

#include "driver/pass_state.h"
#include "driver/progress.h"
#include "graph/graph.h"
#include "lines/block.h"
#include "runtime/random.h"

namespace {

// Corner (cx, cy) for each choice k = 1..3 (entry 0 unused): 10 pixels right
// of the frame's corners, the top two also 10 pixels lower.
constexpr int32_t corner_x[4] = {0, 10, 410, 210};
constexpr int32_t corner_y[4] = {0, 10, 10, 346};

// The block kernels' record of settled segments on the surface in the
// current colour, true while the graphics library's generation of drawn
// lines is still `drawn_generation`.
uint32_t drawn[kDrawnWords];
uint32_t full[kFullWords];
uint64_t drawn_generation = 0;

}  // namespace

void DrawBlockSegment(uint32_t from_u, uint32_t from_v, uint32_t to_u, uint32_t to_v) {
  MoveTo(Low16(int32_t(from_u) + kBoxLeft), Low16(int32_t(from_v) + kBoxTop));
  LineTo(Low16(int32_t(to_u) + kBoxLeft), Low16(int32_t(to_v) + kBoxTop));
}

void DrawNewSegments(const LineBlocks& run, const Segments& block, uint32_t first, uint32_t end_u,
                     uint32_t end_v) {
  for (uint32_t l = first; l < uint32_t(kLineBlock); ++l) {
    const uint32_t corner = (block.one >> l & 1) + 2 * (block.two >> l & 1);
    if (SegmentRecorded(run, block.point[l], corner)) continue;
    const bool last = l + 1 == uint32_t(kLineBlock);
    DrawBlockSegment(block.u[l], block.v[l], last ? end_u : block.u[l + 1],
                     last ? end_v : block.v[l + 1]);
    RecordSegment(run, block.point[l], corner);
  }
}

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
  // Blocks of jumps start at this jump at the earliest. The first jump is
  // made one at a time, so that it stops the program as LineTo does when the
  // graphics are not open; a block holding a rejected draw moves this past
  // itself, and the loop below makes its jumps one at a time.
  // Without a kernel, never.
  const LineKernel kernel = LineKernelFor(CurrentWalkPath());
  int32_t blocks_from = kernel != nullptr ? 2 : limit;
  for (;;) {
    // Settled, with more than a block to go and the library keeping track of
    // its lines (so that the record can be kept true): blocks of jumps at
    // once, up to the one that passes the next progress report, always
    // leaving the last jump to the loop below.
    if (jump >= blocks_from && LineSettled(at_x, at_y) && limit - jump >= kLineBlock &&
        DrawnLinesGeneration() != 0) {
      if (DrawnLinesGeneration() != drawn_generation) {
        std::fill(std::begin(drawn), std::end(drawn), 0u);
        std::fill(std::begin(full), std::end(full), 0u);
      }
      const int32_t done = jump - 1;
      const int32_t blocks = BlocksBeforeReport(jump, limit, kLineBlock);
      LineBlocks run = {random, at_x, at_y, corner, blocks, drawn, full};
      const int32_t made = kernel(run);
      drawn_generation = DrawnLinesGeneration();
      random = run.random;
      at_x = run.x;
      at_y = run.y;
      corner = run.corner;
      jump += made * kLineBlock;
      MoveTo(Low16(at_x), Low16(at_y));
      if (made < run.blocks) blocks_from = jump + kLineBlock;
      ReportAfterBlocks(done, jump - 1);
      continue;
    }
    // One at a time up to the next place that needs a look: the walk's end,
    // a progress report, or a jump at which a block may start.
    for (const int32_t last = LastPlainJump(jump, limit, blocks_from);; ++jump) {
      corner = int32_t(runtime::RandomBelow(random, 3)) + 1;
      LineTo(Low16(Midpoint(at_x, corner_x[corner])), Low16(Midpoint(at_y, corner_y[corner])));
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
