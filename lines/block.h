// block.h: the line walk's settled jumps, a block of 32 at a time.
//
// Offers kernels that continue the line walk from a point in its settled
// box, x 10..409 and y 10..345, making whole blocks of kLanes jumps with the
// draws and points the one-at-a-time loop makes. Inside the box the next
// point is a function of the point and the corner, so one bit per (point,
// corner) in `drawn` records that this segment is on the surface in the
// current colour; a kernel draws, through DrawBlockSegment, only segments
// whose bit is clear, in jump order, and sets their bits. A second record,
// one bit per point, says that all three segments from the point are in the
// first: a walk that has settled on its attractor mostly reads that one,
// which fits in the first-level cache. The picture is the one drawing every
// segment gives. A kernel stops before a block holding a rejected draw,
// leaving everything as it was before that block. Expects open graphics and
// records that are true of the surface; never sets the colour, never
// reports progress.
#pragma once

#include <cstdint>

#include "driver/walk_path.h"
#include "runtime/random.h"
#include "runtime/random_lanes.h"

constexpr int32_t kLineBlock = runtime::kLanes;

// The box's size; kernels work in box coordinates u = x - 10, v = y - 10, in
// which the corners are (0, 0), (400, 0) and (200, 336).
constexpr uint32_t kBoxWidth = 400;
constexpr uint32_t kBoxHeight = 336;
constexpr int32_t kBoxLeft = 10;
constexpr int32_t kBoxTop = 10;

// The record: bit (v * kBoxWidth + u) * 4 + k - 1 for the segment from (u, v)
// towards corner k.
constexpr uint32_t kDrawnWords = kBoxWidth * kBoxHeight * 4 / 32;

// The second record: bit v * kBoxWidth + u when the record holds all three
// segments from (u, v).
constexpr uint32_t kFullWords = kBoxWidth * kBoxHeight / 32;

// Whether (x, y) lies in the box no jump leaves, where every midpoint is a
// floor: there, j jumps from x land on (x + sum c_i 2^(i-1)) >> j.
inline bool LineSettled(int32_t x, int32_t y) {
  return uint32_t(x) - uint32_t(kBoxLeft) < kBoxWidth &&
         uint32_t(y) - uint32_t(kBoxTop) < kBoxHeight;
}

struct LineBlocks {
  runtime::Pcg32 random;  // the generator before the next jump
  int32_t x, y;           // the current point, settled
  int32_t corner;         // the last jump's corner, 1..3
  int32_t blocks;         // how many blocks to make at most
  uint32_t* drawn;        // the record, kDrawnWords words
  uint32_t* full;         // the points whose segments it holds, kFullWords words
};

// Whether the point v * kBoxWidth + u is full: the record holds all three
// segments from it.
inline bool PointFull(const LineBlocks& run, uint32_t point) {
  return run.full[point / 32] >> (point % 32) & 1;
}

// Whether the records hold the segment from `point` (v * kBoxWidth + u)
// towards corner `corner` (0..2, the draw's choice).
inline bool SegmentRecorded(const LineBlocks& run, uint32_t point, uint32_t corner) {
  const uint32_t bit = point * 4 + corner;
  return PointFull(run, point) || (run.drawn[bit / 32] >> (bit % 32) & 1);
}

// Notes in both records the segment from `point` towards `corner`, already
// drawn.
inline void RecordSegment(const LineBlocks& run, uint32_t point, uint32_t corner) {
  const uint32_t bit = point * 4 + corner;
  run.drawn[bit / 32] |= 1u << (bit % 32);
  if ((run.drawn[bit / 32] >> (point * 4 % 32) & 7) == 7)
    run.full[point / 32] |= 1u << (point % 32);
}

// A block's segments as the vector kernels leave them: segment l runs from
// start l towards its corner, to start l + 1 (for the last one, to where the
// block ends).
struct Segments {
  alignas(64) uint32_t u[kLineBlock];
  alignas(64) uint32_t v[kLineBlock];
  alignas(64) uint32_t point[kLineBlock];  // v * kBoxWidth + u
  uint32_t one, two;                       // the corners, as masks
};

// Draws and records, in jump order from segment `first` on, the segments of
// `block` the record does not hold; the block ends on (end_u, end_v)
// (lines/walk.cpp).
void DrawNewSegments(const LineBlocks& run, const Segments& block, uint32_t first, uint32_t end_u,
                     uint32_t end_v);

// Checks a block's segments against the record of full points with one load
// each, and hands the block to DrawNewSegments from the first that is not
// full. Vector gathers would check 8 or 16 at once, but on some processors
// they cost more than as many loads.
inline void CheckSegments(const LineBlocks& run, const Segments& block, uint32_t end_u,
                          uint32_t end_v) {
#pragma GCC unroll 32
  for (uint32_t l = 0; l < uint32_t(kLineBlock); ++l) {
    if (!PointFull(run, block.point[l])) {
      DrawNewSegments(run, block, l, end_u, end_v);
      return;
    }
  }
}

// Makes up to run.blocks blocks and returns how many it made, run updated to
// after them; fewer only when the next block holds a rejected draw.
using LineKernel = int32_t (*)(LineBlocks& run);

int32_t LineBlocksPortable(LineBlocks& run);
int32_t LineBlocksAvx2(LineBlocks& run);
int32_t LineBlocksAvx512(LineBlocks& run);

// The kernel of `path`, or nullptr for one jump at a time; `path` must be
// available (the build picks which kernels it holds).
LineKernel LineKernelFor(WalkPath path);

// Draws the segment from (from_u, from_v) to (to_u, to_v), in box
// coordinates, in the current colour (lines/walk.cpp).
void DrawBlockSegment(uint32_t from_u, uint32_t from_v, uint32_t to_u, uint32_t to_v);
