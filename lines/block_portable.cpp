// block_portable.cpp: the line walk's blocks in plain C++.
//
// In box coordinates (u, v) = (x - 10, y - 10) the settled box is 0..399 x
// 0..335 and the corners are (0, 0), (400, 0), (200, 336): the point walk's
// closed form with 336 for 346. Every coordinate is non-negative, so each
// midpoint is a floor, and j jumps from u0 land on
// u_j = (u0 + 200 ((two << 1) + three)) >> j, v_j = (v0 + 336 three) >> j,
// where `two` and `three` hold bit i-1 for each jump i to that corner, cut to
// the first j jumps; each half block starts from the point its first half
// ended on, which keeps every sum below 2^32. The draws come from jump-ahead
// (runtime/random_lanes.h). A segment whose record bit is set is on the
// surface already, so only new segments reach the graphics library.

#include "lines/block.h"

namespace {

// The start points of the half block's 16 jumps from (u, v), and its end.
void HalfBlock(uint32_t u, uint32_t v, uint32_t one, uint32_t two, uint32_t* su, uint32_t* sv) {
  for (int j = 0; j <= 16; ++j) {
    const uint32_t low = (1u << j) - 1;
    su[j] = (u + 200 * (((one & low) << 1) + (two & low))) >> j;
    sv[j] = (v + 336 * (two & low)) >> j;
  }
}

}  // namespace

int32_t LineBlocksPortable(LineBlocks& run) {
  const runtime::LaneTable table = runtime::MakeLaneTable(run.random.increment);
  uint64_t s = run.random.state;
  uint32_t u = uint32_t(run.x - kBoxLeft), v = uint32_t(run.y - kBoxTop);
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    const runtime::Choices c = runtime::DrawChoices(table, s);
    if (c.rejected != 0) break;
    uint32_t su[kLineBlock + 1], sv[kLineBlock + 1];
    HalfBlock(u, v, c.one & 0xFFFF, c.two & 0xFFFF, su, sv);
    HalfBlock(su[16], sv[16], c.one >> 16, c.two >> 16, su + 16, sv + 16);
    for (int l = 0; l < kLineBlock; ++l) {
      const uint32_t corner = (c.one >> l & 1) + 2 * (c.two >> l & 1);
      const uint32_t bit = (sv[l] * kBoxWidth + su[l]) * 4 + corner;
      if ((run.drawn[bit / 32] >> (bit % 32) & 1) == 0) {
        DrawBlockSegment(su[l], sv[l], su[l + 1], sv[l + 1]);
        run.drawn[bit / 32] |= 1u << (bit % 32);
      }
    }
    u = su[kLineBlock];
    v = sv[kLineBlock];
    run.corner = 1 + int32_t(c.one >> 31) + 2 * int32_t(c.two >> 31);
    s = table.block_mul * s + table.block_add;
  }
  run.random.state = s;
  run.x = int32_t(u) + kBoxLeft;
  run.y = int32_t(v) + kBoxTop;
  return made;
}
