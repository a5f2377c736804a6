// kernel.h: what every block kernel of a walk is handed, and what it
// leaves.
//
// A kernel continues a walk from a settled point, making up to `blocks`
// whole blocks of kBlockJumps jumps with the draws the one-at-a-time loop
// makes, and returns how many it made, the run moved on to after them; it
// makes fewer only when the next block holds a rejected draw, which it
// leaves untouched for the caller to make one jump at a time. Corners are
// numbered by the draw's choice, 0..2, as everywhere in the walk engine (the
// pass state's k is that choice plus one, set by walk/walk_loop.h alone).
#pragma once

#include <cstdint>

#include "runtime/random.h"
#include "walk/random_lanes.h"

// Jumps in a block: one draw for each of the generator's lanes.
constexpr int32_t kBlockJumps = lanes::kLanes;

// A run of blocks handed to a kernel, and what it leaves.
struct BlockRun {
  runtime::Pcg32 random;  // the generator before the next jump
  int32_t x, y;           // the current point, settled
  int32_t corner;         // the last jump's corner, 0..2
  int32_t blocks;         // how many blocks to make at most
};
