// The saturated walk against the one-at-a-time loop: on every block path
// and on 1, 2, 3 and 8 threads, walks that saturate early (a second walk on
// a picture already complete) and late, inside a split round, walks that end
// a few jumps after the look that finds them saturated, starts inside the
// closed set and starts that reach more of the box first, and rejected
// draws among the jumps made without making them must leave the surface,
// the point, the counter, the corner, the current position and the
// generator exactly as one jump at a time leaves them. Also the closed sets
// themselves and the scans of rejected draws. Walks that saturate late on a
// fresh picture are long_walk_test's.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "lines/walk.h"
#include "points/walk.h"
#include "rejected_draw.h"
#include "runtime/random.h"
#include "walk/rejected_scan.h"
#include "walk/saturated.h"
#include "walk/split_walk.h"
#include "walk/walk_path.h"
#include "walk/walk_threads.h"
#include "walk_outcome.h"

namespace {

// Each point's three jumps stay in the set, and the set is reached from
// every point of it: no smaller closed set lies inside, so a walk in it
// reaches all of it and, drawing, saturates.
template <Triangle kT>
void ExpectClosedAndLeast() {
  const ClosedSet& set = WalkClosedSet<kT>();
  ASSERT_GT(set.points.size(), 1000u);
  constexpr uint32_t kW = kT.Width();
  for (const uint32_t p : set.points)
    for (int c = 0; c < 3; ++c) {
      const uint32_t to = ((p / kW + kT.V(c)) >> 1) * kW + ((p % kW + kT.U(c)) >> 1);
      ASSERT_TRUE(set.Has(to)) << "point " << p << " jumps out of the set";
    }
  for (size_t n = 0; n < set.points.size(); n += set.points.size() / 16) {
    const uint32_t p = set.points[n];
    EXPECT_EQ(ReachedFrom<kT>(p % kW, p / kW).points, set.points) << "from point " << p;
  }
}

TEST(ClosedSet, ClosedAndLeastForBothWalks) {
  ExpectClosedAndLeast<kPointCorners>();
  ExpectClosedAndLeast<kLineCorners>();
}

// A point outside the set reaches more of the box than the set.
TEST(ClosedSet, StartsOutsideReachMore) {
  const ClosedSet& set = WalkClosedSet<kPointCorners>();
  ASSERT_FALSE(set.Has(345 * kPointCorners.Width() + 399));
  const ClosedSet more = ReachedFrom<kPointCorners>(399, 345);
  EXPECT_GT(more.points.size(), set.points.size());
  for (const uint32_t p : set.points) ASSERT_TRUE(more.Has(p));
}

uint64_t RejectedOneByOne(runtime::Pcg32 g, uint64_t n) {
  uint64_t count = 0;
  for (; n > 0; --n) count += runtime::NextRandom32(g) == 0;
  return count;
}

// Each path's scan, on its own and split over threads, counts the outputs 0
// that one draw at a time meets: rejected draws built by hand at and around
// the edges of its lanes and stretches, two of them close together, and
// runs that end just before, on and after one.
TEST(RejectedScan, CountsWhatOneDrawAtATimeMeets) {
  const uint32_t draws[] = {0, 1, 15, 16, 17, 1023, 1024, 1025, 4095, 70000};
  for (const WalkPath path : kWalkPaths) {
    if (path == WalkPath::kOneAtATime || !WalkPathAvailable(path)) continue;
    ASSERT_TRUE(SetWalkPath(path));
    for (const uint32_t draw : draws) {
      const runtime::Pcg32 g = RejectingAt(draw, draw * 5, runtime::kRandomStart.increment);
      for (const uint64_t n : {uint64_t(draw), uint64_t(draw) + 1, uint64_t(draw) + 2,
                               uint64_t(draw) + 1000, uint64_t(draw) + 5000}) {
        const uint64_t expected = RejectedOneByOne(g, n);
        ASSERT_EQ(expected, n > draw ? 1u : 0u);
        EXPECT_EQ(CountRejectedDraws(g, n, 1), expected)
            << WalkPathName(path) << ": draw " << draw << " of " << n;
      }
    }
    // A long run split over threads, with its rejected draw on the edge
    // of two threads' pieces and 3 draws after it.
    for (const uint32_t draw : {3000000u, 3000003u}) {
      const runtime::Pcg32 run = RejectingAt(draw, 1, runtime::kRandomStart.increment);
      const uint64_t n = 6000000;
      const uint64_t expected = RejectedOneByOne(run, n);
      for (const int threads : {1, 3, 8})
        EXPECT_EQ(CountRejectedDraws(run, n, threads), expected)
            << WalkPathName(path) << " on " << threads << " threads";
    }
  }
  SetWalkPath(WalkPath::kOneAtATime);
}

// Long runs are counted in lanes 2^20 draws apart: rejected draws built by
// hand in the first and the last lane, on the edges of the groups of lanes
// and of the steps between two looks at a group, and in the run's tail past
// the last whole step; on each path, alone and split over threads.
TEST(RejectedScan, LanesCountWhatOneDrawAtATimeMeets) {
  constexpr uint64_t kLane = kRejectLanes;
  const uint64_t n = 17 * kLane + 9;
  const uint64_t draws[] = {0,         kLaneGroup - 1 + 15 * kLane, kLaneGroup + 16 * kLane,
                            kLane - 1, kLane - 1 + 16 * kLane,      17 * kLane + 8};
  for (const uint64_t draw : draws) {
    const runtime::Pcg32 g =
        RejectingAt(uint32_t(draw), uint32_t(draw % 29), 0x2545F4914F6CDD1Dull);
    const uint64_t expected = RejectedOneByOne(g, n);
    ASSERT_GE(expected, 1u);
    for (const WalkPath path : kWalkPaths) {
      if (path == WalkPath::kOneAtATime || !WalkPathAvailable(path)) continue;
      ASSERT_TRUE(SetWalkPath(path));
      for (const int threads : {1, 3, 8})
        EXPECT_EQ(CountRejectedDraws(g, n, threads), expected)
            << WalkPathName(path) << ": draw " << draw << " on " << threads << " threads";
      // Stopping just before the rejected draw leaves it out.
      EXPECT_EQ(CountRejectedDraws(g, draw, 1), RejectedOneByOne(g, draw)) << WalkPathName(path);
    }
  }
  SetWalkPath(WalkPath::kOneAtATime);
}

// Counted ahead and then asked for runs of the count: with the whole count
// finished, and cut short at once, whatever part it had counted, each run
// gives what one draw at a time meets: runs inside one window, across
// several, from and to window edges, around a rejected draw built by hand,
// and past the last window; windows counted in stretches and in lanes. With
// the whole count finished, the runs take windows from it.
TEST(RejectedScan, CountedAheadIsTheCount) {
  struct Case {
    uint64_t window, draws, rejected_at;
  };
  const Case cases[] = {{1 << 16, 5 << 16, (2 << 16) + 5},
                        {uint64_t(16) << kRejectLaneShift, uint64_t(33) << kRejectLaneShift,
                         (uint64_t(17) << kRejectLaneShift) + kLaneGroup + 3}};
  for (const Case& c : cases) {
    const runtime::Pcg32 g =
        RejectingAt(uint32_t(c.rejected_at), 7, runtime::kRandomStart.increment);
    const uint64_t w = c.window, r = c.rejected_at;
    const std::pair<uint64_t, uint64_t> runs[] = {
        {0, c.draws},          {0, w},         {w, w},           {3, 100},
        {w - 10, 20},          {r - 1, 1},     {r, 1},           {r + 1, w},
        {r / w * w, r},        {w + 1, 3 * w}, {c.draws - 5, 9}, {c.draws + 1, w},
        {r - 2 * w, 2 * w + 1}};
    for (const WalkPath path : kWalkPaths) {
      if (path == WalkPath::kOneAtATime || !WalkPathAvailable(path)) continue;
      ASSERT_TRUE(SetWalkPath(path));
      for (const int threads : {3, 8})
        for (const bool whole : {true, false}) {
          RejectedAhead ahead;
          FinishWalkThreads();
          ASSERT_TRUE(ahead.Start(g, c.draws, w, threads));
          if (whole) {
            // Waits for the background count to finish on its own.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!WalkThreadsIdle() && std::chrono::steady_clock::now() < deadline)
              std::this_thread::yield();
            ASSERT_TRUE(WalkThreadsIdle());
          }
          for (const auto& [first, n] : runs) {
            runtime::Pcg32 from = g;
            runtime::AdvanceRandom(from, first);
            EXPECT_EQ(ahead.Count(from, n, threads), RejectedOneByOne(from, n))
                << WalkPathName(path) << ", window " << w << ", " << threads << " threads, "
                << (whole ? "whole" : "cut") << ": draws " << first << " + " << n;
          }
          if (whole) {
            EXPECT_GE(ahead.taken(), c.draws) << WalkPathName(path);
          }
        }
    }
  }
  SetWalkPath(WalkPath::kOneAtATime);
}

// Looks from the start, with any jumps left, in small rounds of counting.
constexpr SaturationSizes kSmallSaturation = {0, 1, 1 << 12};
// Splits walks of 4096 jumps or more, in rounds of 65536 jumps a thread.
constexpr SplitSizes kSmallSplit = {4096, 1 << 16, 1024, 128, 0};

// Everything a walk starts from: the picture, the point and current
// position, the generator.
struct Begin {
  int32_t x, y;
  runtime::Pcg32 g;
};

// The surface offsets of the point walk's closed set.
std::vector<uint32_t> PointSetOffsets() {
  std::vector<uint32_t> offsets;
  for (const uint32_t p : WalkClosedSet<kPointCorners>().points)
    offsets.push_back((p / kPointCorners.Width() + uint32_t(kPointCorners.Top())) * graph::kWidth +
                      p % kPointCorners.Width() + uint32_t(kPointCorners.Left()));
  return offsets;
}

// The surface offsets of the pixels of the point walk's closed set that the
// walk from `b` first lands on at a jump in first..last (1 is the first
// jump), made here one jump at a time.
std::vector<uint32_t> FirstLandings(const Begin& b, int32_t first, int32_t last) {
  std::vector<uint8_t> seen(graph::kWidth * graph::kHeight, 0);
  const std::vector<uint32_t> set = PointSetOffsets();
  std::vector<uint8_t> in_set(seen.size(), 0);
  for (const uint32_t o : set) in_set[o] = 1;
  std::vector<uint32_t> out;
  runtime::Pcg32 g = b.g;
  int32_t x = b.x, y = b.y;
  for (int32_t j = 1; j <= last; ++j) {
    const Corner c = kPointCorners.corner[runtime::RandomBelow(g, 3)];
    x = Low16(Midpoint(x, c.x));
    y = Low16(Midpoint(y, c.y));
    if (uint16_t(x) >= graph::kWidth || uint16_t(y) >= graph::kHeight) continue;
    const uint32_t o = uint32_t(y) * graph::kWidth + uint32_t(x);
    if (seen[o]) continue;
    seen[o] = 1;
    if (j >= first && in_set[o]) out.push_back(o);
  }
  return out;
}

class SaturatedWalkTest : public OnPathAndThreads {
 protected:
  void SetUp() override {
    OnPathAndThreads::SetUp();
    split_sizes = kSmallSplit;
    saturation_sizes = kSmallSaturation;
  }
  void TearDown() override {
    split_sizes = SplitSizes();
    saturation_sizes = SaturationSizes();
    OnPathAndThreads::TearDown();
  }

