// The split walk against the one-at-a-time loop: on every block path and on
// 1, 2, 3 and 8 threads, walks around the split's threshold, rejected draws
// at and around the edges of its stretches, and a planted wrong start must
// leave the surface, the point, the counter, the corner, the current
// position and the generator exactly as one jump at a time leaves them.
// Small stretches and rounds make short walks split many times; one case
// keeps the sizes the programs use.

#include "walk/split_walk.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "lines/walk.h"
#include "points/walk.h"
#include "rejected_draw.h"
#include "runtime/random.h"
#include "walk/block_schedule.h"
#include "walk/walk_path.h"
#include "walk/walk_threads.h"
#include "walk_outcome.h"

namespace {

// Splits walks of 4096 jumps or more, in rounds of 8192 jumps a thread.
constexpr SplitSizes kSmall = {4096, 8192, 1024, 128, 0};

class SplitWalkTest : public OnPathAndThreads {
 protected:
  void SetUp() override {
    OnPathAndThreads::SetUp();
    split_sizes = kSmall;
  }
  void TearDown() override {
    split_sizes = SplitSizes();
    split_wrong_start_at = -1;
    OnPathAndThreads::TearDown();
  }

  // The one-at-a-time outcome, made once for every case that shares it.
  static const Outcome& OneAtATime(const Walk& walk, int32_t x, int32_t y, int32_t n,
                                   runtime::Pcg32 g) {
    static std::map<std::tuple<std::string, int32_t, int32_t, int32_t, uint64_t, uint64_t>, Outcome>
        made;
    const auto key = std::make_tuple(std::string(walk.name), x, y, n, g.state, g.increment);
    auto it = made.find(key);
    if (it == made.end())
      it = made.emplace(key, WalkOnce(walk, WalkPath::kOneAtATime, x, y, n, g)).first;
    return it->second;
  }

  // Walks both ways and compares; returns false on the first difference.
  // Checks too that a walk that should split did, and on one thread did not.
  // `splits`: 1 it should, 0 it should not, -1 either.
  static bool Same(const Walk& walk, int32_t x, int32_t y, int32_t n, runtime::Pcg32 g,
                   int splits) {
    const Outcome& one = OneAtATime(walk, x, y, n, g);
    const int64_t rounds = split_counts.rounds;
    const Outcome split = WalkOnce(walk, Path(), x, y, n, g);
    EXPECT_TRUE(one == split) << walk.name << " from (" << x << ", " << y << "), " << n
                              << " jumps on " << Threads()
                              << " threads: " << Difference(split, one);
    if (splits >= 0) {
      EXPECT_EQ(split_counts.rounds > rounds, splits == 1 && Threads() > 1)
          << walk.name << ", " << n << " jumps: split or not, against the threshold";
    }
    return one == split && !testing::Test::HasFailure();
  }
};

struct Start {
  int32_t x, y;
  bool settled;  // in both walks' boxes
};

// Settled starts, the edges of the boxes, and starts that take a few jumps
// to settle (the split begins once the point has).
const Start kStarts[] = {{100, 100, true},
                         {399, 345, true},
                         {10, 10, true},
                         {-100, -50, false},
                         {INT32_MAX, INT32_MIN, false}};

// The split takes every jump but the first few and the last: it begins with
// `from` jumps left, so from a settled start at a walk of from + 2 jumps.
TEST_P(SplitWalkTest, AroundTheThreshold) {
  const int32_t from = kSmall.from;
  const int32_t round = kSmall.round_per_thread * Threads();
  for (const Walk& walk : kWalks)
    for (const Start& s : kStarts)
      for (const int32_t n :
           {from - 1, from + 1, from + 2, from + 64, round + 33, 3 * round + 1000}) {
        const int splits = n >= from + 64 ? 1 : n < from + 2 ? 0 : s.settled ? 1 : -1;
        if (!Same(walk, s.x, s.y, n, runtime::kRandomStart, splits)) return;
      }
}

// The lines make their first found_after jumps on one thread and split
// from there when enough is left (the loop looks again at its progress
// reports, every kReportEvery jumps); the dots split from their first
// settled jump.
TEST_P(SplitWalkTest, LinesSplitOnceTheirFirstJumpsAreMade) {
  const int32_t after = kReportEvery, from = kSmall.from;
  split_sizes.found_after = after;
  for (const Walk& walk : kWalks) {
    const bool lines = walk.run == LineWalk;
    for (const int32_t n : {from + 64, after + from - 200, after + from + 200, 150000}) {
      const int splits = !lines || n > after + from ? 1 : 0;
      if (!Same(walk, 100, 100, n, runtime::kRandomStart, splits)) return;
    }
  }
}

// The sizes the programs use, at their threshold and a little above it,
// and for the lines above it after their first jumps on one thread.
TEST_P(SplitWalkTest, ProgramSizes) {
  split_sizes = SplitSizes();
  const int32_t from = split_sizes.from, after = split_sizes.found_after;
  for (const Walk& walk : kWalks) {
    const bool lines = walk.run == LineWalk;
    for (const int32_t n : {from + 1, from + 1001, after + from + 1001}) {
      const int splits = n == from + 1 ? 0 : !lines || n > after + from ? 1 : 0;
      if (!Same(walk, 100, 100, n, runtime::kRandomStart, splits)) return;
    }
  }
}

// Many rounds from many generator states.
TEST_P(SplitWalkTest, LongWalks) {
  for (const Walk& walk : kWalks)
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      const runtime::Pcg32 g = {seed * 0x9E3779B97F4A7C15ULL, runtime::kRandomStart.increment};
      if (!Same(walk, int32_t(seed * 40), 300, 150001 + int32_t(seed), g, 1)) return;
    }
}

