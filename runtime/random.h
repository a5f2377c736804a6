// random.h: the program's pseudo-random generator.
//
// A PCG32 generator (64-bit LCG state, XSH-RR output) with a fixed starting
// state, and an unbiased choice in 0..n-1 by Lemire's multiply-and-reject
// method. The same calls give the same numbers with every compiler and
// platform. Never seeds itself from the clock or the system; one thread only.
//
// Also offers jump-ahead: n steps of the LCG are one affine map of the state,
// so a generator can be moved n steps at once, and block kernels can draw
// many numbers of the one sequence side by side.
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

constexpr uint64_t kRandomMultiplier = 6364136223846793005ULL;

// The output of PCG32 XSH-RR for the LCG state `old`.
constexpr uint32_t RandomOutput(uint64_t old) {
  const uint32_t xorshifted = uint32_t(((old >> 18) ^ old) >> 27);
  const uint32_t rot = uint32_t(old >> 59);
  return (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
}

// Returns the next 32 uniformly distributed bits.
inline uint32_t NextRandom32(Pcg32& g) {
  const uint64_t old = g.state;
  g.state = old * kRandomMultiplier + g.increment;
  return RandomOutput(old);
}

// n steps of the LCG as one map: state -> mul * state + sum * increment, with
// mul = a^n and sum = a^(n-1) + ... + a + 1 (mod 2^64), a the multiplier.
struct RandomLeap {
  uint64_t mul;
  uint64_t sum;
};

// The leap `first` followed by the leap `then`.
constexpr RandomLeap Then(RandomLeap first, RandomLeap then) {
  return {then.mul * first.mul, then.mul * first.sum + then.sum};
}

// The leap of n steps, by squaring: n may be any 64-bit count, and since the
// LCG's period is 2^64, a leap of 2^64 - n steps goes n steps back.
constexpr RandomLeap LeapOf(uint64_t n) {
  RandomLeap result = {1, 0};
  RandomLeap step = {kRandomMultiplier, 1};
  for (; n != 0; n >>= 1) {
    if (n & 1) result = Then(result, step);
    step = Then(step, step);
  }
  return result;
}

// The LCG state `leap` takes `state` to, with the stream's increment.
constexpr uint64_t Leaped(RandomLeap leap, uint64_t state, uint64_t increment) {
  return leap.mul * state + leap.sum * increment;
}

// Moves the generator n steps on at once: the state n NextRandom32 calls give.
inline void AdvanceRandom(Pcg32& g, uint64_t n) {
  g.state = Leaped(LeapOf(n), g.state, g.increment);
}

// The steps from LCG state `from` to `to` of a stream with `increment`:
// found bit by bit, since a leap of 2^b steps changes no bit below b (the
// multiplier is 1 mod 4 and the increment odd, so the period is 2^64 and
// every state is reached).
constexpr uint64_t StepsBetween(uint64_t from, uint64_t to, uint64_t increment) {
  RandomLeap leap = {kRandomMultiplier, 1};  // 2^b steps
  uint64_t steps = 0;
  for (uint64_t bit = 1; bit != 0 && from != to; bit <<= 1, leap = Then(leap, leap)) {
    if ((from ^ to) & bit) {
      from = Leaped(leap, from, increment);
      steps |= bit;
    }
  }
  return steps;
}

// Returns a uniform integer in 0..n-1 (n >= 1), without modulo bias. A draw
// is rejected (drawn again) only when the low 32 bits of output * n fall
// below 2^32 mod n; for n = 3 that threshold is 1, and since 3 is invertible
// mod 2^32, only the output 0 is ever rejected.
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
