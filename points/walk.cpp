// walk.cpp: the chaos game with dots.

#include "points/walk.h"

#include <cstring>

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "points/block.h"
#include "walk/contract.h"
#include "walk/walk_loop.h"

namespace {

// The corners' coordinates by choice, as two tables to index.
constexpr int32_t corner_x[3] = {kPointCorners.corner[0].x, kPointCorners.corner[1].x,
                                 kPointCorners.corner[2].x};
constexpr int32_t corner_y[3] = {kPointCorners.corner[0].y, kPointCorners.corner[1].y,
                                 kPointCorners.corner[2].y};

// The dots a split walk has put on the surface so far: a stretch's dots
// that are here already need no store.
DotRecord on_surface;

// The point walk for the shared loop (walk/walk_loop.h) and its split
// (walk/split_walk.h), whose stretches keep their dots in a DotRecord.
struct Points : WalkKernels<PointKernel, kPointKernels> {
  static constexpr Triangle kCorners = kPointCorners;
  static bool Settled(int32_t x, int32_t y) { return kPointCorners.Settled(x, y); }
  static int32_t MakeBlocks(Kernel kernel, BlockRun& run) { return kernel(run, nullptr); }

  static constexpr bool kSplits = true;
  using Record = DotRecord;
  static constexpr bool kMergeDuringNextRound = true;
  static constexpr bool kFindsFirst = false;
  static void SplitStarted() { std::memset(&on_surface, 0, sizeof on_surface); }
  static void RoundStarting() {}
  static int32_t StretchBlocks(Kernel kernel, BlockRun& run, Record* record) {
    return kernel(run, record);
  }
  static void StretchJump(int32_t& x, int32_t& y, int32_t corner, Record* record) {
    x = int32_t((uint32_t(x) + uint32_t(corner_x[corner])) >> 1);
    y = int32_t((uint32_t(y) + uint32_t(corner_y[corner])) >> 1);
    if (record != nullptr) record->dot[uint32_t(y) * graph::kWidth + uint32_t(x)] = 1;
  }
  // Stores the dots not on the surface yet, eight bytes of the record at a
  // time, the settled box's columns of each of its rows.
  static_assert(kPointBoxOffset % 8 == 0 && graph::kWidth % 8 == 0, "rows start on 8 bytes");
  static void Merge(Record& record) {
    for (uint32_t row = kPointBoxOffset; row < kDotBytes; row += graph::kWidth) {
      for (uint32_t at = row; at < row + kPointCorners.Width() && at < kDotBytes; at += 8) {
        uint64_t dots, known;
        std::memcpy(&dots, record.dot + at, 8);
        if (dots == 0) continue;
        std::memset(record.dot + at, 0, 8);
        std::memcpy(&known, on_surface.dot + at, 8);
        uint64_t fresh = dots & ~known;
        if (fresh == 0) continue;
        known |= fresh;
        std::memcpy(on_surface.dot + at, &known, 8);
        uint32_t offset[8];
        int32_t n = 0;
        for (; fresh != 0; fresh &= fresh - 1)
          offset[n++] = at + uint32_t(__builtin_ctzll(fresh)) / 8;
        PutPixelsUnchecked(offset, n, Black);
      }
    }
  }
  static void Forget(Record& record) { std::memset(&record, 0, sizeof record); }
  static void MakeReady(Record& record) { Forget(record); }

  // Saturated once every point of the closed set is black on the surface,
  // whatever made it black; during a walk only the walk stores pixels, all
  // black.
  static constexpr bool kSaturates = true;
  // The last dots of the attractor take about 10^8 jumps to be hit.
  static constexpr bool kCompleteEarly = false;
  static uint64_t DrawnSince() { return 1; }
  static bool Drawn(uint32_t point) {
    const uint32_t u = point % kPointCorners.Width(), v = point / kPointCorners.Width();
    return GetPixel(Low16(int32_t(u) + kPointCorners.Left()),
                    Low16(int32_t(v) + kPointCorners.Top())) == Black;
  }

  // Indexing the corner table: a branch on the random choice would be
  // mispredicted a third of the time.
  static void Jump(int32_t& x, int32_t& y, int32_t corner) {
    const int32_t to_x = Midpoint(x, corner_x[corner]);
    const int32_t to_y = Midpoint(y, corner_y[corner]);
    PutPixel(Low16(to_x), Low16(to_y), Black);
    MoveTo(Low16(to_x), Low16(to_y));
    x = GetX();
    y = GetY();
  }
};

static_assert(SplittableWalk<Points> && SaturatingWalk<Points>);

}  // namespace

void PointWalk() { RunWalkLoop<Points>(); }

void PreparePointWalk() {
  SplitWalk<Points>::Prepare(Points::KernelFor(CurrentWalkPath()), WalkThreads());
}
