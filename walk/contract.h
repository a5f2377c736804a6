// contract.h: what a walk gives the walk engine, as concepts the compiler
// checks, and the part every walk's kernels give alike (WalkKernels).
//
// A BlockWalk is what the shared loop (walk/walk_loop.h) runs; a
// SplittableWalk is a BlockWalk whose long settled stretches the split
// (walk/split_walk.h) may make on several threads; a SaturatingWalk is a
// BlockWalk that can tell when nothing it can still reach is left undrawn,
// so that the rest of it is made without its jumps (walk/saturated.h).
// Whether a walk splits or saturates is its own kSplits and kSaturates,
// never inferred: a walk that says so and lacks a member the split or the
// saturated walk needs does not compile. Each walk asserts the concepts it
// meets where it is defined. Every member is static. Corners are the draw's
// choice, 0..2 (walk/kernel.h).
#pragma once

#include <concepts>
#include <cstdint>

#include "driver/progress.h"
#include "walk/corners.h"
#include "walk/kernel.h"
#include "walk/walk_path.h"

// kBlock                  jumps in a block
// Kernel                  the type of its kernels: nullptr for none
// KernelFor(path)         the kernel of `path`
// BlocksReady()           whether blocks may be made now (the lines need
//                         their record of drawn segments to be true)
// Settled(x, y)           whether blocks may start from (x, y)
// MakeBlocks(kernel, run) runs the kernel, returns the blocks made
// Jump(x, y, corner)      one jump from (x, y) to `corner`, through the
//                         graphics library, (x, y) read back after it
// Report(done)            reports the jumps made so far (ReportJumps)
// kCorners                its corners, by the draw's choice (for the
//                         window's marker at the slow paces)
// kSplits                 whether the walk is a SplittableWalk
// kSaturates              whether the walk is a SaturatingWalk
template <class Walk>
concept BlockWalk = requires(typename Walk::Kernel kernel, BlockRun& run, WalkPath path, int32_t& x,
                             int32_t& y, int32_t corner, int32_t done) {
  { Walk::kBlock } -> std::convertible_to<int32_t>;
  { Walk::KernelFor(path) } -> std::same_as<typename Walk::Kernel>;
  { Walk::BlocksReady() } -> std::same_as<bool>;
  { Walk::Settled(x, y) } -> std::same_as<bool>;
  { Walk::MakeBlocks(kernel, run) } -> std::same_as<int32_t>;
  Walk::Jump(x, y, corner);
  Walk::Report(done);
  { Walk::kCorners } -> std::convertible_to<Triangle>;
  { Walk::kSplits } -> std::convertible_to<bool>;
  { Walk::kSaturates } -> std::convertible_to<bool>;
};

// Besides a BlockWalk's members, with kSplits true:
// Record                  a thread's record of its dots or segments
// SplitStarted()          a split walk begins (on the calling thread)
// RoundStarting()         a round begins (on the calling thread)
// StretchBlocks(kernel, run, record)  the kernel, storing into `record`
// StretchJump(x, y, corner, record)   one settled jump without the
//                         graphics library, noted in `record` unless it is
//                         nullptr (a warm-up jump)
// Merge(record)           puts the record on the surface and empties it
// Forget(record)          empties the record
// MakeReady(record)       empties the record with its memory touched, and
//                         allocated where it grows, on the calling thread:
//                         the one that fills it in stretches later
// kMergeDuringNextRound   whether Merge may wait for the next round
// kFindsFirst             whether the walk's first jumps stay on one thread
//                         (SplitsFromJump, walk/split_walk.h)
// StretchBlocks, StretchJump and MakeReady run on any thread, on a record of
// its own; the rest on the calling thread.
template <class Walk>
concept SplittableWalk = BlockWalk<Walk> && bool(Walk::kSplits) &&
                         requires(typename Walk::Kernel kernel, BlockRun& run,
                                  typename Walk::Record* record, int32_t& x, int32_t& y,
                                  int32_t corner) {
  Walk::SplitStarted();
  Walk::RoundStarting();
  { Walk::StretchBlocks(kernel, run, record) } -> std::same_as<int32_t>;
  Walk::StretchJump(x, y, corner, record);
  Walk::Merge(*record);
  Walk::Forget(*record);
  Walk::MakeReady(*record);
  { Walk::kMergeDuringNextRound } -> std::convertible_to<bool>;
  { Walk::kFindsFirst } -> std::convertible_to<bool>;
};

// Besides a BlockWalk's members, with kSaturates true:
// DrawnSince()            a number other than 0 that stays the same as long
//                         as what Drawn says can only go from false to true;
//                         0 while Drawn can say nothing
// Drawn(point)            whether everything the walk draws from the box
//                         point v * Width() + u (u, v in box coordinates) is
//                         on the surface: a dot's pixel, a point's three
//                         segments
// kCompleteEarly          whether the walk's picture is usually complete
//                         within its first few million jumps, so that a
//                         split walk should look after short rounds at first
template <class Walk>
concept SaturatingWalk = BlockWalk<Walk> && bool(Walk::kSaturates) && requires(uint32_t point) {
  { Walk::DrawnSince() } -> std::same_as<uint64_t>;
  { Walk::Drawn(point) } -> std::same_as<bool>;
  { Walk::kCompleteEarly } -> std::convertible_to<bool>;
};

// What a walk takes from its table of kernels, one block of kBlockJumps
// jumps each, and the title's progress.
template <class KernelType, const PathKernels<KernelType>& kKernels>
struct WalkKernels {
  static constexpr int32_t kBlock = kBlockJumps;
  using Kernel = KernelType;
  static Kernel KernelFor(WalkPath path) { return ::KernelFor(path, kKernels); }
  static bool BlocksReady() { return true; }
  static void Report(int32_t done) { ReportJumps(done); }
};
