// rejected_scan.cpp: the plain C++ scans of rejected draws, the lanes' set
// up, and the split of a long scan over the walk threads.

#include "walk/rejected_scan.h"

#include <algorithm>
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
// Runs of at least this many draws are counted in lanes: from 16 steps a
// lane the lanes' set up costs less than the stretches' multiplies.
constexpr uint64_t kLanesFrom = uint64_t(16) << kRejectLaneShift;
// The steps of a lane between two looks at whether it met a candidate.
constexpr uint32_t kLaneChunk = 16;

constexpr runtime::RandomLeap kLaneStep = runtime::LeapOf(kRejectLanes);
constexpr runtime::RandomLeap kFourDraws = runtime::LeapOf(4);
constexpr runtime::RandomLeap kGroupDraws = runtime::LeapOf(kLaneGroup);

// The sum of piece(p) over pieces 0..pieces-1, the pieces handed out to
// `threads` threads in order, so that a slower core takes fewer.
template <class Piece>
uint64_t SumOfPieces(int threads, size_t pieces, const Piece& piece) {
  struct Run {
    const Piece& piece;
    std::vector<uint64_t> found;  // by piece
  } run = {piece, std::vector<uint64_t>(pieces, 0)};
  RunWalkThreads(
      threads,
      [](void* context, int) {
        Run& r = *static_cast<Run*>(context);
        for (int32_t p = NextWalkTask(); size_t(p) < r.found.size(); p = NextWalkTask())
          r.found[size_t(p)] = r.piece(uint32_t(p));
      },
      &run);
  uint64_t sum = 0;
  for (const uint64_t f : run.found) sum += f;
  return sum;
}

// Counts the rejected draws of piece `piece` of the lanes cut into `pieces`
// pieces of whole groups.
uint64_t CountLanePiece(LaneScan scan, const RejectLanes& lanes, uint32_t piece, uint32_t pieces) {
  constexpr uint64_t kGroups = kRejectLanes / kLaneGroup;
  const uint32_t first = uint32_t(piece * kGroups / pieces) * kLaneGroup;
  return scan(lanes, first, uint32_t((piece + 1) * kGroups / pieces) * kLaneGroup - first);
}

