// Where the walks' shared loop makes blocks, goes one at a time and reports:
// the scheduling helpers against cases worked out by hand, and the loop
// itself around a stand-in walk that counts what it is asked to do, so that
// a skipped report, a block over the last jump or a jump too many fails.

#include "walk/block_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ostream>
#include <vector>

#include "driver/pass_state.h"
#include "runtime/random.h"
#include "walk/walk_loop.h"

namespace {

// Where the loop stands (about to make jump `jump` of `limit`, blocks
// allowed from `blocks_from` on) and what it may do there: `blocks` blocks
// of 32 at once, or one at a time up to jump `last`.
struct Place {
  int32_t jump, limit, blocks_from;
  int32_t blocks, last;
};

TEST(BlockSchedule, BlocksAndPlainJumps) {
  const Place places[] = {
      // A short walk: as many whole blocks as leave the last jump; without
      // them, up to the end.
      {2, 1000, 2, 31, 2},
      {2, 34, 2, 1, 2},
      {2, 33, 2, 0, 2},
      {1, 1000, 1000, 31, 999},
      // Blocks up to the one that passes 65536, and no further; one at a
      // time up to 65536 itself.
      {65500, INT32_MAX, 65500, 2, 65500},
      {65505, INT32_MAX, 65505, 1, 65505},
      {65504, INT32_MAX, INT32_MAX, 2, 65536},
      {1, 100000, 100000, 2048, 65536},
      {65536, 1000000, 1000000, 1, 65536},
      // From just past a report to the block that ends on the next one.
      {65537, INT32_MAX, INT32_MAX, 2048, 131072},
      // The end of the longest walk: never a block over the last jump.
      {INT32_MAX - 32, INT32_MAX, INT32_MAX - 32, 1, INT32_MAX - 32},
      {INT32_MAX - 31, INT32_MAX, INT32_MAX - 31, 0, INT32_MAX - 31},
      {INT32_MAX - 64, INT32_MAX, 1, 2, INT32_MAX - 64},
      {INT32_MAX - 5, INT32_MAX, INT32_MAX, 0, INT32_MAX - 1},
      // Up to just before blocks may start again, or to the end first.
      {10, 20, 15, 0, 14},
      {100, 120, 130, 0, 120},
  };
  for (const Place& p : places) {
    EXPECT_EQ(BlocksBeforeReport(p.jump, p.limit, 32), p.blocks)
        << "jump " << p.jump << " of " << p.limit;
    EXPECT_EQ(LastPlainJump(p.jump, p.limit, p.blocks_from), p.last)
        << "jump " << p.jump << " of " << p.limit << ", blocks from " << p.blocks_from;
  }
}

TEST(BlockSchedule, Reports) {
  EXPECT_TRUE(ReportAfterJump(65536));
  EXPECT_TRUE(ReportAfterJump(3 * 65536));
  EXPECT_FALSE(ReportAfterJump(65535));
  EXPECT_FALSE(ReportAfterJump(65537));
  EXPECT_TRUE(ReportAfterBlocks(65535, 65536 + 31));
  EXPECT_TRUE(ReportAfterBlocks(65504, 65536));
  EXPECT_FALSE(ReportAfterBlocks(65536, 65536 + 32));
  EXPECT_FALSE(ReportAfterBlocks(100, 65535));
}

// A stand-in walk for the shared loop: it numbers every jump it is asked to
// make, one at a time or in blocks, and every report. Settled once
// `settled_after` jumps are made; its kernel stops before the block that
// holds jump `stall_at`, as a real one does before a rejected draw.
struct Counted {
  static constexpr int32_t kBlock = 32;
  static constexpr bool kSplits = false;
  static constexpr Triangle kCorners = {{{0, 0}, {400, 0}, {200, 346}}};
  static constexpr bool kSaturates = false;
  using Kernel = int32_t (*)(BlockRun&);
  static inline int32_t made = 0;
  static inline int32_t settled_after = 0;
  static inline int32_t stall_at = 0;
  static inline bool blocks = true;
  static inline std::vector<int32_t> plain, block_starts, reports;

