// block.h: the point walk's settled jumps, a block of 32 at a time.
//
// Offers kernels that continue the point walk from a point in its settled
// box (walk/corners.h), making whole blocks of kBlockJumps jumps: the same
// draws, points and pixels the one-at-a-time loop makes, in the same order.
// A kernel stops before a block holding a rejected draw, leaving everything
// as it was before that block, so that the caller makes that block one jump
// at a time. Stores its pixels on the surface through PutPixelsUnchecked,
// every one of them inside the box (which needs open graphics), or, given a
// record of dots, only there (StoreDots); never sets the graphics current
// position, never reports progress.
#pragma once

#include <cstdint>

#include "graph/graph.h"
#include "points/walk.h"
#include "walk/kernel.h"
#include "walk/walk_path.h"

// The dots one thread of a split walk (walk/split_walk.h) made, kept
// apart from the surface until its stretches are known to be right: byte
// y * kWidth + x is 1 for the settled point (x, y), up to the settled box's
// last row. A byte a dot, since a byte store costs what a surface store
// does, where setting a bit costs a load as well.
constexpr uint32_t kDotBytes =
    ((uint32_t(kPointCorners.Top()) + kPointCorners.Height() - 1) * graph::kWidth +
     uint32_t(kPointCorners.Left()) + kPointCorners.Width() + 7) /
    8 * 8;
struct DotRecord {
  alignas(64) uint8_t dot[kDotBytes];  // 1: the surface offset is black
};

// The surface offset of the settled box's point (0, 0): the kernels work in
// box coordinates (walk/corners.h).
constexpr uint32_t kPointBoxOffset =
    uint32_t(kPointCorners.Top()) * graph::kWidth + uint32_t(kPointCorners.Left());

// Stores a block's dots at the surface offsets `offset`: on the surface, or
// in `record` when there is one.
inline void StoreDots(DotRecord* record, const uint32_t* offset) {
  if (record == nullptr) {
    PutPixelsUnchecked(offset, kBlockJumps, Black);
    return;
  }
#pragma GCC unroll 8
  for (int32_t l = 0; l < kBlockJumps; ++l) record->dot[offset[l]] = 1;
}

// Makes up to run.blocks blocks and returns how many it made, run updated to
// after them; fewer only when the next block holds a rejected draw. Stores
// on the surface, or in `record` when it is not nullptr.
using PointKernel = int32_t (*)(BlockRun& run, DotRecord* record);

int32_t PointBlocksPortable(BlockRun& run, DotRecord* record);
int32_t PointBlocksAvx2(BlockRun& run, DotRecord* record);
int32_t PointBlocksAvx512(BlockRun& run, DotRecord* record);
int32_t PointBlocksSimd128(BlockRun& run, DotRecord* record);

// The kernels this build holds (block_x86_64.cpp, block_other.cpp or, in the
// web build's SIMD module, block_wasm_simd128.cpp).
extern const PathKernels<PointKernel> kPointKernels;
