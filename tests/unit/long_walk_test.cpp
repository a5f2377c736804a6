// The longest pass: nmax 2147483647 makes exactly that many jumps and stops,
// the counter never stepping past the largest 32-bit value, on every walk
// path this processor has, each leaving the picture one jump at a time
// leaves. And walks that saturate late on a fresh picture (the dots after
// about 10^8 jumps, the lines after about 2 * 10^8), on every block path and
// on 1, 2, 3 and 8 threads, the split's saturation inside one of its rounds,
// leaving what one jump at a time leaves. Take minutes; CTest runs them
// under the label "long".

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "lines/walk.h"
#include "points/walk.h"
#include "runtime/random.h"
#include "surface_fixture.h"
#include "walk/saturated.h"
#include "walk/walk_path.h"
#include "walk/walk_threads.h"
#include "walk_outcome.h"

namespace {

struct Pass {
  const char* name;
  void (*run)();
  uint16_t background, color;
  int32_t cx[3], cy[3];  // the corners, as the walk's choices 0..2 pick them
};

const Pass kPasses[] = {{"points", PointWalk, White, White, {0, 400, 200}, {0, 0, 346}},
                        {"lines", LineWalk, Black, Yellow, {10, 410, 210}, {10, 10, 346}}};

TEST(LongWalk, MakesExactlyInt32MaxJumpsOnEveryPath) {
  for (const Pass& walk : kPasses) {
    // The same jumps counted independently: the generator and the point must
    // end exactly where INT32_MAX jumps take them, not one jump more or less.
    runtime::Pcg32 g = runtime::kRandomStart;
    int32_t x = 100, y = 100, last = 0;
    for (uint32_t n = 0; n < uint32_t(INT32_MAX); ++n) {
      const uint32_t c = runtime::RandomBelow(g, 3);
      x = int16_t((x + walk.cx[c]) / 2);
      y = int16_t((y + walk.cy[c]) / 2);
      last = int32_t(c) + 1;
    }
    std::vector<uint8_t> one_at_a_time;
    for (const WalkPath path : kWalkPaths) {
      if (!WalkPathAvailable(path)) continue;
      SCOPED_TRACE(std::string(walk.name) + " on " + WalkPathName(path));
      int16_t d = Detect, m = 0;
      InitGraph(d, m, "");
      FillSurface(walk.background);
      SetColor(walk.color);
      ASSERT_TRUE(SetWalkPath(path));
      runtime::random_state = runtime::kRandomStart;
      xp = 100;
      yp = 100;
      nmax = INT32_MAX;
      MoveTo(100, 100);
      walk.run();
      EXPECT_EQ(i, INT32_MAX);
      EXPECT_EQ(xp, x);
      EXPECT_EQ(yp, y);
      EXPECT_EQ(k, last);
      EXPECT_EQ(runtime::random_state.state, g.state);
      if (path == WalkPath::kOneAtATime)
        one_at_a_time = SurfacePixels();
      else
        EXPECT_TRUE(SurfacePixels() == one_at_a_time) << "the picture differs";
      CloseGraph();
    }
  }
}

TEST(LongWalk, SaturatesLateOnEveryPathAndThreadCount) {
  constexpr int32_t kJumps = 1 << 28;
  for (const Walk& walk : kWalks) {
    const Outcome one =
        WalkOnce(walk, WalkPath::kOneAtATime, 100, 100, kJumps, runtime::kRandomStart);
    for (const WalkPath path : kWalkPaths) {
      if (path == WalkPath::kOneAtATime || !WalkPathAvailable(path)) continue;
      for (const int threads : {1, 2, 3, 8}) {
        SetWalkThreads(threads);
        const int64_t walks = saturation_counts.walks;
        const Outcome fast = WalkOnce(walk, path, 100, 100, kJumps, runtime::kRandomStart);
        EXPECT_GT(saturation_counts.walks, walks)
            << walk.name << " on " << WalkPathName(path) << ", " << threads << " threads";
        EXPECT_TRUE(fast == one) << walk.name << " on " << WalkPathName(path) << ", " << threads
                                 << " threads: " << Difference(fast, one);
      }
    }
  }
  SetWalkThreads(0);
  SetWalkPath(WalkPath::kOneAtATime);
  runtime::random_state = runtime::kRandomStart;
  CloseGraph();
}

}  // namespace
