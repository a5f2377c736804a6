// rejected_scan.h: how many of a run of draws the choice in 0..2 rejects,
// without making the draws one by one.
//
// Lemire's method for 3 rejects a draw only when its 32-bit output is 0
// (runtime/random.h), and the output is 0 exactly when bits 27..58 of
// state ^ (state >> 18) are: the rotation cannot make a 0 of anything else.
// So a scan needs the LCG states alone, which jump-ahead puts side by side in
// lanes, each lane stepping many draws at once; a stretch of lanes that
// meets a state of the kind is counted again one draw at a time. Offers a
// scan for each block path (plain C++, and AVX2, which the AVX-512 path takes
// too) and the count of a long run split over the walk threads. Never
// touches the program's generator.
#pragma once

#include <cstdint>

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

// The scans this build holds (rejected_scan_x86_64.cpp or _other.cpp).
extern const PathKernels<RejectScan> kRejectScans;

// Counts the rejected draws among the `n` draws the generator `g` makes next,
// with the scan of the current walk path, on `threads` threads (worker 0
// the caller's) when the run is long.
uint64_t CountRejectedDraws(runtime::Pcg32 g, uint64_t n, int threads);
