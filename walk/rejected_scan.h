// rejected_scan.h: how many of a run of draws the choice in 0..2 rejects,
// without making the draws one by one.
//
// Lemire's method for 3 rejects a draw only when its 32-bit output is 0
// (runtime/random.h), and the output is 0 exactly when bits 27..58 of
// state ^ (state >> 18) are: the rotation cannot make a 0 of anything else.
// So a scan needs the LCG states alone. Two scans:
//
// - Stretches, for short runs: jump-ahead puts consecutive states side by
//   side in lanes, each lane stepping many draws at once with a 64-bit
//   multiply; a stretch of lanes that meets a state passing a test of a few
//   bits is counted again one draw at a time.
// - Lanes 2^20 draws apart, for long runs. A rejected state has bits 28..40
//   all 0 (bits 46..58 are 0, having nothing above them to flip, and each of
//   bits 28..40 is flipped by one of them). Bits 0..40 of a state are an
//   LCG of their own, and 2^20 steps of it add a constant: the multiplier
//   a = 5 (mod 8), so a^(2^20) = 1 + 2^22 m, and the state 2^20 draws on is
//   s + 2^22 m s + C, where 2^22 m s (mod 2^41) needs s's bits 0..18 only,
//   which repeat every 2^20 draws (the low k bits of the LCG have period
//   2^k). So along one lane bits 9..40, as a 32-bit number, grow by one
//   constant (mod 2^32): a 32-bit add a draw, and a state can be rejected
//   only where that number is below 2^19. The few that are (one in 8192)
//   are made exactly by jump-ahead from the lane's first state and tested.
//
// The rejected draws of a walk depend on the generator alone, so they can
// also be counted before the walk reaches them: RejectedAhead counts the
// draws from a walk's start in windows, in the background, on walk threads
// that would otherwise wait.
//
// Offers each scan for each block path (plain C++; AVX2, which the AVX-512
// path takes too; WebAssembly's SIMD) and the count of a long run split over
// the walk threads. Never touches the program's generator.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/random.h"
#include "walk/walk_path.h"

// The bits of state ^ (state >> 18) that make a draw's output.
constexpr uint64_t kOutputBits = 0xFFFFFFFFull << 27;

// Whether the draw from LCG state `state` has the output 0.
constexpr bool RejectedState(uint64_t state) {
  return ((state ^ (state >> 18)) & kOutputBits) == 0;
}

// Counts the draws with output 0 among the `n` draws from LCG state `state`.
using RejectScan = uint64_t (*)(uint64_t state, uint64_t increment, uint64_t n);

uint64_t CountRejectedPortable(uint64_t state, uint64_t increment, uint64_t n);
uint64_t CountRejectedAvx2(uint64_t state, uint64_t increment, uint64_t n);

// The lanes of a long run: lane r (0..kRejectLanes-1) holds draws r,
// r + 2^20, r + 2 * 2^20, ..., `steps` of them (at most kMostLaneSteps).
constexpr int kRejectLaneShift = 20;
constexpr uint32_t kRejectLanes = uint32_t(1) << kRejectLaneShift;
constexpr uint32_t kMostLaneSteps = 64 * 64;
// Lanes go through the scans in groups of this many.
constexpr uint32_t kLaneGroup = 32;
// A lane's bits 9..40 below this may be a rejected state.
constexpr uint32_t kLaneCandidate = uint32_t(1) << 19;

struct RejectLanes {
  uint64_t state;  // draw 0's
  uint64_t increment;
  uint32_t steps;
  runtime::RandomLeap near[64];  // j lane steps, j = 0..63
  runtime::RandomLeap far[64];   // 64 j lane steps
};

RejectLanes MakeRejectLanes(uint64_t state, uint64_t increment, uint32_t steps);

// A group of lanes as the scans start it: each lane's first state, its bits
// 9..40 and what they grow by a step.
struct LaneGroup {
  uint64_t first[kLaneGroup];
  uint32_t bits[kLaneGroup];
  uint32_t growth[kLaneGroup];
};