// A rejected draw at, just before and just after the edges of the first
// round's stretches, and in their warm-ups: the stretches whose warm-ups
// begin after it start one draw off and are found out: the round ends
// before the first of them and the walk goes on splitting from there.
TEST_P(SplitWalkTest, RejectedDrawsAtStretchEdges) {
  constexpr int32_t n = 60000;
  // From a settled start the split begins at jump 2, whose draw is the
  // second: a round's jump j takes draw j + 1 while no draw is rejected.
  std::vector<SplitStretch> stretches;
  const int64_t round = std::min<int64_t>(n - 2, int64_t(kSmall.round_per_thread) * Threads());
  CutRound(round, Threads(), kSmall.least_stretch, 32, stretches);
  ASSERT_GT(stretches.size(), 2u);
  for (const Walk& walk : kWalks)
    for (size_t s = 1; s < stretches.size(); s += 2) {
      const int64_t edge = stretches[s].first;
      for (const int64_t jump :
           {edge - kSmall.warm_up, edge - 2, edge - 1, edge, edge + 1, edge + 32}) {
        const uint32_t draw = uint32_t(jump + 1);
        const runtime::Pcg32 g = RejectingAt(draw, draw * 7, runtime::kRandomStart.increment);
        const int64_t redone = split_counts.redone;
        if (!Same(walk, 100, 100, n, g, 1)) return;
        // A stretch whose warm-up begins after the rejected draw started a
        // draw off; one that draws it in its warm-up is on the true path.
        bool off = false;
        for (const SplitStretch& later : stretches) off |= later.first - kSmall.warm_up > jump;
        if (Threads() > 1 && off) {
          EXPECT_GT(split_counts.redone, redone) << "a stretch started a draw off was not found";
        }
      }
    }
}

