// split_walk.h: a long settled walk made on several threads, bit for bit the
// walk one thread makes.
//
// Why a walk can be split. Inside the settled box every jump is the floor of
// a midpoint, so two walks that make the same choices from different
// settled points halve their distance with every jump and, once a pixel
// apart, meet with probability one half at each jump; from then on they are
// one walk (they meet after about 10 jumps, rarely after 30). The generator
// can be moved to any draw at once (runtime::AdvanceRandom), so a thread can
// begin stretch s of a round kWarmUp jumps early, from the round's settled
// start point, with the generator state the walk has there when no draw in
// between is rejected, and be on the true path long before its stretch
// begins. That is checked exactly: the point, corner and generator state
// the stretch before it ends on must equal the ones the thread had at that
// jump (its edge). When they do not (the two paths had not met yet, or a
// rejected draw took an extra step), the stretch is made again from the
// true state. Every jump of a walk draws in one colour (black dots, yellow
// segments), so the order in which stretches reach the surface changes
// nothing: each stretch keeps its own record (Walk::Record) until it is
// confirmed, and is merged into the surface then.
//
// How the work is handed out. The walk goes in rounds of about
// round_per_thread jumps per thread (a few milliseconds, and halved while a
// round takes longer than half a frame of the window, so that the picture
// still grows live); each round is cut into stretches that get shorter
// towards its end (each a 1 / (2 threads) share of what is left, down to
// least_stretch), taken from a shared counter (walk/walk_threads.h), so
// that a slower core takes fewer of them and none holds the round back by
// more than a short stretch. Each thread stores into a record of its own
// (Walk::Record). After a round the calling thread confirms the stretches
// in order and merges the records into the surface: at once (the lines,
// whose kernels read the surface's record of segments), or during the next
// round, before it takes stretches of its own (the dots). When stretch f's
// start was wrong, the round ends before it: the records are emptied,
// stretches 0..f-1 are made again on every thread from their confirmed
// starts, and the next round starts at stretch f from the true state. The
// walk goes on splitting.
//
// What a walk provides is the concept SplittableWalk (walk/contract.h).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/random.h"
#include "walk/contract.h"
#include "walk/kernel.h"
#include "walk/pace.h"
#include "walk/walk_threads.h"

// How the split walk is cut. The defaults come from measurement (see
// docs/performance.md); tests make them small to split short walks often.
struct SplitSizes {
  int32_t from = 1 << 21;              // walks with fewer jumps left stay on one thread
  int32_t round_per_thread = 1 << 23;  // jumps of a round, per thread
  int32_t least_stretch = 1 << 16;     // jumps of the shortest stretch
  int32_t warm_up = 128;               // jumps a stretch starts before its first
  // Jumps a walk that finds what it draws (SplittableWalk's kFindsFirst)
  // makes on one thread before it splits.
  int32_t found_after = 1 << 20;
};

inline SplitSizes split_sizes;

// The first jump from which `Walk` may split. A walk whose stretches list
// what is new to the surface (the lines' segments) splits once its first
// found_after jumps have drawn most of what it will ever draw: before, every
// stretch would find the same new segments and the merge would draw them
// one thread's way all the same. (The loop looks at this where it reports
// its progress, so a multiple of kReportEvery is exact.)
template <class Walk>
int32_t SplitsFromJump() {
  return Walk::kFindsFirst ? split_sizes.found_after : 0;
}

// What the split walks did since the program started, for tests and
// benchmarks.
struct SplitCounts {
  int64_t rounds = 0;
  int64_t stretches = 0;       // made and confirmed
  int64_t redone = 0;          // rounds cut before a wrong start and made again
  int64_t forgotten = 0;       // stretches thrown away at the cut
  double merge_seconds = 0;    // merging records into the surface
  double confirm_seconds = 0;  // comparing the stretches' edges
};

inline SplitCounts split_counts;

// A test's wrong start: the first stretch that starts at this jump or after
// it, and not first in its round, starts one draw off, as a rejected draw
// would put it. -1: none.
inline int64_t split_wrong_start_at = -1;

// The state a walk is in between two jumps.
struct SplitState {
  runtime::Pcg32 random;  // before the next draw
  int32_t x, y;           // the point, settled
  int32_t corner;         // the last jump's corner, 0..2
  bool operator==(const SplitState& o) const {
    return random.state == o.random.state && random.increment == o.random.increment && x == o.x &&
           y == o.y && corner == o.corner;
  }
};

struct SplitStretch {
  int64_t first;     // its first jump, counted from the round's start at 0
  int64_t length;    // jumps
  bool wrong_start;  // planted by a test
  SplitState edge;   // where its thread stood before its first jump
  SplitState end;    // after its last jump
};

