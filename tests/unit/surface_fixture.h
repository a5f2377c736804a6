// surface_fixture.h: opens the window-less graphics for a test and shows a
// corner of the surface as text, one character per pixel, so that expected
// pictures can be written by hand; captures and fills the whole surface;
// steers the walks' random choice.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "runtime/random.h"

class SurfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    int16_t d = Detect, m = 0;
    InitGraph(d, m, "");
    ASSERT_EQ(GraphResult(), grOk);
  }
  void TearDown() override { CloseGraph(); }

  // Rows y0..y0+h-1, columns x0..x0+w-1, each pixel as one character:
  // '.' Black, 'Y' Yellow, 'W' White, 'R' Red, '?' anything else.
  static std::string Picture(int x0, int y0, int w, int h) {
    std::string s;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        switch (GetPixel(int16_t(x), int16_t(y))) {
          case Black:
            s += '.';
            break;
          case Yellow:
            s += 'Y';
            break;
          case White:
            s += 'W';
            break;
          case Red:
            s += 'R';
            break;
          default:
            s += '?';
        }
      }
      s += '\n';
    }
    return s;
  }
};

// Every pixel of the surface, row by row.
inline std::vector<uint8_t> SurfacePixels() {
  std::vector<uint8_t> pixels(graph::kWidth * graph::kHeight);
  for (size_t p = 0; p < pixels.size(); ++p)
    pixels[p] = graph::surface.pixel[p].load(std::memory_order_relaxed);
  return pixels;
}

// Sets every pixel of the open surface to `color`, as a walk's background.
inline void FillSurface(uint16_t color) {
  static const std::vector<uint32_t> every_pixel = [] {
    std::vector<uint32_t> all(graph::kWidth * graph::kHeight);
    for (uint32_t p = 0; p < all.size(); ++p) all[p] = p;
    return all;
  }();
  PutPixelsAt(every_pixel.data(), int32_t(every_pixel.size()), color);
}

// Sets the generator to a state whose next choice in 0..2 is `choice` - 1,
// so that a walk's next jump goes to its corner `choice`.
inline void NextCornerIs(int choice) {
  for (uint64_t s = 1;; ++s) {
    runtime::Pcg32 g{s, runtime::kRandomStart.increment};
    runtime::Pcg32 probe = g;
    if (runtime::RandomBelow(probe, 3) == uint32_t(choice - 1)) {
      runtime::random_state = g;
      return;
    }
  }
}

// A surface test for one walk: jumps steered to a chosen corner, the
// generator back at its start afterwards.
template <void (*walk)()>
class WalkTest : public SurfaceTest {
 protected:
  void TearDown() override {
    runtime::random_state = runtime::kRandomStart;
    SurfaceTest::TearDown();
  }
  // One jump from (x, y) towards corner `choice`, the graphics current
  // position set as the pass loop sets it.
  void Jump(int32_t x, int32_t y, int choice) {
    xp = x;
    yp = y;
    nmax = 1;
    MoveTo(Low16(x), Low16(y));
    NextCornerIs(choice);
    walk();
  }
};
