// landings_simd128.h: where the jumps of four half blocks land, with
// WebAssembly's 128-bit SIMD, for the kernels of the web build's SIMD module.
//
// The closed form of walk/landings.h for the triangle kT, in box
// coordinates. WebAssembly's SIMD shifts every lane by the same count, so a
// vector here does not hold the jumps of one half block, as the x86-64
// kernels' do, but the same jump j of four consecutive half blocks, one a
// lane, each from its own start point: the shift by j is then one count.
// The start points come from the scalar EndHalfBlock, a few operations a
// half block, while the vectors compute the landings in between. Include
// it from files compiled with -msimd128 only; internal linkage.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

#include "walk/landings.h"
#include "walk/random_lanes_simd128.h"

namespace {

// v times c, without a multiply when c is 1.
template <uint32_t c>
inline v128_t TimesSimd128(v128_t v) {
  if constexpr (c == 1)
    return v;
  else
    return wasm_i32x4_mul(v, wasm_i32x4_splat(int32_t(c)));
}

// Weigh32 of walk/landings.h, lane by lane.
template <uint32_t c0, uint32_t c1, uint32_t c2>
inline v128_t WeighSimd128(v128_t one, v128_t two, uint32_t low) {
  constexpr uint32_t d1 = c1 - c0, d2 = c2 - c0;
  v128_t sum;
  if constexpr (d1 == 0 && d2 == 0)
    sum = wasm_i32x4_splat(0);
  else if constexpr (d1 == 0)
    sum = TimesSimd128<d2>(two);
  else if constexpr (d2 == 0)
    sum = TimesSimd128<d1>(one);
  else if constexpr (d1 == 2 * d2)
    sum = TimesSimd128<d2>(wasm_i32x4_add(wasm_i32x4_shl(one, 1), two));
  else if constexpr (d2 == 2 * d1)
    sum = TimesSimd128<d1>(wasm_i32x4_add(one, wasm_i32x4_shl(two, 1)));
  else
    sum = wasm_i32x4_add(TimesSimd128<d1>(one), TimesSimd128<d2>(two));
  if constexpr (c0 != 0)
    sum = wasm_i32x4_add(sum, TimesSimd128<c0>(wasm_i32x4_splat(int32_t(low))));
  return sum;
}

// Four half blocks: their start points and their choice masks (bits 0..15),
// a lane each.
struct QuarterSimd128 {
  v128_t u, v, one, two;
};

// The half blocks from (u, v) with the given masks, `halves` of them (2 or
// 4): the start of each is where the one before ends. With 2, lanes 2 and 3
// repeat lanes 0 and 1, so that they land where those do. Leaves (u, v)
// where the last half block ends.
template <Triangle kT>
inline QuarterSimd128 StartQuarterSimd128(uint32_t& u, uint32_t& v, const uint32_t (&one)[4],
                                          const uint32_t (&two)[4], int halves) {
  uint32_t start_u[4], start_v[4], lane_one[4], lane_two[4];
  for (int h = 0; h < 4; ++h) {
    const int from = h < halves ? h : h - 2;
    lane_one[h] = one[from];
    lane_two[h] = two[from];
    if (h < halves) {
      start_u[h] = u;
      start_v[h] = v;
      EndHalfBlock<kT>(u, v, one[h], two[h]);
    } else {
      start_u[h] = start_u[from];
      start_v[h] = start_v[from];
    }
  }
  return {wasm_u32x4_make(start_u[0], start_u[1], start_u[2], start_u[3]),
          wasm_u32x4_make(start_v[0], start_v[1], start_v[2], start_v[3]),
          wasm_u32x4_make(lane_one[0], lane_one[1], lane_one[2], lane_one[3]),
          wasm_u32x4_make(lane_two[0], lane_two[1], lane_two[2], lane_two[3])};
}

struct LandingsSimd128 {
  v128_t u, v;
};

// Where each of the four half blocks is after its first j jumps (0..16):
// the start point for j = 0.
template <Triangle kT, int j>
inline LandingsSimd128 LandSimd128(const QuarterSimd128& q) {
  constexpr uint32_t low = (uint32_t(1) << j) - 1;
  // Hidden, so that the compiler does not fold a shift of the masked masks
  // into a second constant: engines build every constant where it is used.
  const v128_t low_v = OpaqueSimd128(wasm_i32x4_splat(int32_t(low)));
  const v128_t one = wasm_v128_and(q.one, low_v), two = wasm_v128_and(q.two, low_v);
  return {wasm_u32x4_shr(
              wasm_i32x4_add(q.u, WeighSimd128<kT.U(0), kT.U(1), kT.U(2)>(one, two, low)), j),
          wasm_u32x4_shr(
              wasm_i32x4_add(q.v, WeighSimd128<kT.V(0), kT.V(1), kT.V(2)>(one, two, low)), j)};
}

}  // namespace