// Cuts a round of `jumps` jumps for `threads` threads into stretches of a
// 1 / (2 threads) share of what is left, whole blocks of `block` jumps, at
// least `least` jumps, the last one taking what is left.
inline void CutRound(int64_t jumps, int threads, int64_t least, int64_t block,
                     std::vector<SplitStretch>& out) {
  out.clear();
  for (int64_t first = 0; first < jumps;) {
    const int64_t left = jumps - first;
    int64_t length = left / (2 * threads) / block * block;
    if (length < least) length = least;
    if (left - length < least) length = left;
    out.push_back({first, length, false, {}, {}});
    first += length;
  }
}

template <SplittableWalk Walk>
class SplitWalk {
 public:
  using Kernel = typename Walk::Kernel;
  using Record = typename Walk::Record;

  // Makes `jumps` jumps from `at`, the first of them jump number `jump`
  // of the walk, on `threads` threads; leaves `at` after them. Reports the
  // progress after every round, and stops after the round when the user
  // slowed the walk down meanwhile (walk/pace.h). After a round, `watch`
  // may make the rest at once, on the surface as the round left it
  // (walk/saturated.h). Returns the jumps made.
  template <class Watch>
  static int64_t Run(Kernel kernel, SplitState& at, int64_t jump, int64_t jumps, int threads,
                     Watch& watch) {
    FinishWalkThreads();
    Walk::SplitStarted();
    SplitWalk split(kernel, threads);
    int64_t made = 0;
    while (made < jumps && !WalkPace().paced()) {
      int64_t round = jumps - made < split.round_jumps_ ? jumps - made : split.round_jumps_;
      // A walk that may saturate looks after rounds no longer than the walk
      // so far and than a look's stride, so that it finds it is saturated
      // soon after it is.
      // A walk whose picture may be complete early looks after rounds no
      // longer than the walk so far, so that it finds it is saturated at
      // most twice as late as it could.
      if (watch.LooksSoon(jump + made, jumps - made))
        round = std::min(round, std::max(split.least_round_, jump + made));
      const auto start = std::chrono::steady_clock::now();
      made += split.MakeRound(at, jump + made, round);
      // Slower processors (the web build's plain blocks) take shorter
      // rounds, so that the picture still grows at the window's frame rate.
      if (std::chrono::steady_clock::now() - start > kRoundTime &&
          split.round_jumps_ / 2 >= split.least_round_)
        split.round_jumps_ /= 2;
      Walk::Report(int32_t(jump - 1 + made));
      if (made < jumps && watch.Looks(jump + made, jumps - made)) {
        split.MergePending();
        if (watch.Skipped(at, jump + made, jumps - made, threads)) made = jumps;
      }
    }
    split.MergePending();
    return made;
  }

  // Makes ready what a split walk on `threads` threads with `kernel` uses
  // (the pool's threads, each thread's records: their pages and their
  // allocations), on the pool's threads in the background, and returns at
  // once; the next walk that splits waits for it. A walk's first split in a
  // process then costs what a later one does. For the caller's thread
  // between walks, while it waits for something else; nothing when the walk
  // would not split, or after it was made ready for as many threads.
  static void Prepare(Kernel kernel, int threads) {
    if (kernel == nullptr || threads <= 1 || threads <= prepared_) return;
    FinishWalkThreads();
    for (int set = 0; set < kSets; ++set)
      if (sets_[set].size() < size_t(threads)) sets_[set].resize(size_t(threads));
    if (StartWalkThreads(threads, MakeReady, nullptr)) prepared_ = threads;
  }

 private:
  // The sets of records a walk uses: two when the merge waits for the next
  // round.
  static constexpr int kSets = Walk::kMergeDuringNextRound ? 2 : 1;

  // Worker w makes its own records ready, worker 1 the calling thread's too.
  static void MakeReady(void*, int worker) {
    for (int set = 0; set < kSets; ++set) {
      Walk::MakeReady(sets_[set][size_t(worker)]);
      if (worker == 1) Walk::MakeReady(sets_[set][0]);
    }
  }

  // The longest a round should take: half a frame of the window.
  static constexpr std::chrono::milliseconds kRoundTime{8};

  SplitWalk(Kernel kernel, int threads)
      : kernel_(kernel),
        threads_(threads),
        round_jumps_(int64_t(split_sizes.round_per_thread) * threads),
        least_round_(int64_t(split_sizes.least_stretch) * 4 * threads) {}

