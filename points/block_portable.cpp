// block_portable.cpp: the point walk's blocks in plain C++.
//
// Inside the settled box every coordinate is non-negative, so each midpoint
// (p + c) / 2 is a floor, and nested floors of halves are one floor: j jumps
// from x0 land on x_j = (x0 + sum_{i<=j} c_i 2^(i-1)) >> j. The corners' x
// are 200 d with d = 0, 2, 1 for corners 1, 2, 3, so the sum is 200 times
// (two << 1) + three, where `two` and `three` hold bit i-1 for each jump i to
// that corner; y is the same with 346 and `three` alone. Each half block
// starts from the point its first half ended on, which keeps every sum below
// 2^32. No jump waits for the one before it: the draws come from jump-ahead
// (runtime/random_lanes.h), the points from the masks.

#include "graph/graph.h"
#include "points/block.h"

namespace {

// The block's 16 points from (x, y) for the choice masks' bits 0..15.
void HalfBlock(int32_t x, int32_t y, uint32_t one, uint32_t two, uint32_t* offset) {
  for (int j = 1; j <= 16; ++j) {
    const uint32_t low = (2u << (j - 1)) - 1;
    const uint32_t px = (uint32_t(x) + 200 * (((one & low) << 1) + (two & low))) >> j;
    const uint32_t py = (uint32_t(y) + 346 * (two & low)) >> j;
    offset[j - 1] = py * graph::kWidth + px;
  }
}

}  // namespace

int32_t PointBlocksPortable(PointBlocks& run) {
  const runtime::LaneTable table = runtime::MakeLaneTable(run.random.increment);
  uint64_t s = run.random.state;
  uint32_t x = uint32_t(run.x), y = uint32_t(run.y);
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    const runtime::Choices c = runtime::DrawChoices(table, s);
    if (c.rejected != 0) break;
    uint32_t offset[kPointBlock];
    HalfBlock(int32_t(x), int32_t(y), c.one & 0xFFFF, c.two & 0xFFFF, offset);
    x = (x + 200 * (((c.one & 0xFFFF) << 1) + (c.two & 0xFFFF))) >> 16;
    y = (y + 346 * (c.two & 0xFFFF)) >> 16;
    HalfBlock(int32_t(x), int32_t(y), c.one >> 16, c.two >> 16, offset + 16);
    x = (x + 200 * (((c.one >> 16) << 1) + (c.two >> 16))) >> 16;
    y = (y + 346 * (c.two >> 16)) >> 16;
    PutPixelsAt(offset, kPointBlock, Black);
    run.corner = 1 + int32_t(c.one >> 31) + 2 * int32_t(c.two >> 31);
    s = table.block_mul * s + table.block_add;
  }
  run.random.state = s;
  run.x = int32_t(x);
  run.y = int32_t(y);
  return made;
}
