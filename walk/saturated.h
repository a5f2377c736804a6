// saturated.h: the rest of a walk that can no longer change the picture,
// made without making its jumps.
//
// Why that is exact. Inside the settled box (walk/corners.h) every point a
// walk can still land on is reached from its current point by the three
// jumps, so it lies in any set that holds the point and is closed under
// them. The walk's closed set is the one reached from the fixed point of
// corner 0's jump (the fewest points the walk keeps coming back to: tens of
// thousands). Once the point lies in it and every point of it shows on the
// surface all the walk could draw there (dots: its pixel black; lines: each
// of its three segments in the record of drawn segments, lines/segments.h,
// or every pixel of it in the line colour already, LineShown), every later
// jump draws what is drawn already and changes no pixel. What is left
// is where the walk ends. Its draws: the jumps plus the rejected draws among
// them, the outputs 0 (walk/rejected_scan.h), counted until as many draws as
// jumps are accepted (a walk that makes its first jumps alone has had them
// counted ahead by the other threads meanwhile, as far as they came). Its
// last point: floors of halves nest, so L jumps from u land on
// (u + sum of c_i 2^(i-1)) >> L, and every u in the box, 0..W-1, gives the
// same point once the sum's low L bits leave room for W; the last L corners
// are drawn again from the generator moved to their draws, the whole box is
// moved by them as an interval (each jump keeps the order), and L doubles
// until the interval is one point (from the walk's own point at the latest,
// once L covers every jump). Its last corner is the last accepted draw's;
// the counter is the walk's length.
//
// The walk looks at block boundaries where it is cheap (after each run of
// blocks, after each round of a split walk), once it has made many jumps and
// while it has many left: the test keeps the place of the first point of the
// set not yet known to be drawn, and moves it on from there, since what the
// walk drew stays drawn (the lines' record starts again when the surface
// changed otherwise, and so does the place). What a walk provides is
// SaturatingWalk (walk/contract.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/random.h"
#include "walk/contract.h"
#include "walk/corners.h"
#include "walk/random_lanes.h"
#include "walk/rejected_scan.h"
#include "walk/walk_threads.h"

// When the walk looks. The default from measurement (docs/performance.md);
// tests make it small.
struct SaturationSizes {
  int64_t after = int64_t(1) << 22;  // jumps made, at least, before the first look
  int64_t from = int64_t(1) << 24;   // jumps left, at least, for a look
  int64_t round = int64_t(1) << 29;  // draws counted between two progress reports, per thread
  int64_t ahead = int64_t(1) << 28;  // draws of a window counted ahead (RejectedAhead)
};

inline SaturationSizes saturation_sizes;

// Whether walks look at all: not when CHAOS_SATURATION is "off", for tests
// and benchmarks that need a long walk still running; read once.
bool SaturationOn();

// What the saturated walks did since the program started, for tests and
// benchmarks.
struct SaturationCounts {
  int64_t walks = 0;     // walks that ended saturated
  int64_t jumps = 0;     // jumps made without making them
  int64_t rejected = 0;  // rejected draws counted among them
  int64_t at = 0;        // the jump the last such walk saturated after
  int64_t ahead = 0;     // draws whose count was taken from the count ahead
};

inline SaturationCounts saturation_counts;

// A set of points of a settled box closed under the three jumps: box point
// v * Width() + u.
struct ClosedSet {
  std::vector<uint32_t> points;  // ascending
  std::vector<uint64_t> member;  // a bit a box point
  bool Has(uint32_t point) const { return member[point / 64] >> (point % 64) & 1; }
};

