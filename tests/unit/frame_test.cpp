// The triangle frame: outline, fill and the state it leaves.

#include "driver/frame.h"

#include "graph/graph.h"
#include "surface_fixture.h"

// This test program fills the frame white, as the dots' walk does.
const uint16_t FillColor = White;

namespace {

using Frame = SurfaceTest;

// Row by row the frame is one run that starts and ends on the yellow outline
// and is white between, except where the outline itself passes; all else is
// black. The fill cannot have leaked, and the outline has no gap.
TEST_F(Frame, YellowOutlineAroundWhiteFill) {
  DrawFrame();
  for (int y = 0; y < graph::kHeight; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < graph::kWidth; ++x) {
      if (GetPixel(int16_t(x), int16_t(y)) != Black) {
        if (first < 0) {
          first = x;
        }
        last = x;
      }
    }
    if (y > 346) {
      EXPECT_EQ(first, -1) << "row " << y;
      continue;
    }
    ASSERT_GE(first, 0) << "row " << y;
    EXPECT_EQ(GetPixel(int16_t(first), int16_t(y)), Yellow) << "row " << y;
    EXPECT_EQ(GetPixel(int16_t(last), int16_t(y)), Yellow) << "row " << y;
    // The edges AC and BC pass x = 200 -/+ (346 - y) * 200 / 346.
    const double half = (346 - y) * 200.0 / 346.0;
    EXPECT_NEAR(first, 200 - half, 1.0) << "row " << y;
    EXPECT_NEAR(last, 200 + half, 1.0) << "row " << y;
    for (int x = first; x <= last; ++x) {
      const uint16_t c = GetPixel(int16_t(x), int16_t(y));
      ASSERT_TRUE(c == White || c == Yellow) << x << "," << y;
      if (y > 0 && x > first + 1 && x < last - 1) {
        ASSERT_EQ(c, White) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(GetPixel(10, 10), White);
  EXPECT_EQ(GetPixel(200, 340), White);
  EXPECT_EQ(GetPixel(390, 300), Black);
  EXPECT_EQ(GetPixel(200, 346), Yellow);
  EXPECT_EQ(GetPixel(400, 0), Yellow);
}

// The frame leaves the colour at Yellow and the position at (0, 0): a line
// drawn next is yellow and starts at the corner A.
TEST_F(Frame, LeavesYellowAtCornerA) {
  DrawFrame();
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(GetY(), 0);
  LineTo(0, 470);
  EXPECT_EQ(GetPixel(0, 470), Yellow);
}

// A new pass starts from a black surface, and the frame comes out the same.
TEST_F(Frame, RedrawnTheSameOnEveryPass) {
  DrawFrame();
  const std::string first = Picture(0, 0, 410, 350);
  PutPixel(300, 400, Red);
  int16_t d = Detect, m = 0;
  InitGraph(d, m, "");
  EXPECT_EQ(GetPixel(300, 400), Black);
  DrawFrame();
  EXPECT_EQ(Picture(0, 0, 410, 350), first);
}

}  // namespace
