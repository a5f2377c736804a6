// walk_loop.h: the loop both walks run, around their own jump and kernels.
//
// RunWalkLoop<Walk> makes nmax jumps from (xp, yp), as the one-at-a-time
// definition does: jump i draws k = RandomBelow(3) + 1 and moves halfway to
// corner k through the walk's one-jump step. Once the point has settled in
// the walk's box, it hands whole blocks of jumps to the walk's kernel for the
// path taken (driver/walk_path.h), up to the place where the walk must
// report its progress (driver/block_schedule.h); a kernel that stops before
// a block holding a rejected draw leaves that block to be made one jump at a
// time. A long settled walk on a machine with several threads goes to them
// instead, all of it but the last jump (driver/split_walk.h). The first and
// the last jump are always made one at a time. At the
// end the pass state holds the last point, the counter and the corner, and
// the program's generator has moved on by every draw the walk took.
//
// The jumps run on register copies of the walk's pass state and of the
// generator: the library's pixel stores are atomic, and the compiler would
// otherwise reload and store every program-wide variable around each one.
//
// Walk provides, all static (WalkKernels gives the first four and the last
// from a walk's table of kernels):
//   kBlock                 jumps in a block
//   Kernel                 the type of its kernels: nullptr for none
//   KernelFor(path)        the kernel of `path`
//   BlocksReady()          whether blocks may be made now (the lines need
//                          their record of drawn segments to be true)
//   Settled(x, y)          whether blocks may start from (x, y)
//   MakeBlocks(kernel, run)  runs the kernel, returns the blocks made
//   Jump(x, y, k)          one jump from (x, y) to corner k, through the
//                          graphics library, (x, y) read back after it
//   Report(done)           reports the jumps made so far (ReportJumps)
#pragma once

#include <cstdint>

#include "driver/block_schedule.h"
#include "driver/pass_state.h"
#include "driver/progress.h"
#include "driver/split_walk.h"
#include "driver/walk_path.h"
#include "driver/walk_threads.h"
#include "graph/graph.h"
#include "runtime/random.h"
#include "runtime/random_lanes.h"

// What a walk takes from its table of kernels, one block of kLanes jumps
// each, and the title's progress.
template <class KernelType, const PathKernels<KernelType>& kKernels>
struct WalkKernels {
  static constexpr int32_t kBlock = runtime::kLanes;
  using Kernel = KernelType;
  static Kernel KernelFor(WalkPath path) { return ::KernelFor(path, kKernels); }
  static bool BlocksReady() { return true; }
  static void Report(int32_t done) { ReportJumps(done); }
};

template <class Walk>
void RunWalkLoop() {
  constexpr int32_t kBlock = Walk::kBlock;
  const int32_t limit = nmax;
  if (limit < 1) return;
  runtime::Pcg32 random = runtime::random_state;
  int32_t at_x = xp;
  int32_t at_y = yp;
  int32_t jump = 1;
  int32_t corner = 0;
  // Blocks of jumps start at this jump at the earliest. The first jump is
  // made one at a time, so that it stops the program as the library's
  // drawing calls do when the graphics are not open; a block holding a
  // rejected draw moves this past itself, and the loop below makes its
  // jumps one at a time. Without a kernel, never.
  const typename Walk::Kernel kernel = Walk::KernelFor(CurrentWalkPath());
  int32_t blocks_from = kernel != nullptr ? 2 : limit;
  const int threads = kernel != nullptr ? WalkThreads() : 1;
  for (;;) {
    // Settled, with many jumps to go, and more than one thread: all of them
    // but the last on every thread (driver/split_walk.h), for a walk that
    // keeps records of stretches.
    if constexpr (requires { typename Walk::Record; }) {
      if (threads > 1 && jump >= blocks_from && limit - jump >= split_sizes.from &&
          Walk::Settled(at_x, at_y) && Walk::BlocksReady()) {
        SplitState at = {random, at_x, at_y, corner};
        SplitWalk<Walk>::Run(kernel, at, jump, limit - jump, threads);
        random = at.random;
        at_x = at.x;
        at_y = at.y;
        corner = at.corner;
        jump = limit;
        MoveTo(Low16(at_x), Low16(at_y));
        continue;
      }
    }
    // Settled, with more than a block to go: blocks of jumps at once, up to
    // the one that passes the next progress report, always leaving the last
    // jump to the loop below.
    if (jump >= blocks_from && Walk::Settled(at_x, at_y) && limit - jump >= kBlock &&
        Walk::BlocksReady()) {
      const int32_t done = jump - 1;
      BlockRun run = {random, at_x, at_y, corner, BlocksBeforeReport(jump, limit, kBlock)};
      const int32_t made = Walk::MakeBlocks(kernel, run);
      random = run.random;
      at_x = run.x;
      at_y = run.y;
      corner = run.corner;
      jump += made * kBlock;
      MoveTo(Low16(at_x), Low16(at_y));
      if (made < run.blocks) blocks_from = jump + kBlock;
      if (ReportAfterBlocks(done, jump - 1)) Walk::Report(jump - 1);
      continue;
    }
    // One at a time up to the next place that needs a look: the walk's end,
    // a progress report, or a jump at which a block may start.
    for (const int32_t last = LastPlainJump(jump, limit, blocks_from);; ++jump) {
      corner = int32_t(runtime::RandomBelow(random, 3)) + 1;
      Walk::Jump(at_x, at_y, corner);
      if (jump == last) break;
    }
    if (jump == limit) break;
    if (ReportAfterJump(jump)) Walk::Report(jump);
    ++jump;
  }
  runtime::random_state = random;
  xp = at_x;
  yp = at_y;
  i = jump;
  k = corner;
}
