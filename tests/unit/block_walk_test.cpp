// The block paths against the one-at-a-time loop: for every start, length
// and generator state in the tables below, each walk taken by each block path
// must leave the surface, the point, the counter, the corner, the current
// position and the generator exactly as one jump at a time leaves them.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "lines/walk.h"
#include "points/walk.h"
#include "rejected_draw.h"
#include "runtime/random.h"
#include "surface_fixture.h"
#include "walk/walk_path.h"
#include "walk_outcome.h"

namespace {

class BlockPath : public testing::TestWithParam<WalkPath> {
 protected:
  void SetUp() override {
    if (!WalkPathAvailable(GetParam()))
      GTEST_SKIP() << "this processor has no " << WalkPathName(GetParam()) << " path";
    saved_ = CurrentWalkPath();
  }
  void TearDown() override {
    SetWalkPath(saved_);
    runtime::random_state = runtime::kRandomStart;
    CloseGraph();
  }
  // Walks both ways and compares; returns false on the first difference.
  static bool Same(const Walk& walk, int32_t x, int32_t y, int32_t n, runtime::Pcg32 g) {
    const Outcome one = WalkOnce(walk, WalkPath::kOneAtATime, x, y, n, g);
    const Outcome block = WalkOnce(walk, GetParam(), x, y, n, g);
    EXPECT_TRUE(one == block) << walk.name << " from (" << x << ", " << y << "), " << n
                              << " jumps: " << Difference(block, one);
    return one == block;
  }

 private:
  WalkPath saved_ = WalkPath::kOneAtATime;
};

struct Start {
  int32_t x, y;
};

// Settled starts, the boxes' edges (points 0..399 x 0..345, lines 10..409 x
// 10..345), points just outside them, negative ones and 16- and 32-bit
// extremes, which take a few jumps to settle.
const Start kStarts[] = {{100, 100},
                         {0, 0},
                         {399, 345},
                         {399, 0},
                         {0, 345},
                         {10, 10},
                         {409, 345},
                         {400, 100},
                         {100, 346},
                         {-1, 0},
                         {0, -1},
                         {9, 10},
                         {410, 346},
                         {-100, -50},
                         {32767, -32768},
                         {-32768, 32767},
                         {65535, 65536},
                         {INT32_MAX, INT32_MIN},
                         {INT32_MIN, INT32_MAX},
                         {INT32_MAX, INT32_MAX}};

// Around one, two and three blocks, and a walk of many blocks.
const int32_t kLengths[] = {0, 1, 2, 3, 31, 32, 33, 34, 63, 64, 65, 66, 95, 96, 97, 98, 1000};

TEST_P(BlockPath, EveryStartEveryLength) {
  for (const Walk& walk : kWalks)
    for (const Start& s : kStarts)
      for (const int32_t n : kLengths)
        if (!Same(walk, s.x, s.y, n, runtime::kRandomStart)) return;
}

// A rejected draw at and around block edges: the block holding it is made one
// jump at a time, and the blocks after it continue from the extra draw.
TEST_P(BlockPath, RejectedDraws) {
  const uint64_t increments[] = {runtime::kRandomStart.increment, 0x0123456789ABCDEFULL};
  const uint32_t draws[] = {0, 1, 2, 31, 32, 33, 34, 63, 64, 65, 66, 97, 500};
  for (const Walk& walk : kWalks)
    for (const uint64_t increment : increments)
      for (const uint32_t draw : draws)
        for (const int32_t n : {int32_t(draw), int32_t(draw) + 1, int32_t(draw) + 33, 130, 700}) {
          const runtime::Pcg32 g = RejectingAt(draw, draw * 7, increment);
          runtime::Pcg32 probe = g;
          runtime::AdvanceRandom(probe, draw);
          ASSERT_EQ(runtime::NextRandom32(probe), 0u) << "draw " << draw << " is not rejected";
          if (!Same(walk, 100, 100, n, g)) return;
        }
}

// Long walks, across progress reports and from many generator states.
TEST_P(BlockPath, LongWalks) {
  for (const Walk& walk : kWalks) {
    for (const int32_t n : {65535, 65536, 65537, 65536 + 32, 200001}) {
      if (!Same(walk, 200, 100, n, runtime::kRandomStart)) return;
    }
    for (uint64_t seed = 1; seed <= 8; ++seed) {
      runtime::Pcg32 g = {seed * 0x9E3779B97F4A7C15ULL, runtime::kRandomStart.increment};
      if (!Same(walk, int32_t(seed * 40), 300, 5000 + int32_t(seed), g)) return;
    }
  }
}

// The line walk's record of drawn segments forgets what any other change to
// the surface may have undone: between walks, a row of pixels, a line in
// another colour, a fill, walks in another colour, the memory of lines off
// and on, and a new pass all cut through segments drawn before, and each
// later walk must redraw them as one jump at a time does.
TEST_P(BlockPath, LineRecordFollowsOtherChanges) {
  auto replay = [](WalkPath path) {
    int16_t d = Detect, m = 0;
    InitGraph(d, m, "");
    SetColor(Yellow);
    EXPECT_TRUE(SetWalkPath(path));
    runtime::random_state = runtime::kRandomStart;
    xp = 100;
    yp = 100;
    auto walk = [] {
      nmax = 20000;
      MoveTo(Low16(xp), Low16(yp));
      LineWalk();
    };
    auto black_line = [] {
      SetColor(Black);
      MoveTo(10, 10);
      LineTo(409, 345);
      SetColor(Yellow);
    };
    std::vector<Outcome> shots;
    walk();
    shots.push_back(Capture());
    for (int16_t y = 10; y < 200; ++y)
      for (int16_t x = 10; x < 410; ++x) PutPixel(x, y, Black);
    walk();
    shots.push_back(Capture());
    std::vector<uint32_t> lower_half;
    for (uint32_t y = 200; y < 346; ++y)
      for (uint32_t x = 10; x < 410; ++x) lower_half.push_back(y * graph::kWidth + x);
    PutPixelsAt(lower_half.data(), int32_t(lower_half.size()), Black);
    walk();
    shots.push_back(Capture());
    black_line();
    walk();
    shots.push_back(Capture());
    SetFillStyle(SolidFill, Black);
    FloodFill(200, 200, LightGreen);
    walk();
    shots.push_back(Capture());
    SetColor(Red);
    walk();
    SetColor(Yellow);
    walk();
    shots.push_back(Capture());
    graph::SetLineMemoEnabled(false);
    walk();
    black_line();
    walk();
    graph::SetLineMemoEnabled(true);
    walk();
    shots.push_back(Capture());
    InitGraph(d, m, "");
    SetColor(Yellow);
    walk();
    shots.push_back(Capture());
    return shots;
  };
  const std::vector<Outcome> one = replay(WalkPath::kOneAtATime);
  const std::vector<Outcome> block = replay(GetParam());
  ASSERT_EQ(one.size(), block.size());
  for (size_t s = 0; s < one.size(); ++s)
    EXPECT_TRUE(one[s] == block[s]) << "after step " << s << ": " << Difference(block[s], one[s]);
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockPath,
                         testing::Values(WalkPath::kPortable, WalkPath::kAvx2, WalkPath::kAvx512,
                                         WalkPath::kSimd128),
                         [](const testing::TestParamInfo<WalkPath>& p) {
                           return std::string(WalkPathName(p.param));
                         });

}  // namespace
