// block_portable.cpp: the line walk's blocks in plain C++.
//
// What holds the one-at-a-time loop back is its chain of generator steps,
// each waiting for the last, and its search of the library's memory of lines.
// Here the block's 32 draws come from jump-ahead (lanes::DrawChoiceList):
// draw l is taken from state mul[l] * s + add[l], all independent of each
// other. In box coordinates (walk/corners.h) every coordinate is
// non-negative, so each midpoint is the floor (p + c) >> 1, in scalar code
// cheaper than the closed form the vector kernels use. A segment whose point
// is full, or whose record bit is set, is on the surface already; only new
// ones reach the library.

#include "lines/block.h"

int32_t LineBlocksPortable(BlockRun& run, SegmentRecord& record, NewSegments* fresh) {
  const lanes::LaneTable table = lanes::MakeLaneTable(run.random.increment);
  uint64_t s = run.random.state;
  uint32_t u = uint32_t(run.x - kBoxLeft), v = uint32_t(run.y - kBoxTop);
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    uint32_t choice[kBlockJumps];
    if (!lanes::DrawChoiceList(table, s, choice)) break;
    for (int l = 0; l < kBlockJumps; ++l) {
      const uint32_t point = v * kBoxWidth + u;
      const uint32_t to_u = (u + kBoxCornerU[choice[l]]) >> 1;
      const uint32_t to_v = (v + kBoxCornerV[choice[l]]) >> 1;
      TakeSegment(record, fresh, point, choice[l], u, v, to_u, to_v);
      u = to_u;
      v = to_v;
    }
    run.corner = int32_t(choice[kBlockJumps - 1]);
    s = table.block_mul * s + table.block_add;
  }
  run.random.state = s;
  run.x = int32_t(u) + kBoxLeft;
  run.y = int32_t(v) + kBoxTop;
  return made;
}
