// random.h: the program's pseudo-random generator.
//
// A PCG32 generator (64-bit LCG state, XSH-RR output) with a fixed starting
// state, and an unbiased choice in 0..n-1 by Lemire's multiply-and-reject
// method. The same calls give the same numbers with every compiler and
// platform. Never seeds itself from the clock or the system; one thread only.
#pragma once

#include <cstdint>

namespace runtime {

struct Pcg32 {
  uint64_t state;      // LCG state
  uint64_t increment;  // odd LCG increment, fixed per stream
};

// The generator the walks draw from; starts at the fixed state below.
extern Pcg32 random_state;

constexpr Pcg32 kRandomStart = {0x853c49e6748fea9bULL, 0xda3e39cb94b95bdbULL};

// Returns the next 32 uniformly distributed bits.
inline uint32_t NextRandom32(Pcg32& g) {
  const uint64_t old = g.state;
  g.state = old * 6364136223846793005ULL + g.increment;
  const uint32_t xorshifted = uint32_t(((old >> 18) ^ old) >> 27);
  const uint32_t rot = uint32_t(old >> 59);
  return (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
}

// Returns a uniform integer in 0..n-1 (n >= 1), without modulo bias.
inline uint32_t RandomBelow(Pcg32& g, uint32_t n) {
  uint64_t m = uint64_t(NextRandom32(g)) * n;
  if (uint32_t(m) < n) {
    const uint32_t threshold = (0u - n) % n;
    while (uint32_t(m) < threshold) m = uint64_t(NextRandom32(g)) * n;
  }
  return uint32_t(m >> 32);
}

// Returns a uniform integer in 0..n-1 from the program's generator.
inline uint32_t Random(uint32_t n) { return RandomBelow(random_state, n); }

}  // namespace runtime
