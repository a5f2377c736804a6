// Lines and fills on the window-less surface.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "graph/graph.h"
#include "surface_fixture.h"

namespace {

using Line = SurfaceTest;
using Fill = SurfaceTest;
using Pixels = std::set<std::pair<int, int>>;

// Both end points are drawn, and the pixels are the nearest ones to the
// ideal line.
TEST_F(Line, DrawsBothEndPoints) {
  SetColor(Yellow);
  MoveTo(1, 1);
  LineTo(6, 3);
  MoveTo(1, 5);
  LineTo(1, 7);
  MoveTo(3, 5);
  LineTo(3, 5);
  EXPECT_EQ(Picture(0, 0, 8, 8),
            "........\n"
            ".YY.....\n"
            "...YY...\n"
            ".....YY.\n"
            "........\n"
            ".Y.Y....\n"
            ".Y......\n"
            ".Y......\n");
  EXPECT_EQ(GetX(), 3);
  EXPECT_EQ(GetY(), 5);
}

// A line and its reverse cover the same pixels, also where a pixel centre
// lies exactly half-way.
TEST_F(Line, ReverseGivesSamePixels) {
  SetColor(Yellow);
  MoveTo(0, 0);
  LineTo(2, 1);
  MoveTo(2, 4);
  LineTo(0, 3);
  EXPECT_EQ(Picture(0, 0, 3, 5),
            "Y..\n"
            ".YY\n"
            "...\n"
            "Y..\n"
            ".YY\n");
}

// The pixels of the line from a to b on an unbounded plane: the nearest
// pixel at each step along the longer axis, halves rounded away from the end
// with the smaller coordinate on that axis.
Pixels IdealLine(int ax, int ay, int bx, int by) {
  Pixels out;
  const bool major_x = std::abs(bx - ax) >= std::abs(by - ay);
  if (major_x ? ax > bx : ay > by) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  const int64_t dm = major_x ? bx - ax : by - ay;
  const int64_t dn = major_x ? by - ay : bx - ax;
  for (int64_t t = 0; t <= dm; ++t) {
    const int64_t off = dm == 0 ? 0 : (2 * t * std::abs(dn) + dm) / (2 * dm);
    const int64_t n = (major_x ? ay : ax) + (dn < 0 ? -off : off);
    const int64_t m = (major_x ? ax : ay) + t;
    const int64_t x = major_x ? m : n, y = major_x ? n : m;
    if (x >= 0 && x < graph::kWidth && y >= 0 && y < graph::kHeight) out.insert({int(x), int(y)});
  }
  return out;
}

Pixels Drawn() {
  Pixels out;
  for (int y = 0; y < graph::kHeight; ++y)
    for (int x = 0; x < graph::kWidth; ++x)
      if (GetPixel(int16_t(x), int16_t(y)) != Black) out.insert({x, y});
  return out;
}

// Clipping keeps exactly the pixels the whole line has inside the surface,
// for end points anywhere in the 16-bit range, near the surface or far away.
TEST_F(Line, ClippedLineKeepsTheInsidePixels) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> far(-32768, 32767), near(-200, 840);
  SetColor(Yellow);
  for (int n = 0; n < 400; ++n) {
    auto pick = [&] { return int16_t(n % 3 == 0 ? far(rng) : near(rng)); };
    const int16_t ax = pick(), ay = pick(), bx = pick(), by = pick();
    int16_t d = Detect, m = 0;
    InitGraph(d, m, "");
    SetColor(Yellow);
    MoveTo(ax, ay);
    LineTo(bx, by);
    ASSERT_EQ(Drawn(), IdealLine(ax, ay, bx, by)) << ax << "," << ay << " -> " << bx << "," << by;
    EXPECT_EQ(GetX(), bx);
    EXPECT_EQ(GetY(), by);
  }
}