  static int32_t Blocks(BlockRun& run) {
    int32_t n = 0;
    for (; n < run.blocks; ++n) {
      const int32_t first = made + 1;
      if (stall_at >= first && stall_at < first + kBlock) break;
      block_starts.push_back(first);
      made += kBlock;
    }
    runtime::AdvanceRandom(run.random, uint64_t(n) * kBlock);
    return n;
  }
  static Kernel KernelFor(WalkPath) { return blocks ? Blocks : nullptr; }
  static bool Settled(int32_t, int32_t) { return made >= settled_after; }
  static bool BlocksReady() { return true; }
  static int32_t MakeBlocks(Kernel kernel, BlockRun& run) { return kernel(run); }
  static void Jump(int32_t&, int32_t&, int32_t) { plain.push_back(++made); }
  static void Report(int32_t done) {
    EXPECT_EQ(done, made) << "a report of jumps not made";
    reports.push_back(done);
  }
};

// The split is the walk's own word, never guessed from its members: a walk
// that says it splits without what a split needs is no SplittableWalk, and
// the loop does not compile for it.
struct SaysItSplits : Counted {
  static constexpr bool kSplits = true;
};
// Saturating likewise: a walk that says it saturates without telling what
// it has drawn is no SaturatingWalk.
struct SaysItSaturates : Counted {
  static constexpr bool kSaturates = true;
};
static_assert(BlockWalk<Counted> && !SplittableWalk<Counted> && !SaturatingWalk<Counted>);
static_assert(BlockWalk<SaysItSplits> && !SplittableWalk<SaysItSplits>);
static_assert(BlockWalk<SaysItSaturates> && !SaturatingWalk<SaysItSaturates>);

struct LoopCase {
  int32_t limit, settled_after, stall_at;
  bool blocks;
  friend void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.limit << " jumps, settled after " << c.settled_after << ", stall at " << c.stall_at
        << (c.blocks ? "" : ", no kernel");
  }
};

class WalkLoop : public testing::TestWithParam<LoopCase> {};

// Every jump made once and in order, the first and the last one at a time,
// the stalled block one at a time, the generator one draw on per jump, and
// exactly one report for every multiple of kReportEvery the walk passes
// before its end, within a block of it.
TEST_P(WalkLoop, EveryJumpOnceEveryReportOnce) {
  const LoopCase& c = GetParam();
  Counted::made = 0;
  Counted::settled_after = c.settled_after;
  Counted::stall_at = c.stall_at;
  Counted::blocks = c.blocks;
  Counted::plain.clear();
  Counted::block_starts.clear();
  Counted::reports.clear();
  runtime::random_state = runtime::kRandomStart;
  xp = 100;
  yp = 100;
  nmax = c.limit;
  RunWalkLoop<Counted>();

  EXPECT_EQ(i, c.limit);
  EXPECT_EQ(Counted::made, c.limit);
  runtime::Pcg32 g = runtime::kRandomStart;
  runtime::AdvanceRandom(g, uint64_t(c.limit));
  EXPECT_EQ(runtime::random_state.state, g.state);
  std::vector<int> times(size_t(c.limit) + 1, 0);
  for (const int32_t j : Counted::plain) ++times[size_t(j)];
  for (const int32_t first : Counted::block_starts)
    for (int32_t j = first; j < first + Counted::kBlock; ++j) ++times[size_t(j)];
  for (int32_t j = 1; j <= c.limit; ++j) ASSERT_EQ(times[size_t(j)], 1) << "jump " << j;
  ASSERT_FALSE(Counted::plain.empty());
  EXPECT_EQ(Counted::plain.front(), 1) << "the first jump one at a time";
  EXPECT_EQ(Counted::plain.back(), c.limit) << "the last jump one at a time";
  if (c.stall_at > 0 && c.stall_at <= c.limit) {
    EXPECT_NE(std::find(Counted::plain.begin(), Counted::plain.end(), c.stall_at),
              Counted::plain.end())
        << "the stalled block one at a time";
  }
  if (c.blocks && c.limit > 1000 && c.settled_after < 100) {
    EXPECT_GT(Counted::block_starts.size() * Counted::kBlock, size_t(c.limit) / 2)
        << "mostly blocks";
  }

  std::vector<int32_t> expected;
  for (int64_t m = kReportEvery; m < c.limit; m += kReportEvery) expected.push_back(int32_t(m));
  ASSERT_EQ(Counted::reports.size(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r) {
    EXPECT_GE(Counted::reports[r], expected[r]);
    EXPECT_LT(Counted::reports[r], expected[r] + Counted::kBlock);
  }
  runtime::random_state = runtime::kRandomStart;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkLoop,
    testing::Values(
        LoopCase{1, 0, 0, true}, LoopCase{2, 0, 0, true}, LoopCase{33, 0, 0, true},
        LoopCase{34, 0, 0, true}, LoopCase{65535, 0, 0, true}, LoopCase{65536, 0, 0, true},
        LoopCase{65537, 0, 0, true}, LoopCase{65536 + 33, 0, 0, true},
        LoopCase{3 * 65536 + 5, 0, 0, true}, LoopCase{3 * 65536 + 5, 65530, 0, true},
        LoopCase{3 * 65536 + 5, 65536, 0, true}, LoopCase{3 * 65536 + 5, 0, 65536, true},
        LoopCase{3 * 65536 + 5, 0, 65530, true}, LoopCase{3 * 65536 + 5, 0, 2, true},
        LoopCase{3 * 65536 + 5, 0, 3 * 65536 + 4, true}, LoopCase{1000003, 17, 500000, true},
        LoopCase{3 * 65536 + 5, 0, 0, false}, LoopCase{65536, 0, 0, false}));

}  // namespace
