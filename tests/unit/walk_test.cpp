// The point walk: its midpoints, the 32-bit wrap and the 16-bit cut; and
// what both walks do for no jump at all.

#include "points/walk.h"

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "lines/walk.h"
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
// black over the white surface, and leaves it as the current point; a
// midpoint off the surface plots nothing.
TEST_P(OneJump, LandsOnTheMidpoint) {
  const JumpCase& c = GetParam();
  FillSurface(White);
  Jump(c.x, c.y, c.choice);
  EXPECT_EQ(k, c.choice);
  EXPECT_EQ(xp, c.to_x);
  EXPECT_EQ(yp, c.to_y);
  EXPECT_EQ(GetX(), c.to_x);
  EXPECT_EQ(GetY(), c.to_y);
  std::vector<uint32_t> black;
  const std::vector<uint8_t> pixels = SurfacePixels();
  for (uint32_t p = 0; p < pixels.size(); ++p)
    if (pixels[p] != White) black.push_back(p);
  const bool on_surface = uint32_t(c.to_x) < graph::kWidth && uint32_t(c.to_y) < graph::kHeight;
  if (on_surface) {
    ASSERT_EQ(black.size(), 1u) << "one dot";
    EXPECT_EQ(black[0], uint32_t(c.to_y * graph::kWidth + c.to_x));
    EXPECT_EQ(pixels[black[0]], Black);
  } else {
    EXPECT_TRUE(black.empty()) << "a dot off the surface is not plotted";
  }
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

// A long walk settles in the box 0..399 x 0..345 and, started inside the
// triangle, paints only inside the triangle or just left of its edge AC;
// the counter ends at nmax.
TEST_F(PointWalkTest, SettlesInsideTheTriangle) {
  FillSurface(White);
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

struct NoJumpCase {
  const char* walk;
  void (*run)();
  int32_t nmax;
  friend void PrintTo(const NoJumpCase& c, std::ostream* os) {
    *os << c.walk << " with nmax " << c.nmax;
  }
};

class NoJump : public SurfaceTest, public testing::WithParamInterface<NoJumpCase> {
 protected:
  void TearDown() override {
    runtime::random_state = runtime::kRandomStart;
    SurfaceTest::TearDown();
  }
};

// For nmax 0 or less neither walk jumps: on a grey surface with the colour
// at yellow nothing is drawn, and the point, the current position and the
// generator stay as they were.
TEST_P(NoJump, BelowOne) {
  const NoJumpCase& c = GetParam();
  FillSurface(LightGray);
  SetColor(Yellow);
  const std::vector<uint8_t> before = SurfacePixels();
  xp = 100;
  yp = 120;
  nmax = c.nmax;
  MoveTo(100, 120);
  const runtime::Pcg32 generator = runtime::random_state;
  c.run();
  EXPECT_EQ(xp, 100);
  EXPECT_EQ(yp, 120);
  EXPECT_EQ(GetX(), 100);
  EXPECT_EQ(GetY(), 120);
  EXPECT_EQ(runtime::random_state.state, generator.state);
  EXPECT_TRUE(SurfacePixels() == before) << "something was drawn";
}

INSTANTIATE_TEST_SUITE_P(
    BothWalks, NoJump,
    testing::Values(NoJumpCase{"points", PointWalk, 0}, NoJumpCase{"points", PointWalk, -1},
                    NoJumpCase{"points", PointWalk, INT32_MIN}, NoJumpCase{"lines", LineWalk, 0},
                    NoJumpCase{"lines", LineWalk, -5}, NoJumpCase{"lines", LineWalk, INT32_MIN}),
    [](const testing::TestParamInfo<NoJumpCase>& p) {
      return std::string(p.param.walk) + "_" + std::to_string(p.index % 3);
    });

}  // namespace