// The points reached from (u, v) in box coordinates by one jump or more.
template <Triangle kT>
ClosedSet ReachedFrom(uint32_t u, uint32_t v) {
  constexpr uint32_t kW = kT.Width();
  ClosedSet set;
  set.member.assign((kW * kT.Height() + 63) / 64, 0);
  std::vector<uint32_t> open = {v * kW + u};
  while (!open.empty()) {
    const uint32_t p = open.back();
    open.pop_back();
    for (int c = 0; c < 3; ++c) {
      const uint32_t to = ((p / kW + kT.V(c)) >> 1) * kW + ((p % kW + kT.U(c)) >> 1);
      if (set.Has(to)) continue;
      set.member[to / 64] |= uint64_t(1) << (to % 64);
      open.push_back(to);
    }
  }
  for (uint32_t word = 0; word < set.member.size(); ++word)
    for (uint64_t bits = set.member[word]; bits != 0; bits &= bits - 1)
      set.points.push_back(word * 64 + uint32_t(__builtin_ctzll(bits)));
  return set;
}

// The walk's closed set: reached from the fixed point of corner 0's jump,
// made once.
template <Triangle kT>
const ClosedSet& WalkClosedSet() {
  static const ClosedSet set = [] {
    uint32_t u = 0, v = 0;
    for (int j = 0; j < 64; ++j) {
      u = (u + kT.U(0)) >> 1;
      v = (v + kT.V(0)) >> 1;
    }
    return ReachedFrom<kT>(u, v);
  }();
  return set;
}

// Moves `at` (generator, point settled in kT's box, corner) past `jumps`
// jumps that change no pixel, counting their draws on `threads` threads with
// what `ahead` counted of them, and calls report(jumps made) along the way.
template <Triangle kT, class At, class Report>
void MakeSaturatedJumps(At& at, int64_t jumps, int threads, RejectedAhead& ahead, Report report) {
  const runtime::Pcg32 from = at.random;
  // Draws 0..draws-1 hold `jumps` accepted ones once a run of them added
  // holds no rejected one.
  int64_t draws = 0, rejected = 0;
  const int64_t round = saturation_sizes.round * (threads > 1 ? threads : 1);
  for (int64_t to = jumps; draws < to; to = jumps + rejected) {
    const int64_t n = std::min(to - draws, round);
    runtime::Pcg32 g = from;
    runtime::AdvanceRandom(g, uint64_t(draws));
    rejected += int64_t(ahead.Count(g, uint64_t(n), threads));
    draws += n;
    report(std::min(draws - rejected, jumps));
  }
  // The last point, from the last `tail` draws.
  for (int64_t tail = std::min<int64_t>(draws, 64);; tail = std::min(draws, 2 * tail)) {
    runtime::Pcg32 g = from;
    runtime::AdvanceRandom(g, uint64_t(draws - tail));
    const bool whole = tail == draws;
    uint32_t low_u = whole ? uint32_t(at.x - kT.Left()) : 0,
             high_u = whole ? low_u : kT.Width() - 1;
    uint32_t low_v = whole ? uint32_t(at.y - kT.Top()) : 0,
             high_v = whole ? low_v : kT.Height() - 1;
    int32_t corner = at.corner;
    for (int64_t d = 0; d < tail; ++d) {
      const uint32_t out = runtime::NextRandom32(g);
      if (out == 0) continue;
      corner = int32_t(lanes::ChoiceOf(out));
      low_u = (low_u + kT.U(corner)) >> 1;
      high_u = (high_u + kT.U(corner)) >> 1;
      low_v = (low_v + kT.V(corner)) >> 1;
      high_v = (high_v + kT.V(corner)) >> 1;
    }
    if (low_u == high_u && low_v == high_v) {
      at.random = g;
      at.x = int32_t(low_u) + kT.Left();
      at.y = int32_t(low_v) + kT.Top();
      at.corner = corner;
      break;
    }
  }
  ++saturation_counts.walks;
  saturation_counts.jumps += jumps;
  saturation_counts.rejected += rejected;
}

// One walk's look at whether it is saturated, kept from look to look; for a
// walk that does not saturate, nothing.
template <BlockWalk Walk>
class SaturationWatch {
  static_assert(!Walk::kSaturates || SaturatingWalk<Walk>, "a saturating walk lacks a member");

