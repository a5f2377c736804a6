// block_portable.cpp: the point walk's blocks in plain C++.
//
// What holds the one-at-a-time loop back is its chain of generator steps,
// each waiting for the last. Here the block's 32 draws come from jump-ahead
// (lanes::DrawChoiceList): draw l is taken from state mul[l] * s + add[l],
// all independent of each other. Inside the settled box every coordinate is
// non-negative, so each midpoint is the floor (p + c) >> 1; in scalar code
// that step is cheaper than the closed form the vector kernels use, and
// keeps the points where they are computed.

#include "graph/graph.h"
#include "points/block.h"

namespace {

constexpr uint32_t kCornerX[3] = {uint32_t(kPointCorners.corner[0].x),
                                  uint32_t(kPointCorners.corner[1].x),
                                  uint32_t(kPointCorners.corner[2].x)};
constexpr uint32_t kCornerY[3] = {uint32_t(kPointCorners.corner[0].y),
                                  uint32_t(kPointCorners.corner[1].y),
                                  uint32_t(kPointCorners.corner[2].y)};

}  // namespace

int32_t PointBlocksPortable(BlockRun& run, DotRecord* record) {
  const lanes::LaneTable table = lanes::MakeLaneTable(run.random.increment);
  uint64_t s = run.random.state;
  uint32_t x = uint32_t(run.x), y = uint32_t(run.y);
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    uint32_t choice[kBlockJumps];
    if (!lanes::DrawChoiceList(table, s, choice)) break;
    uint32_t offset[kBlockJumps];
    for (int l = 0; l < kBlockJumps; ++l) {
      x = (x + kCornerX[choice[l]]) >> 1;
      y = (y + kCornerY[choice[l]]) >> 1;
      offset[l] = y * graph::kWidth + x;
    }
    StoreDots(record, offset);
    run.corner = int32_t(choice[kBlockJumps - 1]);
    s = table.block_mul * s + table.block_add;
  }
  run.random.state = s;
  run.x = int32_t(x);
  run.y = int32_t(y);
  return made;
}
