// walk.cpp: the chaos game as one connected path.

#include "lines/walk.h"

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "lines/block.h"
#include "lines/segments.h"
#include "walk/contract.h"
#include "walk/walk_loop.h"

namespace {

// The corners' coordinates by choice, as two tables to index.
constexpr int32_t corner_x[3] = {kLineCorners.corner[0].x, kLineCorners.corner[1].x,
                                 kLineCorners.corner[2].x};
constexpr int32_t corner_y[3] = {kLineCorners.corner[0].y, kLineCorners.corner[1].y,
                                 kLineCorners.corner[2].y};

// The surface's record of segments during a round of a split walk, which
// its stretches only read.
SegmentRecord* round_record = nullptr;

// The line walk for the shared loop (walk/walk_loop.h) and its split
// (walk/split_walk.h), whose stretches list the segments new to the
// surface's record. Blocks need the library to keep track of its lines, so
// that the record of segments can be kept true.
struct Lines : WalkKernels<LineKernel, kLineKernels> {
  static constexpr Triangle kCorners = kLineCorners;
  static bool Settled(int32_t x, int32_t y) { return kLineCorners.Settled(x, y); }
  static bool BlocksReady() { return SurfaceSegments() != nullptr; }
  static int32_t MakeBlocks(Kernel kernel, BlockRun& run) {
    const int32_t made = kernel(run, *SurfaceSegments(), nullptr);
    KeepSurfaceSegments();
    return made;
  }

  static constexpr bool kSplits = true;
  using Record = NewSegments;
  static constexpr bool kMergeDuringNextRound = false;
  static constexpr bool kFindsFirst = true;
  static void SplitStarted() {}
  static void RoundStarting() { round_record = SurfaceSegments(); }
  static int32_t StretchBlocks(Kernel kernel, BlockRun& run, Record* record) {
    return kernel(run, *round_record, record);
  }
  static void StretchJump(int32_t& x, int32_t& y, int32_t corner, Record* record) {
    const uint32_t u = uint32_t(x - kBoxLeft), v = uint32_t(y - kBoxTop);
    const uint32_t to_u = (u + kBoxCornerU[corner]) >> 1;
    const uint32_t to_v = (v + kBoxCornerV[corner]) >> 1;
    if (record != nullptr)
      TakeSegment(*round_record, record, v * kBoxWidth + u, uint32_t(corner), u, v, to_u, to_v);
    x = int32_t(to_u) + kBoxLeft;
    y = int32_t(to_v) + kBoxTop;
  }
  static void Merge(Record& record) {
    MergeSegments(*round_record, record);
    KeepSurfaceSegments();
  }
  static void Forget(Record& record) { ForgetSegments(record); }
  static void MakeReady(Record& record) { ReadySegments(record); }

  // Saturated once every segment from every point of the closed set is on
  // the surface: in the record, or with every pixel of it in the current
  // colour already, drawn by other segments. Overlapping segments cover the
  // picture long before the walk has drawn the last of them itself (a few
  // million jumps against a few hundred million). Both stay true while the
  // surface changes only by lines in the current colour, which is what the
  // record's generation tells.
  static constexpr bool kSaturates = true;
  static constexpr bool kCompleteEarly = true;
  static uint64_t DrawnSince() { return KeptSegmentsGeneration(); }
  static bool Drawn(uint32_t point) {
    const SegmentRecord& record = KeptSegments();
    if (PointFull(record, point)) return true;
    const uint32_t u = point % kBoxWidth, v = point / kBoxWidth;
    for (uint32_t corner = 0; corner < 3; ++corner) {
      if (SegmentRecorded(record, point, corner)) continue;
      const uint32_t to_u = (u + kBoxCornerU[corner]) >> 1, to_v = (v + kBoxCornerV[corner]) >> 1;
      if (!LineShown(Low16(int32_t(u) + kBoxLeft), Low16(int32_t(v) + kBoxTop),
                     Low16(int32_t(to_u) + kBoxLeft), Low16(int32_t(to_v) + kBoxTop)))
        return false;
    }
    return true;
  }

  static void Jump(int32_t& x, int32_t& y, int32_t corner) {
    LineTo(Low16(Midpoint(x, corner_x[corner])), Low16(Midpoint(y, corner_y[corner])));
    x = GetX();
    y = GetY();
  }
};

static_assert(SplittableWalk<Lines> && SaturatingWalk<Lines>);

}  // namespace

void LineWalk() { RunWalkLoop<Lines>(); }

void PrepareLineWalk() {
  SplitWalk<Lines>::Prepare(Lines::KernelFor(CurrentWalkPath()), WalkThreads());
}
