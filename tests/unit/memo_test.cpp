// The memory of drawn lines never changes a picture: the same long mixed
// sequence of calls gives the same surface with the memory on and off.

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "surface_fixture.h"

namespace {

// Runs `ops` random calls from `seed` and returns the surface after every
// 500 of them. The points come from a small pool, some far outside the
// surface, so that lines repeat, in both directions and in several colours,
// between pixels, fills and new passes that must make the memory forget.
std::vector<std::vector<uint8_t>> Replay(bool memo, uint32_t seed, int ops) {
  graph::SetLineMemoEnabled(memo);
  std::mt19937 rng(seed);
  const int16_t pool[][2] = {{10, 10},    {410, 10},    {210, 346}, {100, 100}, {55, 55},
                             {639, 479},  {0, 479},     {-5, 200},  {700, 300}, {320, -40},
                             {-30000, 7}, {32000, 470}, {300, 240}, {301, 241}, {120, 400}};
  const uint16_t colors[] = {Yellow, Red, White, Black};
  auto any = [&](int n) { return int(rng() % uint32_t(n)); };
  std::vector<std::vector<uint8_t>> shots;
  int16_t d = Detect, m = 0;
  InitGraph(d, m, "");
  for (int op = 1; op <= ops; ++op) {
    const int what = any(100);
    const auto& p = pool[any(15)];
    if (what < 55) {
      LineTo(p[0], p[1]);
    } else if (what < 70) {
      MoveTo(p[0], p[1]);
    } else if (what < 82) {
      SetColor(colors[any(4)]);
    } else if (what < 94) {
      PutPixel(int16_t(p[0] + any(3) - 1), int16_t(p[1] + any(3) - 1), colors[any(4)]);
    } else if (what < 99) {
      SetFillStyle(SolidFill, colors[any(4)]);
      FloodFill(int16_t(any(640)), int16_t(any(480)), colors[any(4)]);
    } else {
      InitGraph(d, m, "");
    }
    if (op % 500 == 0) shots.push_back(SurfacePixels());
  }
  graph::SetLineMemoEnabled(true);
  return shots;
}

TEST(LineMemo, NeverChangesThePicture) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    const auto with = Replay(true, seed, 20000);
    const auto without = Replay(false, seed, 20000);
    ASSERT_EQ(with.size(), without.size());
    for (size_t s = 0; s < with.size(); ++s) {
      ASSERT_EQ(with[s], without[s]) << "seed " << seed << ", after call " << (s + 1) * 500;
    }
  }
  CloseGraph();
}

// A walk that keeps redrawing its segments in one colour is mostly
// remembered, and still gives the picture drawing every line gives.
TEST(LineMemo, RepeatedSegmentsInOneColour) {
  auto walk = [](bool memo) {
    graph::SetLineMemoEnabled(memo);
    int16_t d = Detect, m = 0;
    InitGraph(d, m, "");
    SetColor(Yellow);
    std::mt19937 rng(5);
    const int16_t corner[3][2] = {{10, 10}, {410, 10}, {210, 346}};
    int x = 100, y = 100;
    MoveTo(100, 100);
    for (int n = 0; n < 200000; ++n) {
      const auto& c = corner[rng() % 3];
      x = (x + c[0]) / 2;
      y = (y + c[1]) / 2;
      LineTo(int16_t(x), int16_t(y));
      if (n == 150000) PutPixel(int16_t(x), int16_t(y), Red);
    }
    graph::SetLineMemoEnabled(true);
    return SurfacePixels();
  };
  const auto remembered = walk(true);
  const uint32_t used = graph::line_memo.fill;
  EXPECT_EQ(remembered, walk(false));
  EXPECT_GT(used, 1000u) << "the memory was in use";
  CloseGraph();
}

}  // namespace

namespace {

// Each way of setting pixels makes the memory forget: a remembered line
// whose pixel was set to another colour is drawn again, and the pixel gets
// the line's colour back.
// One way of setting a pixel, named so that the test's name says which.
struct Setter {
  const char* name;
  void (*set)(int16_t x, int16_t y, uint16_t colour);
  friend void PrintTo(const Setter& s, std::ostream* os) { *os << s.name; }
};

class PixelsForgetLines : public SurfaceTest, public testing::WithParamInterface<Setter> {};

TEST_P(PixelsForgetLines, RedrawnLineRepaintsItsPixel) {
  SetColor(Yellow);
  MoveTo(20, 30);
  LineTo(60, 30);
  GetParam().set(40, 30, Red);
  ASSERT_EQ(GetPixel(40, 30), Red);
  MoveTo(20, 30);
  LineTo(60, 30);
  EXPECT_EQ(GetPixel(40, 30), Yellow);
}

INSTANTIATE_TEST_SUITE_P(
    Setters, PixelsForgetLines,
    testing::Values(Setter{"PutPixel", [](int16_t x, int16_t y, uint16_t c) { PutPixel(x, y, c); }},
                    Setter{"PutPixelsAt",
                           [](int16_t x, int16_t y, uint16_t c) {
                             const uint32_t offset[] = {uint32_t(y * graph::kWidth + x),
                                                        uint32_t(graph::kWidth * graph::kHeight)};
                             PutPixelsAt(offset, 2, c);
                           }},
                    Setter{"PutPixelsUnchecked",
                           [](int16_t x, int16_t y, uint16_t c) {
                             const uint32_t offset[] = {uint32_t(y * graph::kWidth + x)};
                             PutPixelsUnchecked(offset, 1, c);
                           }}),
    [](const testing::TestParamInfo<Setter>& p) { return std::string(p.param.name); });

}  // namespace
