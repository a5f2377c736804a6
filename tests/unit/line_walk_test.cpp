// The line walk: its segments, the first segment's rules and the path it
// settles on.

#include <cstdlib>
#include <ostream>

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "lines/walk.h"
#include "runtime/random.h"
#include "surface_fixture.h"

namespace {

class LineWalkTest : public WalkTest<LineWalk> {
 protected:
  // Pixels not Black, and whether all of them are `color`.
  static int Painted(uint16_t color, bool* all_color) {
    int n = 0;
    *all_color = true;
    for (int y = 0; y < graph::kHeight; ++y)
      for (int x = 0; x < graph::kWidth; ++x) {
        const uint16_t c = GetPixel(int16_t(x), int16_t(y));
        if (c != Black) {
          ++n;
          *all_color &= c == color;
        }
      }
    return n;
  }
};

struct SegmentCase {
  int choice;
  int16_t to_x, to_y;
  friend void PrintTo(const SegmentCase& c, std::ostream* os) { *os << "corner " << c.choice; }
};

class FirstSegment : public LineWalkTest, public testing::WithParamInterface<SegmentCase> {};

// From (100, 100) one segment to the midpoint, both ends drawn, in the
// current colour, which the walk never sets.
TEST_P(FirstSegment, FromTheStartToTheMidpoint) {
  const SegmentCase& c = GetParam();
  SetColor(LightGreen);
  Jump(100, 100, c.choice);
  EXPECT_EQ(k, c.choice);
  EXPECT_EQ(xp, c.to_x);
  EXPECT_EQ(yp, c.to_y);
  EXPECT_EQ(GetX(), c.to_x);
  EXPECT_EQ(GetY(), c.to_y);
  EXPECT_EQ(GetPixel(100, 100), LightGreen);
  EXPECT_EQ(GetPixel(c.to_x, c.to_y), LightGreen);
  bool all_green = false;
  const int n = Painted(LightGreen, &all_green);
  EXPECT_TRUE(all_green);
  EXPECT_EQ(n, std::max(std::abs(c.to_x - 100), std::abs(c.to_y - 100)) + 1);
}

INSTANTIATE_TEST_SUITE_P(Corners, FirstSegment,
                         testing::Values(SegmentCase{1, 55, 55}, SegmentCase{2, 255, 55},
                                         SegmentCase{3, 155, 223}));

// From (70000, 5) the segment starts at the start cut to 16 bits (4464, 5)
// and ends at the midpoint (35005, 7) cut to 16 bits (-30531, 7): a long line
// of which only the part on row 5 lies on the surface, clipped to it.
TEST_F(LineWalkTest, WrappedFirstSegmentIsClipped) {
  SetColor(Yellow);
  Jump(70000, 5, 1);
  EXPECT_EQ(xp, -30531);
  EXPECT_EQ(yp, 7);
  for (int16_t x = 0; x < graph::kWidth; ++x) ASSERT_EQ(GetPixel(x, 5), Yellow) << x;
  bool all_yellow = false;
  EXPECT_EQ(Painted(Yellow, &all_yellow), graph::kWidth);
  // The walk goes on from the wrapped point like from any other.
  nmax = 1;
  NextCornerIs(2);
  LineWalk();
  EXPECT_EQ(xp, (-30531 + 410) / 2);
  EXPECT_EQ(yp, (7 + 10) / 2);
}

// A long walk is one connected path that settles in the box 10..409 x
// 10..345 and stays there; the counter ends at nmax.
TEST_F(LineWalkTest, SettlesInTheBox) {
  SetColor(Yellow);
  xp = 100;
  yp = 100;
  MoveTo(100, 100);
  nmax = 20;
  LineWalk();
  for (int n = 0; n < 5000; ++n) {
    const int32_t from_x = xp, from_y = yp;
    nmax = 1;
    LineWalk();
    ASSERT_GE(xp, 10);
    ASSERT_LE(xp, 409);
    ASSERT_GE(yp, 10);
    ASSERT_LE(yp, 345);
    ASSERT_EQ(GetPixel(int16_t(from_x), int16_t(from_y)), Yellow);
    ASSERT_EQ(GetPixel(int16_t(xp), int16_t(yp)), Yellow);
  }
  nmax = 1000;
  LineWalk();
  EXPECT_EQ(i, 1000);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < graph::kWidth; ++x) ASSERT_EQ(GetPixel(int16_t(x), int16_t(y)), Black);
}

}  // namespace
