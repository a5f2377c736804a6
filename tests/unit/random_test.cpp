// The generator: a fixed sequence from its fixed start, and choices that
// are uniform without bias.

#include "runtime/random.h"

#include <gtest/gtest.h>

#include <vector>

#include "rejected_draw.h"
#include "walk/random_lanes.h"

namespace {

// The program's generator starts from the same state on every run and
// gives the same numbers with every compiler: these are the first outputs
// of PCG32 XSH-RR from that state, worked out independently.
TEST(Random, FixedSequenceFromTheFixedStart) {
  runtime::Pcg32 g = runtime::kRandomStart;
  const std::vector<uint32_t> expected = {0x152ca78d, 0x027c6003, 0xcb07bbf3,
                                          0xf98befee, 0x1cd777e3, 0xa4e29590};
  std::vector<uint32_t> got;
  for (size_t n = 0; n < expected.size(); ++n) got.push_back(runtime::NextRandom32(g));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(runtime::random_state.state, runtime::kRandomStart.state);

  g = runtime::kRandomStart;
  std::vector<uint32_t> choices;
  for (int n = 0; n < 6; ++n) choices.push_back(runtime::RandomBelow(g, 3));
  EXPECT_EQ(choices, (std::vector<uint32_t>{0, 0, 2, 2, 0, 1}));
}

// Chi-square of `draws` choices in 0..n-1 against the uniform distribution.
double ChiSquare(uint32_t n, int draws, uint32_t classes) {
  runtime::Pcg32 g = runtime::kRandomStart;
  std::vector<double> count(classes, 0.0);
  for (int d = 0; d < draws; ++d) {
    const uint32_t v = runtime::RandomBelow(g, n);
    EXPECT_LT(v, n);
    count[v % classes] += 1;
  }
  double chi = 0;
  for (double c : count) {
    const double e = double(draws) / classes;
    chi += (c - e) * (c - e) / e;
  }
  return chi;
}

// Every value of a small range comes up equally often (chi-square well
// below the 0.1% critical value for its degrees of freedom).
TEST(Random, UniformOverSmallRanges) {
  EXPECT_LT(ChiSquare(3, 300000, 3), 13.8);
  EXPECT_LT(ChiSquare(10, 300000, 10), 27.9);
}

// For n = 3 * 2^30 a plain multiply-and-shift gives every third value twice
// as many chances (half the draws would be multiples of 3); the rejection
// step removes that bias.
TEST(Random, NoBiasForLargeRanges) { EXPECT_LT(ChiSquare(0xC0000000u, 300000, 3), 13.8); }

}  // namespace

// Jump-ahead: a leap of n steps lands where n draws do, and a leap of
// 2^64 - n steps goes back to the start.
TEST(Random, LeapsLandWhereDrawsDo) {
  for (const uint64_t n : {0ull, 1ull, 2ull, 31ull, 32ull, 33ull, 1000ull, 65537ull}) {
    runtime::Pcg32 stepped = runtime::kRandomStart;
    for (uint64_t d = 0; d < n; ++d) runtime::NextRandom32(stepped);
    runtime::Pcg32 leapt = runtime::kRandomStart;
    runtime::AdvanceRandom(leapt, n);
    EXPECT_EQ(leapt.state, stepped.state) << n;
    runtime::AdvanceRandom(leapt, 0 - n);
    EXPECT_EQ(leapt.state, runtime::kRandomStart.state) << n;
  }
}

// The steps between two states are the leap from one to the other, on
// either stream, for counts with high and low bits set, and 0 from a state
// to itself.
TEST(Random, StepsBetweenAreTheLeap) {
  for (const uint64_t increment :
       {uint64_t(runtime::kRandomStart.increment), uint64_t(0x2545F4914F6CDD1Dull)})
    for (const uint64_t n : {0ull, 1ull, 2ull, 3ull, 1000ull, 1ull << 40, (1ull << 63) + 12345,
                             ~0ull, 0x9E3779B97F4A7C15ull}) {
      const uint64_t from = runtime::kRandomStart.state ^ n;
      const uint64_t to = runtime::Leaped(runtime::LeapOf(n), from, increment);
      EXPECT_EQ(runtime::StepsBetween(from, to, increment), n) << n;
    }
}

// The generator's own choice around the outputs where it changes: states
// built to give each output, drawn from by RandomBelow itself and by a
// block's masks. Output 0 is rejected: RandomBelow draws again.
TEST(Random, ChoiceChangesAtItsThresholds) {
  struct Case {
    uint32_t out, choice;
  };
  const Case cases[] = {{1, 0},
                        {lanes::kChoiceOneFrom - 1, 0},
                        {lanes::kChoiceOneFrom, 1},
                        {lanes::kChoiceTwoFrom - 1, 1},
                        {lanes::kChoiceTwoFrom, 2},
                        {0xFFFFFFFFu, 2}};
  const lanes::LaneTable table = lanes::MakeLaneTable(runtime::kRandomStart.increment);
  for (const Case& c : cases) {
    for (const uint32_t rotation : {0u, 7u, 31u}) {
      runtime::Pcg32 g = {StateWithOutput(c.out, rotation, 12345), runtime::kRandomStart.increment};
      runtime::Pcg32 probe = g;
      ASSERT_EQ(runtime::NextRandom32(probe), c.out) << "the built state is wrong";
      const lanes::Choices masks = lanes::DrawChoices(table, g.state);
      EXPECT_EQ((masks.one & 1) + 2 * (masks.two & 1), c.choice) << std::hex << c.out;
      EXPECT_EQ(masks.rejected & 1, 0u);
      EXPECT_EQ(runtime::RandomBelow(g, 3), c.choice) << std::hex << c.out;
      EXPECT_EQ(g.state, probe.state) << "one draw taken";
    }
  }
  runtime::Pcg32 g = {RejectedState(5, 99), runtime::kRandomStart.increment};
  EXPECT_EQ(lanes::DrawChoices(table, g.state).rejected & 1, 1u);
  runtime::Pcg32 second = g;
  runtime::NextRandom32(second);
  const uint32_t want = runtime::RandomBelow(second, 3);
  EXPECT_EQ(runtime::RandomBelow(g, 3), want) << "the choice of the next draw";
  EXPECT_EQ(g.state, second.state) << "two draws taken";
}

// A block's masks say what 32 calls of RandomBelow(g, 3) choose, for
// generators with different increments.
TEST(Random, BlockChoicesAreTheDraws) {
  for (const uint64_t increment :
       {uint64_t(runtime::kRandomStart.increment), uint64_t(0x0123456789ABCDEFULL)}) {
    const lanes::LaneTable table = lanes::MakeLaneTable(increment);
    runtime::Pcg32 g = {runtime::kRandomStart.state, increment};
    for (int block = 0; block < 200; ++block) {
      const lanes::Choices c = lanes::DrawChoices(table, g.state);
      ASSERT_EQ(c.rejected, 0u);
      const uint64_t next = table.block_mul * g.state + table.block_add;
      for (int l = 0; l < lanes::kLanes; ++l) {
        const uint32_t expected = runtime::RandomBelow(g, 3);
        ASSERT_EQ((c.one >> l & 1) + 2 * (c.two >> l & 1), expected) << block << " " << l;
      }
      ASSERT_EQ(g.state, next);
    }
  }
}
