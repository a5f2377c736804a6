// The point walk: its midpoints, the 32-bit wrap and the 16-bit cut.

#include "points/walk.h"

#include <ostream>

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "runtime/random.h"
#include "surface_fixture.h"

namespace {

using PointWalkTest = WalkTest<PointWalk>;

struct JumpCase {
  int32_t x, y;
  int choice;
  int32_t to_x, to_y;  // where xp, yp end
  friend void PrintTo(const JumpCase& c, std::ostream* os) {
    *os << "(" << c.x << "," << c.y << ") to corner " << c.choice;
  }
};

class OneJump : public PointWalkTest, public testing::WithParamInterface<JumpCase> {};

// One jump lands at the truncated midpoint, cut to 16 bits, plots it there in
// black and leaves it as the current point.
TEST_P(OneJump, LandsOnTheMidpoint) {
  const JumpCase& c = GetParam();
  Jump(c.x, c.y, c.choice);
  EXPECT_EQ(k, c.choice);
  EXPECT_EQ(xp, c.to_x);
  EXPECT_EQ(yp, c.to_y);
  EXPECT_EQ(GetX(), c.to_x);
  EXPECT_EQ(GetY(), c.to_y);
  int black_inside = 0;
  for (int y = 0; y < graph::kHeight; ++y)
    for (int x = 0; x < graph::kWidth; ++x)
      black_inside += GetPixel(int16_t(x), int16_t(y)) != Black;
  EXPECT_EQ(black_inside, 0) << "the surface was black and stays black";
}

INSTANTIATE_TEST_SUITE_P(
    Corners, OneJump,
    testing::Values(JumpCase{100, 100, 1, 50, 50}, JumpCase{100, 100, 2, 250, 50},
                    JumpCase{100, 100, 3, 150, 223},
                    // truncation toward zero
                    JumpCase{-3, -5, 1, -1, -2}, JumpCase{-401, 1, 2, 0, 0},
                    // the midpoint exceeds 16 bits: cut to a negative value
                    JumpCase{70000, 0, 1, 35000 - 65536, 0},
                    // the 32-bit sum wraps: 2147483647 + 400 is negative
                    JumpCase{2147483647, 0, 2, Low16(-1073741624), 0},
                    JumpCase{-2147483648, -2147483648, 3, Low16(-1073741724), Low16(-1073741651)}));

// A dot lands where the midpoint lies, in black over what was there.
TEST_F(PointWalkTest, PlotsBlackAtTheMidpoint) {
  SetColor(Yellow);
  for (int16_t x = 240; x < 260; ++x) PutPixel(x, 50, White);
  Jump(100, 100, 2);
  EXPECT_EQ(GetPixel(250, 50), Black);
  EXPECT_EQ(GetPixel(249, 50), White);
  EXPECT_EQ(GetPixel(251, 50), White);
}

// No jump at all for nmax 0 or less: nothing drawn, the point stays.
TEST_F(PointWalkTest, NoJumpBelowOne) {
  for (const int32_t n : {0, -1, INT32_MIN}) {
    for (int16_t x = 0; x < 420; ++x) PutPixel(x, 0, White);
    xp = 100;
    yp = 100;
    nmax = n;
    MoveTo(100, 100);
    PointWalk();
    EXPECT_EQ(xp, 100);
    EXPECT_EQ(yp, 100);
    EXPECT_EQ(GetPixel(0, 0), White);
  }
}

// A long walk settles in the box 0..399 x 0..345 and, started inside the
// triangle, paints only inside the triangle or just left of its edge AC;
// the counter ends at nmax.
TEST_F(PointWalkTest, SettlesInsideTheTriangle) {
  for (int y = 0; y < graph::kHeight; ++y)
    for (int x = 0; x < graph::kWidth; ++x) PutPixel(int16_t(x), int16_t(y), White);
  xp = 200;
  yp = 100;
  nmax = 200000;
  MoveTo(200, 100);
  PointWalk();
  EXPECT_EQ(i, 200000);
  int dots = 0;
  for (int y = 0; y < graph::kHeight; ++y) {
    for (int x = 0; x < graph::kWidth; ++x) {
      if (GetPixel(int16_t(x), int16_t(y)) != Black) continue;
      ++dots;
      ASSERT_LE(x, 399);
      ASSERT_LE(y, 345);
      // Inside: right of AC (x >= y * 200 / 346 less a pixel), left of BC.
      ASSERT_GE(x + 1, y * 200.0 / 346.0) << x << "," << y;
      ASSERT_LE(x, 400 - y * 200.0 / 346.0) << x << "," << y;
    }
  }
  EXPECT_GT(dots, 10000);
}

}  // namespace