  // Walks `walk` for n jumps from `b` on `path`, on the surface as it is.
  static Outcome Continue(const Walk& walk, WalkPath path, const Begin& b, int32_t n) {
    EXPECT_TRUE(SetWalkPath(path));
    runtime::random_state = b.g;
    xp = b.x;
    yp = b.y;
    nmax = n;
    MoveTo(Low16(b.x), Low16(b.y));
    walk.run();
    return Capture();
  }

  // Fresh graphics, the walk's background, the point walk's closed set
  // black but at `holes`.
  static void Prepare(const Walk& walk, const std::vector<uint32_t>& holes) {
    int16_t d = Detect, m = 0;
    InitGraph(d, m, "");
    if (walk.background != Black) FillSurface(walk.background);
    SetColor(walk.color);
    std::vector<uint8_t> hole(graph::kWidth * graph::kHeight, 0);
    for (const uint32_t o : holes) hole[o] = 1;
    std::vector<uint32_t> black;
    for (const uint32_t o : PointSetOffsets())
      if (!hole[o]) black.push_back(o);
    PutPixelsAt(black.data(), int32_t(black.size()), Black);
  }

  // Fresh graphics showing `o`'s picture, in the walk's colour.
  static void Restore(const Walk& walk, const Outcome& o) {
    int16_t d = Detect, m = 0;
    InitGraph(d, m, "");
    for (uint16_t color = 0; color < 16; ++color) {
      std::vector<uint32_t> at;
      for (uint32_t p = 0; p < o.surface.size(); ++p)
        if (o.surface[p] == color) at.push_back(p);
      PutPixelsAt(at.data(), int32_t(at.size()), color);
    }
    SetColor(walk.color);
  }

