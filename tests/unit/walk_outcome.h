// walk_outcome.h: what a walk leaves behind (the surface, the point, the
// counter, the corner, the current position and the generator), taken
// after a walk on fresh graphics, compared, and the difference told in
// words: for the tests that hold the walk's faster ways to the
// one-at-a-time loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/pass_state.h"
#include "graph/graph.h"
#include "lines/walk.h"
#include "points/walk.h"
#include "runtime/random.h"
#include "surface_fixture.h"
#include "walk/walk_path.h"
#include "walk/walk_threads.h"

// A walk path as GoogleTest shows a test's parameter: "avx2", not its byte.
inline void PrintTo(WalkPath path, std::ostream* os) { *os << WalkPathName(path); }

struct Walk {
  const char* name;
  void (*run)();
  uint16_t background;  // the surface's colour before the walk: the dots must show
  uint16_t color;       // the current colour during the walk
};

inline const Walk kWalks[] = {{"lines", LineWalk, Black, Yellow},
                              {"points", PointWalk, White, White}};

struct Outcome {
  std::vector<uint8_t> surface;
  int32_t x, y, jumps, corner;
  int16_t at_x, at_y;
  uint64_t state;
  bool operator==(const Outcome&) const = default;
};

inline Outcome Capture() {
  Outcome o;
  o.surface = SurfacePixels();
  o.x = xp;
  o.y = yp;
  o.jumps = i;
  o.corner = k;
  o.at_x = GetX();
  o.at_y = GetY();
  o.state = runtime::random_state.state;
  return o;
}

// Where two outcomes part, for the failure message.
inline std::string Difference(const Outcome& a, const Outcome& b) {
  std::string d;
  auto field = [&](const char* name, int64_t u, int64_t v) {
    if (u != v)
      d += std::string(name) + " " + std::to_string(u) + " against " + std::to_string(v) + "; ";
  };
  field("xp", a.x, b.x);
  field("yp", a.y, b.y);
  field("i", a.jumps, b.jumps);
  field("k", a.corner, b.corner);
  field("GetX", a.at_x, b.at_x);
  field("GetY", a.at_y, b.at_y);
  if (a.state != b.state) d += "generator state differs; ";
  size_t pixels = 0;
  for (size_t p = 0; p < a.surface.size(); ++p) pixels += a.surface[p] != b.surface[p];
  if (pixels > 0) d += std::to_string(pixels) + " pixels differ";
  return d;
}

// Opens fresh graphics, walks `walk` from (x, y) for n jumps with the
// generator g on `path`, and returns what it left.
inline Outcome WalkOnce(const Walk& walk, WalkPath path, int32_t x, int32_t y, int32_t n,
                        runtime::Pcg32 g) {
  int16_t d = Detect, m = 0;
  InitGraph(d, m, "");
  if (walk.background != Black) FillSurface(walk.background);
  SetColor(walk.color);
  EXPECT_TRUE(SetWalkPath(path));
  runtime::random_state = g;
  xp = x;
  yp = y;
  nmax = n;
  MoveTo(Low16(x), Low16(y));
  walk.run();
  return Capture();
}

// The differential tables' parameter: a walk path and a thread count.
using PathAndThreads = std::tuple<WalkPath, int>;

// A case on one walk path and one thread count: skipped where the processor
// lacks the path; the path, the threads, the generator and the graphics put
// back after it.
class OnPathAndThreads : public testing::TestWithParam<PathAndThreads> {
 protected:
  void SetUp() override {
    if (!WalkPathAvailable(Path()))
      GTEST_SKIP() << "this processor has no " << WalkPathName(Path()) << " path";
    saved_path_ = CurrentWalkPath();
    SetWalkThreads(Threads());
  }
  void TearDown() override {
    SetWalkThreads(0);
    SetWalkPath(saved_path_);
    runtime::random_state = runtime::kRandomStart;
    CloseGraph();
  }
  static WalkPath Path() { return std::get<0>(GetParam()); }
  static int Threads() { return std::get<1>(GetParam()); }

 private:
  WalkPath saved_path_ = WalkPath::kOneAtATime;
};

// "avx2_3_threads": a case's name from its path and threads.
inline std::string PathAndThreadsName(const testing::TestParamInfo<PathAndThreads>& p) {
  return std::string(WalkPathName(std::get<0>(p.param))) + "_" +
         std::to_string(std::get<1>(p.param)) + "_threads";
}
