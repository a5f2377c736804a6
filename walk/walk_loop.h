// walk_loop.h: the loop both walks run, around their own jump and kernels.
//
// RunWalkLoop<Walk> makes nmax jumps from (xp, yp), as the one-at-a-time
// definition does: jump i draws the corner RandomBelow(3) and moves halfway
// to it through the walk's one-jump step. Once the point has settled in the
// walk's box, it hands whole blocks of jumps to the walk's kernel for the
// path taken (walk/walk_path.h), up to the place where the walk must report
// its progress (walk/block_schedule.h); a kernel that stops before a block
// holding a rejected draw leaves that block to be made one jump at a time.
// A long settled walk on a machine with several threads goes to them
// instead, all of it but the last jump (walk/split_walk.h), when the walk
// splits. The first and the last jump are always made one at a time. At the
// end the pass state holds the last point, the counter and the corner (k,
// the corner's choice plus one: the one place the engine's numbering 0..2
// meets the pass state's 1..3), and the program's generator has moved on by
// every draw the walk took.
//
// A pace the user set in the window (walk/pace.h) is looked at where the
// walk reports its progress; while it holds, every jump is made one at a
// time, on the same definition, each when it is due, and the walk goes
// back to its blocks and threads when the pace goes back to full speed:
// the end is the same whatever the pace did.
//
// A walk that saturates makes every jump but the last at once after the
// first run of blocks or round of the split from whose end it can change
// no pixel (walk/saturated.h); one that makes its first jumps on this
// thread alone has the other walk threads count its rejected draws ahead
// meanwhile, and stops them when it goes one jump at a time or ends.
//
// The jumps run on register copies of the walk's pass state and of the
// generator: the library's pixel stores are atomic, and the compiler would
// otherwise reload and store every program-wide variable around each one.
// What a walk provides is the concept BlockWalk (walk/contract.h).
#pragma once

#include <cstdint>

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "runtime/random.h"
#include "walk/block_schedule.h"
#include "walk/contract.h"
#include "walk/pace.h"
#include "walk/saturated.h"
#include "walk/split_walk.h"
#include "walk/walk_threads.h"

// The walk as the loop and its split run it: every progress report lets the
// pace look at the window's keys too.
template <BlockWalk Plain>
struct PaceLooking : Plain {
  static void Report(int32_t done) {
    Plain::Report(done);
    WalkPace().Look(done);
  }
};

template <BlockWalk Plain>
void RunWalkLoop() {
  using Walk = PaceLooking<Plain>;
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
  WalkPace().Begin();
  SaturationWatch<Walk> saturation;
  if constexpr (Walk::kSplits) {
    if (Walk::kFindsFirst) saturation.CountAhead(random, limit, threads);
  }
  for (;;) {
    // Paced: the next jump one at a time once it is due, or back to full
    // speed.
    if (WalkPace().paced()) [[unlikely]] {
      saturation.StopCountingAhead();
      Pace& pace = WalkPace();
      if (!pace.AwaitJump(jump - 1)) continue;
      corner = int32_t(runtime::RandomBelow(random, 3));
      Walk::Jump(at_x, at_y, corner);
      pace.Jumped(jump, at_x, at_y, Walk::kCorners.corner[corner]);
      if (jump == limit) break;
      ++jump;
      continue;
    }
    // Settled, with many jumps to go, and more than one thread: all of them
    // but the last on every thread (walk/split_walk.h), for a walk that
    // splits.
    if constexpr (Walk::kSplits) {
      if (threads > 1 && jump >= blocks_from && jump >= SplitsFromJump<Walk>() &&
          limit - jump >= split_sizes.from && Walk::Settled(at_x, at_y) && Walk::BlocksReady()) {
        SplitState at = {random, at_x, at_y, corner};
        jump += int32_t(SplitWalk<Walk>::Run(kernel, at, jump, limit - jump, threads, saturation));
        random = at.random;
        at_x = at.x;
        at_y = at.y;
        corner = at.corner;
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
      jump += made * kBlock;
      if (saturation.Skipped(run, jump, limit - jump, threads)) jump = limit;
      random = run.random;
      at_x = run.x;
      at_y = run.y;
      corner = run.corner;
      MoveTo(Low16(at_x), Low16(at_y));
      if (made < run.blocks) blocks_from = jump + kBlock;
      if (ReportAfterBlocks(done, jump - 1)) Walk::Report(jump - 1);
      continue;
    }
    // One at a time up to the next place that needs a look: the walk's end,
    // a progress report, or a jump at which a block may start.
    for (const int32_t last = LastPlainJump(jump, limit, blocks_from);; ++jump) {
      corner = int32_t(runtime::RandomBelow(random, 3));
      Walk::Jump(at_x, at_y, corner);
      if (jump == last) break;
    }
    if (jump == limit) break;
    if (ReportAfterJump(jump)) Walk::Report(jump);
    ++jump;
  }
  WalkPace().End();
  runtime::random_state = random;
  xp = at_x;
  yp = at_y;
  i = jump;
  k = corner + 1;
}
