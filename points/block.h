// block.h: the point walk's settled jumps, a block of 32 at a time.
//
// Offers kernels that continue the point walk from a point in its settled
// box, x 0..399 and y 0..345, making whole blocks of kLanes jumps: the same
// draws, points and pixels the one-at-a-time loop makes, in the same order.
// A kernel stops before a block holding a rejected draw, leaving everything
// as it was before that block, so that the caller makes that block one jump
// at a time. Stores its pixels on the surface through PutPixelsUnchecked,
// every one of them inside the box (which needs open graphics), or, given a
// record of dots, only there (StoreDots); never sets the graphics current
// position, never reports progress.
#pragma once

#include <cstdint>

#include "driver/walk_path.h"
#include "graph/graph.h"
#include "runtime/random_lanes.h"

constexpr int32_t kPointBlock = runtime::kLanes;

// Whether (x, y) lies in the box no jump leaves, where every midpoint is a
// floor: there, j jumps from x land on (x + sum c_i 2^(i-1)) >> j.
inline bool PointSettled(int32_t x, int32_t y) { return uint32_t(x) <= 399 && uint32_t(y) <= 345; }

// The dots one thread of a split walk (driver/split_walk.h) made, kept
// apart from the surface until its stretches are known to be right: byte
// y * kWidth + x is 1 for the settled point (x, y), rows 0..345. A byte a
// dot, since a byte store costs what a surface store does, where setting a
// bit costs a load as well.
constexpr uint32_t kDotBytes = (345 * graph::kWidth + 400 + 7) / 8 * 8;
struct DotRecord {
  alignas(64) uint8_t dot[kDotBytes];  // 1: the surface offset is black
};

// Stores a block's dots at the surface offsets `offset`: on the surface, or
// in `record` when there is one.
inline void StoreDots(DotRecord* record, const uint32_t* offset) {
  if (record == nullptr) {
    PutPixelsUnchecked(offset, kPointBlock, Black);
    return;
  }
#pragma GCC unroll 8
  for (int32_t l = 0; l < kPointBlock; ++l) record->dot[offset[l]] = 1;
}

// Makes up to run.blocks blocks and returns how many it made, run updated to
// after them; fewer only when the next block holds a rejected draw. Stores
// on the surface, or in `record` when it is not nullptr.
using PointKernel = int32_t (*)(BlockRun& run, DotRecord* record);

int32_t PointBlocksPortable(BlockRun& run, DotRecord* record);
int32_t PointBlocksAvx2(BlockRun& run, DotRecord* record);
int32_t PointBlocksAvx512(BlockRun& run, DotRecord* record);

// The kernels this build holds (block_x86_64.cpp or block_other.cpp).
extern const PathKernels<PointKernel> kPointKernels;