// The first state of lane `lane`: draw `lane`'s.
inline uint64_t LaneFirstState(const RejectLanes& lanes, uint32_t lane) {
  return runtime::Leaped(runtime::LeapOf(lane), lanes.state, lanes.increment);
}

// Fills `group` with lanes from the one whose first state is `state` on;
// returns the first state of the group after it.
uint64_t StartLaneGroup(const RejectLanes& lanes, uint64_t state, LaneGroup& group);

// Counts the rejected draws of lane `lane` of `group` at steps
// `step`..`step + n - 1`, whose bits 9..40 at `step` are `bits`.
inline uint64_t CountLaneCandidates(const RejectLanes& lanes, const LaneGroup& group, int lane,
                                    uint32_t bits, uint32_t step, uint32_t n) {
  uint64_t count = 0;
  for (uint32_t j = step; j < step + n; ++j, bits += group.growth[lane]) {
    if (bits >= kLaneCandidate) continue;
    const uint64_t near = runtime::Leaped(lanes.near[j % 64], group.first[lane], lanes.increment);
    count += RejectedState(runtime::Leaped(lanes.far[j / 64], near, lanes.increment));
  }
  return count;
}

// Counts the rejected draws of lanes `first`..`first + count - 1` (`count` a
// multiple of kLaneGroup).
using LaneScan = uint64_t (*)(const RejectLanes& lanes, uint32_t first, uint32_t count);

uint64_t CountLanesPortable(const RejectLanes& lanes, uint32_t first, uint32_t count);
uint64_t CountLanesAvx2(const RejectLanes& lanes, uint32_t first, uint32_t count);
uint64_t CountLanesSimd128(const RejectLanes& lanes, uint32_t first, uint32_t count);

// The scans this build holds (rejected_scan_x86_64.cpp, _wasm_simd128.cpp or
// _other.cpp).
extern const PathKernels<RejectScan> kRejectScans;
extern const PathKernels<LaneScan> kLaneScans;

// Counts the rejected draws among the `n` draws the generator `g` makes next,
// with the scans of the current walk path, on `threads` threads (worker 0
// the caller's) when the run is long.
uint64_t CountRejectedDraws(runtime::Pcg32 g, uint64_t n, int threads);

// The rejected draws of the draws from a state on, counted ahead: in windows
// of `window` draws, each in kAheadPieces pieces (lanes, for a window that is
// a multiple of 2^20 draws long and 16 of them at least; stretches of draws
// otherwise), which workers 1..threads-1 of the walk threads take in turn in
// the background while the drawing thread does other work. The walk threads'
// next run cuts the count short after the pieces then being counted, and
// what was counted by then is known from then on. Expects calls from the
// drawing thread alone.
class RejectedAhead {
 public:
  static constexpr uint32_t kAheadPieces = 16;

  // Starts counting the first `draws` draws from `from`, when the walk
  // threads are idle (WalkThreadsIdle); returns whether it started. Once.
  bool Start(runtime::Pcg32 from, uint64_t draws, uint64_t window, int threads);
  bool started() const { return windows_ > 0; }

  // What CountRejectedDraws(g, n, threads) gives, taking each window that
  // was counted ahead from there (the whole of it, or a part of one that has
  // no rejected draw), and counting the rest now. Ends the count ahead
  // first.
  uint64_t Count(runtime::Pcg32 g, uint64_t n, int threads);

  // The draws that Count took from what was counted ahead, so far.
  uint64_t taken() const { return taken_; }

 private:
  static void Task(void* context, int worker);
  uint64_t CountPiece(uint32_t piece) const;
  // Whether every piece of `window` was counted; `found` their rejected
  // draws then.
  bool Counted(uint64_t window, uint64_t& found) const;

  runtime::Pcg32 from_ = {};
  uint64_t window_ = 0;
  uint64_t windows_ = 0;
  RejectScan scan_ = nullptr;
  LaneScan lane_scan_ = nullptr;
  // By piece, written by the workers and read once they have returned.
  std::vector<uint64_t> found_;
  std::vector<uint8_t> counted_;
  uint64_t taken_ = 0;
};