// Counts the lanes' rejected draws, in pieces of whole groups, eight a thread.
uint64_t CountLanes(LaneScan scan, const RejectLanes& lanes, int threads) {
  if (threads <= 1) return scan(lanes, 0, kRejectLanes);
  const uint32_t pieces = 8 * uint32_t(threads);
  return SumOfPieces(threads, pieces,
                     [&](uint32_t p) { return CountLanePiece(scan, lanes, p, pieces); });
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

RejectLanes MakeRejectLanes(uint64_t state, uint64_t increment, uint32_t steps) {
  RejectLanes lanes = {state, increment, steps, {}, {}};
  runtime::RandomLeap leap = {1, 0};
  for (int j = 0; j < 64; ++j, leap = runtime::Then(leap, kLaneStep)) lanes.near[j] = leap;
  const runtime::RandomLeap far_step = leap;
  leap = {1, 0};
  for (int j = 0; j < 64; ++j, leap = runtime::Then(leap, far_step)) lanes.far[j] = leap;
  return lanes;
}

uint64_t StartLaneGroup(const RejectLanes& lanes, uint64_t state, LaneGroup& group) {
  const uint64_t c = lanes.increment;
  // Four chains of states four draws apart, so that the multiplies overlap.
  group.first[0] = state;
  for (uint32_t l = 1; l < 4; ++l)
    group.first[l] = group.first[l - 1] * runtime::kRandomMultiplier + c;
  for (uint32_t l = 4; l < kLaneGroup; ++l)
    group.first[l] = runtime::Leaped(kFourDraws, group.first[l - 4], c);
  for (uint32_t l = 0; l < kLaneGroup; ++l) {
    const uint64_t s = group.first[l];
    group.bits[l] = uint32_t(s >> 9);
    group.growth[l] = uint32_t((runtime::Leaped(kLaneStep, s, c) - s) >> 9);
  }
  return runtime::Leaped(kGroupDraws, state, c);
}

uint64_t CountLanesPortable(const RejectLanes& lanes, uint32_t first, uint32_t count) {
  uint64_t state = LaneFirstState(lanes, first);
  uint64_t found = 0;
  LaneGroup group;
  for (uint32_t g = 0; g < count; g += kLaneGroup) {
    state = StartLaneGroup(lanes, state, group);
    // Four lanes at a time, so that a scalar build (the web build's plain
    // module) keeps them in registers and their minimums overlap.
    for (uint32_t l = 0; l < kLaneGroup; l += 4) {
      uint32_t bits[4], growth[4];
      for (uint32_t q = 0; q < 4; ++q) {
        bits[q] = group.bits[l + q];
        growth[q] = group.growth[l + q];
      }
      for (uint32_t step = 0; step < lanes.steps; step += kLaneChunk) {
        const uint32_t n = std::min(kLaneChunk, lanes.steps - step);
        const uint32_t start[4] = {bits[0], bits[1], bits[2], bits[3]};
        uint32_t low[4] = {bits[0], bits[1], bits[2], bits[3]};
        for (uint32_t j = 0; j < n; ++j)
          for (uint32_t q = 0; q < 4; ++q) {
            low[q] = std::min(low[q], bits[q]);
            bits[q] += growth[q];
          }
        for (uint32_t q = 0; q < 4; ++q)
          if (low[q] < kLaneCandidate)
            found += CountLaneCandidates(lanes, group, int(l + q), start[q], step, n);
      }
    }
  }
  return found;
}

namespace {

// The scans of the current walk path, the plain ones where it has none.
RejectScan PathScan() {
  const RejectScan scan = KernelFor(CurrentWalkPath(), kRejectScans);
  return scan != nullptr ? scan : CountRejectedPortable;
}

LaneScan PathLaneScan() {
  const LaneScan scan = KernelFor(CurrentWalkPath(), kLaneScans);
  return scan != nullptr ? scan : CountLanesPortable;
}

}  // namespace

uint64_t CountRejectedDraws(runtime::Pcg32 g, uint64_t n, int threads) {
  const RejectScan scan = PathScan();
  const LaneScan lane_scan = PathLaneScan();
  uint64_t lanes_found = 0;
  while (n >= kLanesFrom) {
    const uint32_t steps = uint32_t(std::min<uint64_t>(n >> kRejectLaneShift, kMostLaneSteps));
    lanes_found += CountLanes(lane_scan, MakeRejectLanes(g.state, g.increment, steps), threads);
    const uint64_t made = uint64_t(steps) << kRejectLaneShift;
    runtime::AdvanceRandom(g, made);
    n -= made;
  }
  if (threads <= 1 || n < kSplitFrom) return lanes_found + scan(g.state, g.increment, n);
  // Four pieces a thread, so that a slower core takes fewer.
  const uint64_t piece = (n + 4 * uint64_t(threads) - 1) / (4 * uint64_t(threads));
  return lanes_found + SumOfPieces(threads, size_t((n + piece - 1) / piece), [&](uint32_t p) {
           runtime::Pcg32 from = g;
           runtime::AdvanceRandom(from, uint64_t(p) * piece);
           return scan(from.state, from.increment, std::min(piece, n - uint64_t(p) * piece));
         });
}

bool RejectedAhead::Start(runtime::Pcg32 from, uint64_t draws, uint64_t window, int threads) {
  if (started() || threads <= 1 || window < kAheadPieces || draws == 0 || !WalkThreadsIdle())
    return false;
  from_ = from;
  window_ = window / kAheadPieces * kAheadPieces;
  windows_ = (draws + window_ - 1) / window_;
  scan_ = PathScan();
  lane_scan_ = PathLaneScan();
  found_.assign(windows_ * kAheadPieces, 0);
  counted_.assign(found_.size(), 0);
  if (StartWalkThreads(threads, Task, this)) return true;
  windows_ = 0;
  return false;
}

void RejectedAhead::Task(void* context, int) {
  RejectedAhead& ahead = *static_cast<RejectedAhead*>(context);
  for (int32_t p = NextWalkTask(); size_t(p) < ahead.found_.size() && !WalkThreadsCut();
       p = NextWalkTask()) {
    ahead.found_[size_t(p)] = ahead.CountPiece(uint32_t(p));
    ahead.counted_[size_t(p)] = 1;
  }
}

uint64_t RejectedAhead::CountPiece(uint32_t piece) const {
  const uint64_t window = piece / kAheadPieces, part = piece % kAheadPieces;
  runtime::Pcg32 g = from_;
  runtime::AdvanceRandom(g, window * window_);
  if (window_ >= kLanesFrom && window_ % kRejectLanes == 0) {
    const RejectLanes lanes =
        MakeRejectLanes(g.state, g.increment, uint32_t(window_ >> kRejectLaneShift));
    return CountLanePiece(lane_scan_, lanes, uint32_t(part), kAheadPieces);
  }
  const uint64_t length = window_ / kAheadPieces;
  runtime::AdvanceRandom(g, part * length);
  return scan_(g.state, g.increment, length);
}

bool RejectedAhead::Counted(uint64_t window, uint64_t& found) const {
  found = 0;
  for (uint64_t piece = window * kAheadPieces; piece < (window + 1) * kAheadPieces; ++piece) {
    if (!counted_[piece]) return false;
    found += found_[piece];
  }
  return true;
}

uint64_t RejectedAhead::Count(runtime::Pcg32 g, uint64_t n, int threads) {
  if (!started() || g.increment != from_.increment) return CountRejectedDraws(g, n, threads);
  FinishWalkThreads();
  // Draws first..end-1 from the start; the ones not known ahead are counted
  // now, each run of them at once.
  const uint64_t first = runtime::StepsBetween(from_.state, g.state, g.increment);
  if (first >= windows_ * window_) return CountRejectedDraws(g, n, threads);
  const uint64_t end = first + n;
  uint64_t found = 0, now_from = first;
  auto count_now = [&](uint64_t to) {
    if (to <= now_from) return;
    runtime::Pcg32 at = from_;
    runtime::AdvanceRandom(at, now_from);
    found += CountRejectedDraws(at, to - now_from, threads);
  };
  for (uint64_t at = first; at < end && at < windows_ * window_;) {
    const uint64_t window = at / window_;
    const uint64_t to = std::min(end, (window + 1) * window_);
    uint64_t in_window = 0;
    if (Counted(window, in_window) &&
        (in_window == 0 || (at == window * window_ && to == (window + 1) * window_))) {
      count_now(at);
      found += in_window;
      taken_ += to - at;
      now_from = to;
    }
    at = to;
  }
  count_now(end);
  return found;
}
