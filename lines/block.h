// block.h: the line walk's settled jumps, a block of 32 at a time.
//
// Offers kernels that continue the line walk from a point in its settled
// box (walk/corners.h), making whole blocks of kBlockJumps jumps with the
// draws and points the one-at-a-time loop makes, and drawing, through the
// record of segments (lines/segments.h), only the segments it does not hold
// yet; or, for a stretch of a split walk, only listing them in a record of
// new segments, leaving the surface and its record alone. A kernel stops
// before a block holding a rejected draw, leaving everything as it was
// before that block. Expects a record that is true of the surface, and open
// graphics when it draws; never sets the colour, never reports progress.
#pragma once

#include <cstdint>

#include "lines/segments.h"
#include "walk/kernel.h"
#include "walk/walk_path.h"

// Makes up to run.blocks blocks and returns how many it made, run updated to
// after them; fewer only when the next block holds a rejected draw.
// Segments `record` does not hold are drawn and recorded there, or, given
// `fresh`, listed in it (TakeSegment).
using LineKernel = int32_t (*)(BlockRun& run, SegmentRecord& record, NewSegments* fresh);

int32_t LineBlocksPortable(BlockRun& run, SegmentRecord& record, NewSegments* fresh);
int32_t LineBlocksAvx2(BlockRun& run, SegmentRecord& record, NewSegments* fresh);
int32_t LineBlocksAvx512(BlockRun& run, SegmentRecord& record, NewSegments* fresh);
int32_t LineBlocksSimd128(BlockRun& run, SegmentRecord& record, NewSegments* fresh);

// The kernels this build holds (block_x86_64.cpp, block_other.cpp or, in the
// web build's SIMD module, block_wasm_simd128.cpp).
extern const PathKernels<LineKernel> kLineKernels;