  // Compares, telling the case; returns whether they are the same.
  static bool Expect(const Outcome& fast, const Outcome& one, const std::string& what) {
    EXPECT_TRUE(fast == one) << what << " on " << WalkPathName(Path()) << ", " << Threads()
                             << " threads: " << Difference(fast, one);
    return fast == one;
  }

  // Sets `at` to the jumps the last walk had made when it saturated, or
  // -1 when it did not, since `walks`.
  static int64_t SaturatedAt(int64_t walks) {
    return saturation_counts.walks > walks ? saturation_counts.at : -1;
  }
};

struct Start {
  int32_t x, y;
};

// (0, 0) lies in both walks' closed sets: everything it reaches is the
// set. (100, 100) and (399, 345) are settled but outside them, and
// (-100, -50) settles first: they reach more of the box before the walk
// comes into the set.
const Start kStarts[] = {{0, 0}, {100, 100}, {399, 345}, {-100, -50}};

// Dots on a picture whose closed set is black but for the pixels the walk
// itself first lands on at jumps T / 2..T: saturated early (T = 0, nothing
// left: at the first look), or after T (inside a later split round), from
// every kind of start; the same walks ending 1, 2, 3, 40 and 1000 jumps
// after the look that finds them saturated.
TEST_P(SaturatedWalkTest, DotsSaturatedEarlyAndLate) {
  const Walk& walk = kWalks[1];
  ASSERT_EQ(std::string(walk.name), "points");
  static std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, Outcome> one_at_a_time;
  for (const Start& s : kStarts)
    for (const int32_t t : {0, 3000, 300000}) {
      const Begin b = {s.x, s.y, runtime::kRandomStart};
      const std::vector<uint32_t> holes = FirstLandings(b, t / 2, t);
      auto both = [&](int32_t n) {
        auto it = one_at_a_time.find({s.x, s.y, t, n});
        if (it == one_at_a_time.end()) {
          Prepare(walk, holes);
          it = one_at_a_time
                   .emplace(std::make_tuple(s.x, s.y, t, n),
                            Continue(walk, WalkPath::kOneAtATime, b, n))
                   .first;
        }
        Prepare(walk, holes);
        return Expect(Continue(walk, Path(), b, n), it->second,
                      "dots from (" + std::to_string(s.x) + ", " + std::to_string(s.y) +
                          "), holes to " + std::to_string(t) + ", " + std::to_string(n) + " jumps");
      };
      const int64_t walks = saturation_counts.walks;
      if (!both(2000000)) return;
      const int64_t at = SaturatedAt(walks);
      ASSERT_GE(at, t) << "saturated with holes left, from (" << s.x << ", " << s.y << ")";
      for (const int64_t after : {1, 2, 3, 40, 1000})
        if (!both(int32_t(at + after))) return;
    }
}

// Walks on a complete picture (the lines': a long walk's on the path under
// test, which long_walk_test holds to one jump at a time; the dots': their
// closed set painted black and a short walk on it), from where the walk
// before ended and from the box's top left point in the
// closed set, saturate at their first look, also when they end a few jumps
// after it, and count the rejected draw among the jumps they make at once
// exactly: in the middle, among the last few dozen draws (which give the end
// point), as the last of them, and as the draw of the last jump, made one at
// a time. A start outside the closed set comes last: it draws what it
// reaches before it comes into the set.
TEST_P(SaturatedWalkTest, OnACompletePicture) {
  constexpr int32_t kLong = 1 << 28;
  constexpr uint32_t kDraw = 700000;
  static std::map<std::tuple<std::string, int32_t, int32_t, uint64_t, int32_t>, Outcome> after;
  for (const Walk& walk : kWalks) {
    int64_t walks = saturation_counts.walks;
    const bool dots = walk.run == PointWalk;
    if (dots) Prepare(walk, {});
    const Begin start = {100, 100, runtime::kRandomStart};
    const Outcome first = dots ? Continue(walk, Path(), start, 1200000)
                               : WalkOnce(walk, Path(), 100, 100, kLong, runtime::kRandomStart);
    ASSERT_GT(SaturatedAt(walks), 0) << walk.name << ": the long walk did not saturate";
    const runtime::Pcg32 left = {first.state, runtime::kRandomStart.increment};
    const runtime::Pcg32 rejecting = RejectingAt(kDraw, 9, runtime::kRandomStart.increment);
    // The walks go on on the long walk's surface, and its record of
    // segments; the one-at-a-time walks they are held to come after them,
    // each on the long walk's picture restored.
    struct Made {
      Begin b;
      int32_t n;
      Outcome fast;
    };
    std::vector<Made> made;
    auto go_on = [&](const Begin& b, int32_t n) {
      made.push_back({b, n, Continue(walk, Path(), b, n)});
      return SaturatedAt(walks);
    };
    // The closed set holds the box's top left point, the fixed point of
    // corner 0's jump.
    const Triangle corners = walk.run == PointWalk ? kPointCorners : kLineCorners;
    for (const Begin& b :
         {Begin{first.x, first.y, left}, Begin{corners.Left(), corners.Top(), left}}) {
      walks = saturation_counts.walks;
      const int64_t at = go_on(b, 600000);
      ASSERT_GT(at, 0) << walk.name << ": the walk on the complete picture did not saturate";
      // Ending with the look's jump, or saturated with a few jumps left.
      for (const int64_t more : {1, 2, 3, 40}) {
        walks = saturation_counts.walks;
        const int64_t also_at = go_on(b, int32_t(at + more));
        if (more > 1) {
          EXPECT_GT(also_at, 0) << walk.name << ", " << at + more << " jumps";
        }
      }
    }
    // Jump j takes draw j - 1 up to the rejected draw, draw j after it.
    for (const int32_t n : {int32_t(kDraw), int32_t(kDraw) + 1, int32_t(kDraw) + 2,
                            int32_t(kDraw) + 5, int32_t(kDraw) + 30, int32_t(kDraw) + 100000}) {
      const int64_t rejected = saturation_counts.rejected;
      walks = saturation_counts.walks;
      const int64_t at = go_on(Begin{first.x, first.y, rejecting}, n);
      ASSERT_GT(at, 0) << walk.name << ", " << n << " jumps: did not saturate";
      ASSERT_LT(at, int64_t(kDraw)) << "saturated after the rejected draw";
      EXPECT_EQ(saturation_counts.rejected - rejected, n >= int32_t(kDraw) + 2 ? 1 : 0)
          << walk.name << ", " << n << " jumps";
    }
    go_on(Begin{100, 100, left}, 600000);
    for (const Made& m : made) {
      const auto key = std::make_tuple(std::string(walk.name), m.b.x, m.b.y, m.b.g.state, m.n);
      auto found = after.find(key);
      if (found == after.end()) {
        Restore(walk, first);
        found = after.emplace(key, Continue(walk, WalkPath::kOneAtATime, m.b, m.n)).first;
      }
      if (!Expect(m.fast, found->second,
                  std::string(walk.name) + " after the long walk, from (" + std::to_string(m.b.x) +
                      ", " + std::to_string(m.b.y) + "), " + std::to_string(m.n) + " jumps"))
        return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PathsAndThreads, SaturatedWalkTest,
                         testing::Combine(testing::Values(WalkPath::kPortable, WalkPath::kAvx2,
                                                          WalkPath::kAvx512, WalkPath::kSimd128),
                                          testing::Values(1, 2, 3, 8)),
                         PathAndThreadsName);

}  // namespace
