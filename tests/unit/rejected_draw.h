// rejected_draw.h: generator states whose draw RandomBelow(g, 3) rejects,
// built by hand rather than searched for.
#pragma once

#include <cstdint>

#include "runtime/random.h"

// A state whose output is 0, the one output the choice in 0..2 rejects. The
// output's 32 bits are bits 27..58 of state ^ (state >> 18), rotated by bits
// 59..63; they vanish when bits 27..58 equal bits 45..76, that is: 46..58 and
// 28..40 clear, 41..45 a copy of the rotation 59..63, 27 a copy of 63. Bits
// 0..26 are free.
inline uint64_t RejectedState(uint32_t rotation, uint32_t low_bits) {
  const uint64_t r = rotation & 31;
  return (low_bits & ((1u << 27) - 1)) | (r >> 4) << 27 | r << 41 | r << 59;
}

// A generator whose draw number `draw` (0 is the next) is rejected: the LCG
// run backwards from a rejected state by jump-ahead of 2^64 - draw steps.
inline runtime::Pcg32 RejectingAt(uint32_t draw, uint32_t rotation, uint64_t increment) {
  runtime::Pcg32 g = {RejectedState(rotation, 0x5A5A5A5 + rotation), increment};
  runtime::AdvanceRandom(g, 0 - uint64_t(draw));
  return g;
}