// Lines wholly on the surface, which take their own steps: the nearest
// pixels, for every slope, the longest lines across and down the surface,
// and both corners.
TEST_F(Line, LinesOnTheSurfaceAreTheIdealOnes) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> across(0, 639), down(0, 479), near(-6, 6);
  std::vector<std::array<int16_t, 4>> lines = {
      {0, 0, 639, 479}, {639, 0, 0, 479}, {0, 0, 639, 0}, {0, 479, 0, 0}, {0, 240, 639, 241}};
  for (int n = 0; n < 300; ++n) {
    const int x = across(rng), y = down(rng);
    // Long lines, and short ones near a slope of 0, 1 or infinity.
    if (n % 2 == 0)
      lines.push_back({int16_t(x), int16_t(y), int16_t(across(rng)), int16_t(down(rng))});
    else
      lines.push_back({int16_t(x), int16_t(y), int16_t(std::clamp(x + near(rng), 0, 639)),
                       int16_t(std::clamp(y + near(rng), 0, 479))});
  }
  for (const auto& l : lines) {
    int16_t d = Detect, m = 0;
    InitGraph(d, m, "");
    SetColor(Yellow);
    MoveTo(l[0], l[1]);
    LineTo(l[2], l[3]);
    ASSERT_EQ(Drawn(), IdealLine(l[0], l[1], l[2], l[3]))
        << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
  }
}

// The extreme 16-bit end points, and a line wholly outside that still moves
// the current position.
TEST_F(Line, ExtremeAndInvisibleLines) {
  SetColor(Yellow);
  const int16_t lo = INT16_MIN, hi = INT16_MAX;
  const std::pair<int16_t, int16_t> ends[][2] = {{{lo, lo}, {hi, hi}}, {{hi, lo}, {lo, hi}},
                                                 {{lo, 5}, {hi, 5}},   {{3, lo}, {3, hi}},
                                                 {{lo, 0}, {hi, 479}}, {{700, -10}, {900, 600}}};
  for (const auto& e : ends) {
    int16_t d = Detect, m = 0;
    InitGraph(d, m, "");
    SetColor(Yellow);
    MoveTo(e[0].first, e[0].second);
    LineTo(e[1].first, e[1].second);
    EXPECT_EQ(Drawn(), IdealLine(e[0].first, e[0].second, e[1].first, e[1].second));
    EXPECT_EQ(GetX(), e[1].first);
    EXPECT_EQ(GetY(), e[1].second);
  }
  EXPECT_TRUE(Drawn().empty()) << "the last line lies wholly outside";
}

// LineShown says whether a line would change nothing: true for a line drawn
// already and its reverse, and wherever every pixel of the line has the
// current colour however it got it (lines drawn over by others); false once
// one of its pixels on the surface has another colour, or for another
// colour; true for a line wholly off the surface.
TEST_F(Line, ShownWhenEveryPixelHasTheColour) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> near(-100, 740);
  for (int n = 0; n < 200; ++n) {
    const int16_t ax = int16_t(near(rng)), ay = int16_t(near(rng)), bx = int16_t(near(rng)),
                  by = int16_t(near(rng));
    const Pixels pixels = IdealLine(ax, ay, bx, by);
    int16_t d = Detect, m = 0;
    InitGraph(d, m, "");
    SetColor(Yellow);
    EXPECT_EQ(LineShown(ax, ay, bx, by), pixels.empty());
    MoveTo(ax, ay);
    LineTo(bx, by);
    ASSERT_TRUE(LineShown(ax, ay, bx, by)) << ax << "," << ay << " -> " << bx << "," << by;
    ASSERT_TRUE(LineShown(bx, by, ax, ay));
    SetColor(Red);
    EXPECT_EQ(LineShown(ax, ay, bx, by), pixels.empty());
    SetColor(Yellow);
    if (pixels.empty()) continue;
    // One pixel of it in another colour, then set again by PutPixel alone.
    auto it = pixels.begin();
    std::advance(it, int(rng() % pixels.size()));
    PutPixel(int16_t(it->first), int16_t(it->second), Red);
    EXPECT_FALSE(LineShown(ax, ay, bx, by)) << "at " << it->first << "," << it->second;
    PutPixel(int16_t(it->first), int16_t(it->second), Yellow);
    EXPECT_TRUE(LineShown(ax, ay, bx, by));
  }
  // A line never drawn itself, inside a block of the colour.
  int16_t d = Detect, m = 0;
  InitGraph(d, m, "");
  SetColor(Yellow);
  for (int16_t y = 100; y <= 200; ++y)
    for (int16_t x = 100; x <= 300; ++x) PutPixel(x, y, Yellow);
  EXPECT_TRUE(LineShown(110, 190, 290, 105));
  EXPECT_FALSE(LineShown(110, 190, 301, 105)) << "its last pixel lies outside the block";
}

