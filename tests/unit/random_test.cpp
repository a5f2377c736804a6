// The generator: a fixed sequence from its fixed start, and choices that
// are uniform without bias.

#include "runtime/random.h"

#include <gtest/gtest.h>

#include <vector>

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
  EXPECT_LT(ChiSquare(1, 1000, 1), 1e-9);
  EXPECT_LT(ChiSquare(10, 300000, 10), 27.9);
}

// For n = 3 * 2^30 a plain multiply-and-shift gives every third value twice
// as many chances (half the draws would be multiples of 3); the rejection
// step removes that bias.
TEST(Random, NoBiasForLargeRanges) { EXPECT_LT(ChiSquare(0xC0000000u, 300000, 3), 13.8); }

}  // namespace
