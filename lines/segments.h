// segments.h: the line walk's record of the settled segments it has drawn,
// and the drawing of new ones.
//
// Inside the settled box (walk/corners.h), the next point is a function of
// the point and the corner, so one bit per (point, corner) records that the
// segment is on the surface in the current colour; the line walk's kernels
// draw only segments whose bit is clear, in jump order, and set their bits. A
// second record, one bit per point, says that all three segments from the
// point are in the first: a walk that has settled on its attractor mostly
// reads that one, which fits in the first-level cache. The picture is the one
// drawing every segment gives.
//
// SurfaceSegments is the record of what is on the surface; it stays true as
// long as the graphics library's generation of drawn lines does
// (DrawnLinesGeneration), and is emptied when that changes. Segments are
// drawn with MoveTo and LineTo in the current colour; nothing here sets a
// colour or reports progress. The stretches of a split walk list their new
// segments apart (NewSegments), and MergeSegments draws them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lines/walk.h"
#include "walk/kernel.h"

// The box's size and place; the kernels work in box coordinates
// u = x - kBoxLeft, v = y - kBoxTop.
constexpr uint32_t kBoxWidth = kLineCorners.Width();
constexpr uint32_t kBoxHeight = kLineCorners.Height();
constexpr int32_t kBoxLeft = kLineCorners.Left();
constexpr int32_t kBoxTop = kLineCorners.Top();
// The corners in box coordinates, for the draw's choice 0..2.
constexpr uint32_t kBoxCornerU[3] = {kLineCorners.U(0), kLineCorners.U(1), kLineCorners.U(2)};
constexpr uint32_t kBoxCornerV[3] = {kLineCorners.V(0), kLineCorners.V(1), kLineCorners.V(2)};

// The record: bit (v * kBoxWidth + u) * 4 + corner for the segment from
// (u, v) towards `corner`.
constexpr uint32_t kDrawnWords = kBoxWidth * kBoxHeight * 4 / 32;

// The second record: bit v * kBoxWidth + u when the record holds all three
// segments from (u, v).
constexpr uint32_t kFullWords = kBoxWidth * kBoxHeight / 32;

struct SegmentRecord {
  uint32_t drawn[kDrawnWords];  // segments, 4 bits a point
  uint32_t full[kFullWords];    // full points, 1 bit a point
};

// Whether the point v * kBoxWidth + u is full: the record holds all three
// segments from it.
inline bool PointFull(const SegmentRecord& record, uint32_t point) {
  return record.full[point / 32] >> (point % 32) & 1;
}

// Whether the record holds the segment from `point` (v * kBoxWidth + u)
// towards corner `corner` (0..2, the draw's choice).
inline bool SegmentRecorded(const SegmentRecord& record, uint32_t point, uint32_t corner) {
  const uint32_t bit = point * 4 + corner;
  return PointFull(record, point) || (record.drawn[bit / 32] >> (bit % 32) & 1);
}

// Notes the segment from `point` towards `corner`, already drawn.
inline void RecordSegment(SegmentRecord& record, uint32_t point, uint32_t corner) {
  const uint32_t bit = point * 4 + corner;
  record.drawn[bit / 32] |= 1u << (bit % 32);
  if ((record.drawn[bit / 32] >> (point * 4 % 32) & 7) == 7)
    record.full[point / 32] |= 1u << (point % 32);
}

// The record of the surface, made true first: emptied when the surface may
// have changed since it was last kept (KeepSurfaceSegments), or nullptr while
// the library keeps no track of its lines and no record can be true.
SegmentRecord* SurfaceSegments();

// Notes that the record SurfaceSegments gave is true of the surface now.
void KeepSurfaceSegments();

// The generation of drawn lines (DrawnLinesGeneration) the record was last
// kept for, while it is still true of the surface; else 0.
uint64_t KeptSegmentsGeneration();

// The record as last kept, to be read while KeptSegmentsGeneration is not 0.
const SegmentRecord& KeptSegments();

// Draws the segment from (from_u, from_v) to (to_u, to_v), in box
// coordinates, in the current colour; leaves the current position at its
// end.
void DrawBlockSegment(uint32_t from_u, uint32_t from_v, uint32_t to_u, uint32_t to_v);

// The segments one stretch of a split walk (walk/split_walk.h) met that
// the surface's record did not hold, kept apart from the surface until the
// stretch is known to be right: drawn by MergeSegments.
struct NewSegments {
  uint32_t listed[kDrawnWords];  // bit as in SegmentRecord::drawn: in `list`
  std::vector<uint32_t> list;    // point * 4 + corner, each once
};

// Takes the segment from `point` (from_u, from_v) towards `corner`, ending
// on (to_u, to_v): unless `record` holds it, draws and records it, or, given
// `fresh`, only lists it there, leaving `record` as it was.
inline void TakeSegment(SegmentRecord& record, NewSegments* fresh, uint32_t point, uint32_t corner,
                        uint32_t from_u, uint32_t from_v, uint32_t to_u, uint32_t to_v) {
  if (SegmentRecorded(record, point, corner)) return;
  if (fresh == nullptr) {
    DrawBlockSegment(from_u, from_v, to_u, to_v);
    RecordSegment(record, point, corner);
    return;
  }
  const uint32_t bit = point * 4 + corner;
  if (fresh->listed[bit / 32] >> (bit % 32) & 1) return;
  fresh->listed[bit / 32] |= 1u << (bit % 32);
  fresh->list.push_back(bit);
}

// Draws and records in `record` the segments `fresh` lists that it does not
// hold yet, and empties `fresh`.
void MergeSegments(SegmentRecord& record, NewSegments& fresh);

// Empties `fresh` without drawing anything.
void ForgetSegments(NewSegments& fresh);

// Empties `fresh`, its pages touched and room made in its list for as many
// segments as a settled walk meets (kReadySegments), on the calling thread.
constexpr size_t kReadySegments = 1 << 16;
void ReadySegments(NewSegments& fresh);

// A block's segments as the vector kernels leave them: segment l runs from
// start l towards its corner, to start l + 1 (for the last one, to where the
// block ends).
struct Segments {
  alignas(64) uint32_t u[kBlockJumps];
  alignas(64) uint32_t v[kBlockJumps];
  alignas(64) uint32_t point[kBlockJumps];  // v * kBoxWidth + u
  uint32_t one, two;                        // the corners, as masks
};

// Takes (TakeSegment), in jump order from segment `first` on, the segments
// of `block`; the block ends on (end_u, end_v).
void DrawNewSegments(SegmentRecord& record, NewSegments* fresh, const Segments& block,
                     uint32_t first, uint32_t end_u, uint32_t end_v);

// Checks a block's segments against the record of full points with one load
// each, and hands the block to DrawNewSegments from the first that is not
// full. Vector gathers would check 8 or 16 at once, but on some processors
// they cost more than as many loads.
inline void CheckSegments(SegmentRecord& record, NewSegments* fresh, const Segments& block,
                          uint32_t end_u, uint32_t end_v) {
#pragma GCC unroll 32
  for (uint32_t l = 0; l < uint32_t(kBlockJumps); ++l) {
    if (!PointFull(record, block.point[l])) {
      DrawNewSegments(record, fresh, block, l, end_u, end_v);
      return;
    }
  }
}