 public:
  // When the walk at `at` (generator, point, corner), about to make jump
  // number `jump`, can no longer change the picture, moves `at` past the
  // `jumps` jumps from there on and returns true. Only with many jumps left,
  // and only for a settled point.
  template <class At>
  bool Skipped(At& at, int64_t jump, int64_t jumps, int threads) {
    if constexpr (Walk::kSaturates) {
      if (!Looks(jump, jumps) || !Saturated(at.x, at.y)) return false;
      saturation_counts.at = jump - 1;
      const uint64_t taken = ahead_.taken();
      MakeSaturatedJumps<Walk::kCorners>(at, jumps, threads, ahead_, [jump](int64_t made) {
        Walk::Report(int32_t(jump - 1 + made));
      });
      saturation_counts.ahead += int64_t(ahead_.taken() - taken);
      return true;
    } else {
      return false;
    }
  }

  // For a walk of `jumps` jumps from `start` on `threads` threads that
  // makes its first jumps on the drawing thread alone (the lines, whose
  // split waits until most segments are drawn), and may saturate: has its
  // rejected draws counted ahead on the other threads meanwhile
  // (RejectedAhead), up to its split, which cuts the count short; the
  // saturated walk then takes what was counted. Waits first for what the
  // threads still do in the background (the split's records made ready,
  // which the split would wait for all the same).
  void CountAhead(runtime::Pcg32 start, int64_t jumps, int threads) {
    if (!Walk::kSaturates || threads <= 1 ||
        jumps < saturation_sizes.after + saturation_sizes.from || !SaturationOn())
      return;
    FinishWalkThreads();
    ahead_.Start(start, uint64_t(jumps), uint64_t(saturation_sizes.ahead), threads);
  }

  // Ends the count ahead (for a walk that goes on one jump at a time, or
  // ends): the threads are not to count in the background any longer.
  void StopCountingAhead() {
    if (ahead_.started()) FinishWalkThreads();
  }

  ~SaturationWatch() { StopCountingAhead(); }

  // Whether a walk about to make jump number `jump`, with `jumps` left, may
  // find its picture complete within about as many jumps again: one whose
  // picture is usually complete early, still young.
  static bool LooksSoon(int64_t jump, int64_t jumps) {
    if constexpr (Walk::kSaturates)
      return Walk::kCompleteEarly && jump < kEarlyUntil && jumps >= saturation_sizes.from &&
             SaturationOn();
    return false;
  }

  // Whether a walk about to make jump number `jump`, with `jumps` left,
  // looks at all: a walk on a fresh picture is never saturated before tens
  // of millions of jumps, and the first look builds the closed set.
  static bool Looks(int64_t jump, int64_t jumps) {
    return Walk::kSaturates && jump > saturation_sizes.after && jumps >= saturation_sizes.from &&
           SaturationOn();
  }

 private:
  // Past this many jumps a walk's picture is no longer early.
  static constexpr int64_t kEarlyUntil = int64_t(1) << 24;

  bool Saturated(int32_t x, int32_t y) {
    constexpr Triangle kT = Walk::kCorners;
    if (!kT.Settled(x, y)) return false;
    const ClosedSet& set = WalkClosedSet<kT>();
    if (!set.Has(uint32_t(y - kT.Top()) * kT.Width() + uint32_t(x - kT.Left()))) return false;
    const uint64_t since = Walk::DrawnSince();
    if (since == 0) return false;
    if (since != since_) {
      since_ = since;
      next_ = 0;
    }
    while (next_ < set.points.size() && Walk::Drawn(set.points[next_])) ++next_;
    return next_ == set.points.size();
  }

  uint64_t since_ = 0;  // what Drawn told of since the place was kept
  size_t next_ = 0;     // the first point of the set not known to be drawn
  RejectedAhead ahead_;
};