// A wrong start planted in one stretch is found: its round ends before it
// and is made again, and the walk goes on splitting from there.
TEST_P(SplitWalkTest, PlantedWrongStart) {
  for (const Walk& walk : kWalks)
    for (const int64_t at : {5000, 20000, 100000}) {
      const SplitCounts before = split_counts;
      split_wrong_start_at = at;
      if (!Same(walk, 100, 100, 150000, runtime::kRandomStart, 1)) return;
      if (Threads() > 1) {
        EXPECT_EQ(split_counts.redone, before.redone + 1) << walk.name << ", planted at " << at;
        EXPECT_GT(split_counts.forgotten, before.forgotten) << walk.name << ", planted at " << at;
        EXPECT_EQ(split_wrong_start_at, -1) << "the wrong start was not planted";
      }
    }
}

// Walks whose records were made ready beforehand, as the programs make them
// before their first prompt: made ready for the walk's threads, for fewer
// than it takes (those records are made on its first round), and walks
// that begin while the making ready may still run. Each case runs in a
// process of its own, so the first of them meets the pool and the records
// fresh.
TEST_P(SplitWalkTest, RecordsMadeReadyBeforehand) {
  ASSERT_TRUE(SetWalkPath(Path()));
  for (const Walk& walk : kWalks) {
    void (*prepare)() = walk.run == PointWalk ? PreparePointWalk : PrepareLineWalk;
    for (const int ready_for : {Threads() > 2 ? 2 : Threads(), Threads()}) {
      SetWalkThreads(ready_for);
      prepare();
      SetWalkThreads(Threads());
      if (!Same(walk, 100, 100, 3 * kSmall.round_per_thread * Threads() + 77, runtime::kRandomStart,
                1))
        return;
    }
  }
}

// Work started in the background runs once on every worker but the
// calling thread's, and the next run waits for it to end.
TEST(WalkThreads, BackgroundWorkEndsBeforeTheNextRun) {
  for (const int count : {2, 3, 8}) {
    std::vector<int> runs(size_t(count), 0);
    ASSERT_TRUE(StartWalkThreads(
        count,
        [](void* context, int worker) {
          ++(*static_cast<std::vector<int>*>(context))[size_t(worker)];
        },
        &runs));
    RunWalkThreads(
        count, [](void*, int) {}, nullptr);
    EXPECT_EQ(runs[0], 0) << count << " threads";
    for (int w = 1; w < count; ++w) EXPECT_EQ(runs[size_t(w)], 1) << "worker " << w;
  }
  EXPECT_FALSE(StartWalkThreads(
      1, [](void*, int) {}, nullptr));
}

// The pool's workers run every task once, reused over many runs.
TEST(WalkThreads, EveryTaskOnce) {
  struct Tally {
    std::vector<int> runs = std::vector<int>(1000, 0);
    std::vector<int> workers = std::vector<int>(8, 0);
  };
  for (const int count : {1, 2, 3, 8, 2}) {
    for (int repeat = 0; repeat < 20; ++repeat) {
      Tally tally;
      // Each worker counts into its own slot; tasks are handed out once.
      RunWalkThreads(
          count,
          [](void* context, int worker) {
            Tally& t = *static_cast<Tally*>(context);
            for (int32_t task = NextWalkTask(); task < 1000; task = NextWalkTask()) {
              ++t.runs[size_t(task)];
              ++t.workers[size_t(worker)];
            }
          },
          &tally);
      int total = 0;
      for (int w = 0; w < 8; ++w) {
        if (w >= count) {
          EXPECT_EQ(tally.workers[size_t(w)], 0) << "worker " << w;
        }
        total += tally.workers[size_t(w)];
      }
      EXPECT_EQ(total, 1000);
      for (int task = 0; task < 1000; ++task) ASSERT_EQ(tally.runs[size_t(task)], 1) << task;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PathsAndThreads, SplitWalkTest,
                         testing::Combine(testing::Values(WalkPath::kPortable, WalkPath::kAvx2,
                                                          WalkPath::kAvx512, WalkPath::kSimd128),
                                          testing::Values(1, 2, 3, 8)),
                         PathAndThreadsName);

}  // namespace
