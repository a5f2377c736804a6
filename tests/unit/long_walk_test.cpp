// The longest pass: nmax 2147483647 makes exactly that many jumps and stops,
// the counter never stepping past the largest 32-bit value. Takes seconds;
// CTest runs it under the label "long".

#include <gtest/gtest.h>

#include <climits>

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "points/walk.h"
#include "runtime/random.h"

namespace {

TEST(LongWalk, MakesExactlyInt32MaxJumps) {
  int16_t d = Detect, m = 0;
  InitGraph(d, m, "");
  xp = 100;
  yp = 100;
  nmax = INT32_MAX;
  MoveTo(100, 100);
  const runtime::Pcg32 start = runtime::random_state;
  PointWalk();
  EXPECT_EQ(i, INT32_MAX);

  // The same jumps counted independently: the generator and the point must
  // end exactly where INT32_MAX jumps take them, not one jump more or less.
  runtime::Pcg32 g = start;
  int32_t x = 100, y = 100, last = 0;
  const int32_t cx[3] = {0, 400, 200}, cy[3] = {0, 0, 346};
  for (uint32_t n = 0; n < uint32_t(INT32_MAX); ++n) {
    const uint32_t c = runtime::RandomBelow(g, 3);
    x = int16_t((x + cx[c]) / 2);
    y = int16_t((y + cy[c]) / 2);
    last = int32_t(c) + 1;
  }
  EXPECT_EQ(xp, x);
  EXPECT_EQ(yp, y);
  EXPECT_EQ(k, last);
  EXPECT_EQ(runtime::random_state.state, g.state);
  CloseGraph();
}

}  // namespace
