// segments.cpp: the record of the surface's settled segments, and their
// drawing.

#include "lines/segments.h"

#include <algorithm>

#include "driver/pass_state.h"
#include "graph/graph.h"

namespace {

// True of the surface while the library's generation of drawn lines is
// still `kept_generation`.
SegmentRecord surface_record;
// Zero until the first KeepSurfaceSegments; as SurfaceSegments returns early on generation 0, its
// first call that finds lines tracked empties the record.
uint64_t kept_generation = 0;

}  // namespace

SegmentRecord* SurfaceSegments() {
  const uint64_t generation = DrawnLinesGeneration();
  if (generation == 0) return nullptr;
  // Emptying leaves kept_generation as it was, so unless KeepSurfaceSegments follows the drawing,
  // the next call empties the record again.
  if (generation != kept_generation) {
    std::fill(std::begin(surface_record.drawn), std::end(surface_record.drawn), 0u);
    std::fill(std::begin(surface_record.full), std::end(surface_record.full), 0u);
  }
  return &surface_record;
}

void KeepSurfaceSegments() { kept_generation = DrawnLinesGeneration(); }

uint64_t KeptSegmentsGeneration() {
  const uint64_t generation = DrawnLinesGeneration();
  return generation != 0 && generation == kept_generation ? generation : 0;
}

const SegmentRecord& KeptSegments() { return surface_record; }

void DrawBlockSegment(uint32_t from_u, uint32_t from_v, uint32_t to_u, uint32_t to_v) {
  MoveTo(Low16(int32_t(from_u) + kBoxLeft), Low16(int32_t(from_v) + kBoxTop));
  LineTo(Low16(int32_t(to_u) + kBoxLeft), Low16(int32_t(to_v) + kBoxTop));
}

void DrawNewSegments(SegmentRecord& record, NewSegments* fresh, const Segments& block,
                     uint32_t first, uint32_t end_u, uint32_t end_v) {
  for (uint32_t l = first; l < uint32_t(kBlockJumps); ++l) {
    // Bit l of the two masks gives the choice: one clear and two set is corner 2.
    const uint32_t corner = (block.one >> l & 1) + 2 * (block.two >> l & 1);
    const bool last = l + 1 == uint32_t(kBlockJumps);
    // TakeSegment looks each segment up again, since CheckSegments stopped at the first point not
    // full and later ones may be held already.
    TakeSegment(record, fresh, block.point[l], corner, block.u[l], block.v[l],
                last ? end_u : block.u[l + 1], last ? end_v : block.v[l + 1]);
  }
}

void MergeSegments(SegmentRecord& record, NewSegments& fresh) {
  for (const uint32_t bit : fresh.list) {
    const uint32_t point = bit / 4, corner = bit % 4;
    // Clearing the whole word is enough, as every listed bit in it is also in the list being
    // emptied.
    fresh.listed[bit / 32] = 0;
    // The record may have gained this segment after it was listed, for instance from another list
    // merged earlier.
    if (SegmentRecorded(record, point, corner)) continue;
    const uint32_t u = point % kBoxWidth, v = point / kBoxWidth;
    DrawBlockSegment(u, v, (u + kBoxCornerU[corner]) >> 1, (v + kBoxCornerV[corner]) >> 1);
    RecordSegment(record, point, corner);
  }
  fresh.list.clear();
}

void ForgetSegments(NewSegments& fresh) {
  for (const uint32_t bit : fresh.list) fresh.listed[bit / 32] = 0;
  fresh.list.clear();
}

void ReadySegments(NewSegments& fresh) {
  ForgetSegments(fresh);
  std::fill(std::begin(fresh.listed), std::end(fresh.listed), 0u);
  if (fresh.list.capacity() >= kReadySegments) return;
  // Writing every element touches the pages; clear() then drops the elements but keeps the
  // capacity.
  fresh.list.assign(kReadySegments, 0u);
  fresh.list.clear();
}