  // Makes `n` jumps from `at`, storing into `record`: blocks with the kernel
  // where their draws allow, one jump at a time where they do not.
  static void MakeJumps(Kernel kernel, SplitState& at, int64_t n, Record* record) {
    constexpr int64_t kBlock = Walk::kBlock;
    while (n >= kBlock) {
      const int64_t blocks = n / kBlock < INT32_MAX ? n / kBlock : INT32_MAX;
      BlockRun run = {at.random, at.x, at.y, at.corner, int32_t(blocks)};
      const int32_t made = Walk::StretchBlocks(kernel, run, record);
      at = {run.random, run.x, run.y, run.corner};
      n -= made * kBlock;
      if (made < run.blocks) {
        for (int32_t j = 0; j < kBlock; ++j) Jump(at, record);
        n -= kBlock;
      }
    }
    for (; n > 0; --n) Jump(at, record);
  }

  static void Jump(SplitState& at, Record* record) {
    at.corner = int32_t(runtime::RandomBelow(at.random, 3));
    Walk::StretchJump(at.x, at.y, at.corner, record);
  }

  // Stretch s of the round into `record`: from the round's start, with a
  // warm-up, or again from its confirmed start.
  void MakeStretch(int32_t s, Record* record) {
    SplitStretch& stretch = stretches_[s];
    SplitState at = base_;
    if (again_) {
      at = stretch.edge;
    } else if (s > 0) {
      const int64_t warm_up = stretch.first < warm_up_ ? stretch.first : warm_up_;
      runtime::AdvanceRandom(at.random, uint64_t(stretch.first - warm_up + stretch.wrong_start));
      for (int64_t j = 0; j < warm_up; ++j) Jump(at, nullptr);
    }
    stretch.edge = at;
    MakeJumps(kernel_, at, stretch.length, record);
    stretch.end = at;
  }

  static void Task(void* context, int worker) {
    SplitWalk& split = *static_cast<SplitWalk*>(context);
    if (worker == 0) split.MergePending();
    for (;;) {
      const int32_t s = NextWalkTask();
      if (s >= int32_t(split.stretches_.size())) break;
      split.MakeStretch(s, &split.records_[worker]);
    }
  }

  // Merges the records the last round left for later.
  void MergePending() {
    if (pending_.empty()) return;
    const auto start = std::chrono::steady_clock::now();
    for (Record* record : pending_) Walk::Merge(*record);
    pending_.clear();
    split_counts.merge_seconds += Seconds(start);
  }

  static double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  }

  // One round of `jumps` jumps from `at`, the first being the walk's jump
  // `jump`; returns the jumps made (all, or fewer when the round was cut),
  // `at` moved on by them.
  int64_t MakeRound(SplitState& at, int64_t jump, int64_t jumps) {
    CutRound(jumps, threads_, split_sizes.least_stretch, Walk::kBlock, stretches_);
    for (size_t s = 1; s < stretches_.size() && split_wrong_start_at >= 0; ++s) {
      if (jump + stretches_[s].first >= split_wrong_start_at) {
        stretches_[s].wrong_start = true;
        split_wrong_start_at = -1;
      }
    }
    // The records of the last round may still wait for their merge: this
    // round takes the other set.
    std::vector<Record>& records = sets_[set_];
    if (Walk::kMergeDuringNextRound) set_ ^= 1;
    if (records.size() < size_t(threads_)) records.resize(size_t(threads_));
    records_ = records.data();
    base_ = at;
    again_ = false;
    Walk::RoundStarting();
    RunWalkThreads(threads_, Task, this);
    MergePending();
    ++split_counts.rounds;

    // The first stretch starts from the true state; each later one must
    // start where the one before it ended.
    const auto confirming = std::chrono::steady_clock::now();
    size_t good = 1;
    while (good < stretches_.size() && stretches_[good].edge == stretches_[good - 1].end) ++good;
    split_counts.confirm_seconds += Seconds(confirming);
    if (good < stretches_.size()) {
      for (int w = 0; w < threads_; ++w) Walk::Forget(records_[w]);
      ++split_counts.redone;
      split_counts.forgotten += int64_t(stretches_.size() - good);
      stretches_.resize(good);
      again_ = true;
      RunWalkThreads(threads_, Task, this);
    }
    split_counts.stretches += int64_t(good);
    const SplitStretch& last = stretches_.back();
    at = last.end;
    for (int w = 0; w < threads_; ++w) pending_.push_back(&records_[w]);
    if (!Walk::kMergeDuringNextRound) MergePending();
    return last.first + last.length;
  }

  const Kernel kernel_;
  const int threads_;
  int64_t round_jumps_;  // jumps of the next round
  const int64_t least_round_;
  const int64_t warm_up_ = split_sizes.warm_up;
  std::vector<SplitStretch> stretches_;
  SplitState base_ = {};
  bool again_ = false;  // making the confirmed stretches again
  Record* records_ = nullptr;
  std::vector<Record*> pending_;  // confirmed, to be merged
  // Two sets of records, one a round, each one a thread, kept for later
  // walks.
  static inline std::vector<Record> sets_[2];
  static inline int set_ = 0;
  static inline int prepared_ = 0;  // threads the records were made ready for
};