// PutPixel ignores the current colour and position and anything off the surface.
TEST_F(Line, PutPixelStaysOnTheSurface) {
  SetColor(Yellow);
  MoveTo(5, 6);
  PutPixel(0, 0, White);
  PutPixel(639, 479, Red);
  PutPixel(-1, 0, White);
  PutPixel(640, 0, White);
  PutPixel(0, 480, White);
  PutPixel(INT16_MIN, INT16_MIN, White);
  EXPECT_EQ(Drawn(), (Pixels{{0, 0}, {639, 479}}));
  EXPECT_EQ(GetPixel(639, 479), Red);
  EXPECT_EQ(GetX(), 5);
  EXPECT_EQ(GetY(), 6);
}

// The fill stops at exactly the border colour, paints over every other colour
// (including its own), and leaves colour and position alone.
TEST_F(Fill, StaysInsideTheBorder) {
  SetColor(Yellow);
  MoveTo(1, 1);
  LineTo(8, 1);
  LineTo(8, 6);
  LineTo(1, 6);
  LineTo(1, 1);
  MoveTo(4, 1);
  LineTo(4, 4);           // a wall with a gap below it
  PutPixel(2, 2, Red);    // another colour inside: painted over
  PutPixel(6, 3, White);  // the fill colour inside: crossed
  PutPixel(6, 4, White);
  PutPixel(6, 5, White);
  SetFillStyle(SolidFill, White);
  SetColor(Red);
  MoveTo(30, 40);
  FloodFill(2, 3, Yellow);
  EXPECT_EQ(Picture(0, 0, 10, 8),
            "..........\n"
            ".YYYYYYYY.\n"
            ".YWWYWWWY.\n"
            ".YWWYWWWY.\n"
            ".YWWYWWWY.\n"
            ".YWWWWWWY.\n"
            ".YYYYYYYY.\n"
            "..........\n");
  EXPECT_EQ(GetX(), 30);
  EXPECT_EQ(GetY(), 40);
  EXPECT_EQ(GetPixel(9, 9), Black);
}

// A region reaching the surface edges is bounded by them; a seed on a border
// pixel or outside the surface fills nothing.
TEST_F(Fill, EdgesAndBorderSeeds) {
  SetColor(Yellow);
  MoveTo(0, 3);
  LineTo(639, 3);
  SetFillStyle(SolidFill, Red);
  FloodFill(100, 3, Yellow);
  FloodFill(-1, 0, Yellow);
  FloodFill(0, 480, Yellow);
  EXPECT_EQ(GetPixel(0, 0), Black);
  FloodFill(639, 0, Yellow);
  int red = 0;
  for (int y = 0; y < graph::kHeight; ++y)
    for (int x = 0; x < graph::kWidth; ++x) red += GetPixel(int16_t(x), int16_t(y)) == Red;
  EXPECT_EQ(red, 3 * graph::kWidth);
  EXPECT_EQ(GetPixel(639, 2), Red);
  EXPECT_EQ(GetPixel(0, 4), Black);
}

// The whole surface as one region: the stack never runs out, whatever the shape.
TEST_F(Fill, WholeSurfaceOfStripes) {
  SetColor(Yellow);
  for (int16_t x = 1; x < graph::kWidth; x += 2) {
    MoveTo(x, int16_t(x % 4 == 1 ? 1 : 0));
    LineTo(x, int16_t(x % 4 == 1 ? 479 : 478));
  }
  SetFillStyle(SolidFill, White);
  FloodFill(0, 0, Yellow);
  for (int y = 0; y < graph::kHeight; ++y)
    for (int x = 0; x < graph::kWidth; x += 2) ASSERT_EQ(GetPixel(int16_t(x), int16_t(y)), White);
}

// Drawing after the graphics were closed ends the program with the message.
TEST(NotInGraphicsMode, DrawingCallEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* message =
      "^Error: Not in graphics mode \\(use InitGraph and test GraphResult afterwards\\)\n$";
  CloseGraph();
  EXPECT_EXIT(SetColor(Yellow), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(PutPixel(1, 1, Black), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(LineTo(1, 1), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(FloodFill(1, 1, Yellow), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(SetFillStyle(SolidFill, Red), testing::ExitedWithCode(1), message);
  // Moving and reading the position draw nothing and go on.
  MoveTo(7, 8);
  EXPECT_EQ(GetX(), 7);
  EXPECT_EQ(GetY(), 8);
}

}  // namespace
