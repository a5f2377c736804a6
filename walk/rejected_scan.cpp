// rejected_scan.cpp: the plain C++ scan of rejected draws, and the split of
// a long scan over the walk threads.

#include "walk/rejected_scan.h"

#include <cstddef>
#include <vector>

#include "walk/walk_threads.h"

namespace {

// The draws one plain C++ step covers: eight lanes, one draw apart.
constexpr int kLanes = 8;
// The draws between two looks at whether any lane met a rejected state.
constexpr uint64_t kStretch = 1024;

uint64_t CountOneByOne(uint64_t state, uint64_t increment, uint64_t n) {
  uint64_t count = 0;
  for (; n > 0; --n) {
    count += RejectedState(state);
    state = state * runtime::kRandomMultiplier + increment;
  }
  return count;
}

// Runs of at least this many draws go to every thread.
constexpr uint64_t kSplitFrom = uint64_t(1) << 22;

struct Split {
  RejectScan scan;
  runtime::Pcg32 g;
  uint64_t n, piece;
  std::vector<uint64_t> found;  // by piece
};

void ScanPieces(void* context, int) {
  Split& split = *static_cast<Split*>(context);
  for (int32_t p = NextWalkTask(); size_t(p) < split.found.size(); p = NextWalkTask()) {
    const uint64_t first = uint64_t(p) * split.piece;
    const uint64_t n = split.n - first < split.piece ? split.n - first : split.piece;
    runtime::Pcg32 g = split.g;
    runtime::AdvanceRandom(g, first);
    split.found[size_t(p)] = split.scan(g.state, g.increment, n);
  }
}

}  // namespace

uint64_t CountRejectedPortable(uint64_t state, uint64_t increment, uint64_t n) {
  const runtime::RandomLeap lane = runtime::LeapOf(kLanes);
  const runtime::RandomLeap stretch = runtime::LeapOf(kStretch);
  const uint64_t lane_add = lane.sum * increment, stretch_add = stretch.sum * increment;
  uint64_t count = 0;
  for (; n >= kStretch; n -= kStretch) {
    uint64_t s[kLanes];
    s[0] = state;
    for (int l = 1; l < kLanes; ++l) s[l] = s[l - 1] * runtime::kRandomMultiplier + increment;
    bool met = false;
    for (uint64_t step = 0; step < kStretch / kLanes; ++step) {
      for (int l = 0; l < kLanes; ++l) {
        met |= RejectedState(s[l]);
        s[l] = s[l] * lane.mul + lane_add;
      }
    }
    if (met) count += CountOneByOne(state, increment, kStretch);
    state = state * stretch.mul + stretch_add;
  }
  return count + CountOneByOne(state, increment, n);
}

uint64_t CountRejectedDraws(runtime::Pcg32 g, uint64_t n, int threads) {
  RejectScan scan = KernelFor(CurrentWalkPath(), kRejectScans);
  if (scan == nullptr) scan = CountRejectedPortable;
  if (threads <= 1 || n < kSplitFrom) return scan(g.state, g.increment, n);
  // Four pieces a thread, so that a slower core takes fewer.
  Split split = {scan, g, n, (n + 4 * uint64_t(threads) - 1) / (4 * uint64_t(threads)), {}};
  split.found.assign(size_t((n + split.piece - 1) / split.piece), 0);
  RunWalkThreads(threads, ScanPieces, &split);
  uint64_t count = 0;
  for (const uint64_t f : split.found) count += f;
  return count;
}
