// landings.h: where a run of settled jumps lands, in closed form, for the
// walks' vector kernels (walk/landings_avx2.h, walk/landings_avx512.h) and
// their scalar ends.
//
// Inside a walk's settled box (walk/corners.h) every midpoint is a floor,
// so j jumps from u0 land on (u0 + sum of c_i 2^(i-1)) >> j on each axis in
// box coordinates, c_i the axis's corner of jump i. With the half block's
// choice masks one and two (bit i - 1 set when jump i chose corner 1 or 2)
// and low, the j low bits, that sum is c0 low + (c1 - c0) one + (c2 - c0)
// two: the Weigh functions compute it with the fewest multiplies the
// triangle's corners allow (a term whose factor is 0 is left out, and two
// factors of which one is twice the other share one multiply), so that
// every triangle gets the operations written out for it by hand. Pure
// arithmetic; include it from kernel files only.
#pragma once

#include <cstdint>

#include "walk/corners.h"

namespace {

// c0 low + (c1 - c0) one + (c2 - c0) two in 32 bits.
template <uint32_t c0, uint32_t c1, uint32_t c2>
inline uint32_t Weigh32(uint32_t one, uint32_t two, uint32_t low) {
  constexpr uint32_t d1 = c1 - c0, d2 = c2 - c0;
  uint32_t sum;
  if constexpr (d1 == 0)
    sum = d2 * two;
  else if constexpr (d2 == 0)
    sum = d1 * one;
  else if constexpr (d1 == 2 * d2)
    sum = d2 * ((one << 1) + two);
  else if constexpr (d2 == 2 * d1)
    sum = d1 * (one + (two << 1));
  else
    sum = d1 * one + d2 * two;
  if constexpr (c0 != 0) sum += c0 * low;
  return sum;
}

// Moves (u, v), in box coordinates, to where a half block of 16 jumps from
// it ends.
template <Triangle kT>
inline void EndHalfBlock(uint32_t& u, uint32_t& v, uint32_t one, uint32_t two) {
  u = (u + Weigh32<kT.U(0), kT.U(1), kT.U(2)>(one, two, 0xFFFF)) >> 16;
  v = (v + Weigh32<kT.V(0), kT.V(1), kT.V(2)>(one, two, 0xFFFF)) >> 16;
}

}  // namespace
