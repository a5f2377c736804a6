// block.h: the point walk's settled jumps, a block of 32 at a time.
//
// Offers kernels that continue the point walk from a point in its settled
// box, x 0..399 and y 0..345, making whole blocks of kLanes jumps: the same
// draws, points and pixels the one-at-a-time loop makes, in the same order.
// A kernel stops before a block holding a rejected draw, leaving everything
// as it was before that block, so that the caller makes that block one jump
// at a time. Expects open graphics; stores its pixels through
// PutPixelsUnchecked, every one of them inside the box and so on the
// surface; never sets the graphics current position, never reports
// progress.
#pragma once

#include <cstdint>

#include "driver/walk_path.h"
#include "runtime/random_lanes.h"

constexpr int32_t kPointBlock = runtime::kLanes;

// Whether (x, y) lies in the box no jump leaves, where every midpoint is a
// floor: there, j jumps from x land on (x + sum c_i 2^(i-1)) >> j.
inline bool PointSettled(int32_t x, int32_t y) { return uint32_t(x) <= 399 && uint32_t(y) <= 345; }

// Makes up to run.blocks blocks and returns how many it made, run updated to
// after them; fewer only when the next block holds a rejected draw.
using PointKernel = int32_t (*)(BlockRun& run);

int32_t PointBlocksPortable(BlockRun& run);
int32_t PointBlocksAvx2(BlockRun& run);
int32_t PointBlocksAvx512(BlockRun& run);

// The kernels this build holds (block_x86_64.cpp or block_other.cpp).
extern const PathKernels<PointKernel> kPointKernels;
