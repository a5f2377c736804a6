// rejected_draw.h: generator states with a chosen output, among them the
// states whose draw RandomBelow(g, 3) rejects, built by hand rather than
// searched for.
#pragma once

#include <cstdint>

#include "runtime/random.h"

// A state whose output is `out`. The output is bits 27..58 of
// state ^ (state >> 18), rotated right by bits 59..63 (the rotation): so
// bits 27..58 are taken from the top down, each the wanted bit xor the bit
// 18 places above it, which is already fixed. Bits 0..26 are free.
inline uint64_t StateWithOutput(uint32_t out, uint32_t rotation, uint32_t low_bits) {
  const uint32_t r = rotation & 31;
  const uint32_t wanted = (out << r) | (out >> ((32 - r) & 31));
  uint64_t s = uint64_t(r) << 59 | (low_bits & ((1u << 27) - 1));
  for (int t = 31; t >= 0; --t) {
    const uint64_t above = 45 + t < 64 ? s >> (45 + t) & 1 : 0;
    s |= ((wanted >> t & 1) ^ above) << (27 + t);
  }
  return s;
}

// A state whose output is 0, the one output the choice in 0..2 rejects.
inline uint64_t RejectedState(uint32_t rotation, uint32_t low_bits) {
  return StateWithOutput(0, rotation, low_bits);
}

// A generator whose draw number `draw` (0 is the next) is rejected: the LCG
// run backwards from a rejected state by jump-ahead of 2^64 - draw steps.
inline runtime::Pcg32 RejectingAt(uint32_t draw, uint32_t rotation, uint64_t increment) {
  runtime::Pcg32 g = {RejectedState(rotation, 0x5A5A5A5 + rotation), increment};
  runtime::AdvanceRandom(g, 0 - uint64_t(draw));
  return g;
}
