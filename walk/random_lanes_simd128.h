// random_lanes_simd128.h: a block's 32 choices with WebAssembly's 128-bit
// SIMD, for the kernels of the web build's SIMD module. Offers the same masks
// as DrawChoices, from the same jump-ahead table, four draws to a vector.
// Include it from files compiled with -msimd128 only (the SIMD module's
// kernel files and its tests); everything here has internal linkage. Never
// touches the program's generator.
//
// WebAssembly's SIMD has no 64-bit multiply that engines make one
// instruction, and no shift by a count per lane, which the generator's
// output rotation needs. So:
// - the states mul * s + add come from 32-bit halves: with the block's
//   state s the same in every lane, mul_low * s_low is one widening
//   multiply, and the cross terms, which reach only the high half, two
//   32-bit multiplies;
// - the rotation right by r of the 32-bit x is a rotation left by k = (32 -
//   r) mod 32, and that is a widening multiply too: x * 2^k has x shifted
//   left by k in its low half and the bits shifted out in its high half,
//   whose or is the rotation (k = 0 included). 2^k is made a byte at a time
//   by a table lookup (swizzle) of 1, 2, 4, ..., 128 at 0..7 and 0 from 8 on,
//   indexed for byte b by (k - 8 b) mod 32, that is (32 - 8 b - r) mod 32:
//   in 0..7 for the byte that holds bit k, in 8..31 for every other.
// Each step is written with the operations engines make one or two
// instructions on x86-64 (no byte shuffles of two vectors, whose masks
// they build again on every use).
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

#include "walk/random_lanes.h"

namespace {

struct Simd128Lanes {
  v128_t mul_low[8], mul_high[8];  // draws 4q..4q+3's multipliers, in 32-bit halves
  v128_t add_low[8], add_high[8];  // and their increments
};

inline Simd128Lanes LoadLanesSimd128(const lanes::LaneTable& t) {
  Simd128Lanes v;
  for (int q = 0; q < 8; ++q) {
    const uint64_t* m = t.mul + 4 * q;
    const uint64_t* a = t.add + 4 * q;
    v.mul_low[q] = wasm_u32x4_make(uint32_t(m[0]), uint32_t(m[1]), uint32_t(m[2]), uint32_t(m[3]));
    v.mul_high[q] = wasm_u32x4_make(uint32_t(m[0] >> 32), uint32_t(m[1] >> 32),
                                    uint32_t(m[2] >> 32), uint32_t(m[3] >> 32));
    v.add_low[q] = wasm_u32x4_make(uint32_t(a[0]), uint32_t(a[1]), uint32_t(a[2]), uint32_t(a[3]));
    v.add_high[q] = wasm_u32x4_make(uint32_t(a[0] >> 32), uint32_t(a[1] >> 32),
                                    uint32_t(a[2] >> 32), uint32_t(a[3] >> 32));
  }
  return v;
}

// `v` as it is, but hidden from the compiler's rewriting where the rewrite
// costs in engines: a signed comparison of flipped values made an unsigned
// one (four instructions in V8 against one), a shift folded into a second
// constant (engines build a constant at every use).
inline v128_t OpaqueSimd128(v128_t v) {
  __asm__("" : "+r"(v));
  return v;
}

// The widening multiplies, written as the instruction itself: the compiler
// turns a widening multiply whose operand it can see is a splat into a full
// 64-bit multiply, which engines make three multiplies and more.
inline v128_t ExtMulLowSimd128(v128_t a, v128_t b) {
  v128_t product;
  __asm__("local.get %1\n\tlocal.get %2\n\ti64x2.extmul_low_i32x4_u\n\tlocal.set %0"
          : "=r"(product)
          : "r"(a), "r"(b));
  return product;
}
inline v128_t ExtMulHighSimd128(v128_t a, v128_t b) {
  v128_t product;
  __asm__("local.get %1\n\tlocal.get %2\n\ti64x2.extmul_high_i32x4_u\n\tlocal.set %0"
          : "=r"(product)
          : "r"(a), "r"(b));
  return product;
}

// The outputs of draws 4q..4q+3 from the block's state, given as its halves
// in every lane.
inline v128_t OutputsSimd128(const Simd128Lanes& t, v128_t s_low, v128_t s_high, int q) {
  // The states, two to a vector.
  const v128_t cross = wasm_i32x4_add(
      wasm_i32x4_add(wasm_i32x4_mul(s_high, t.mul_low[q]), wasm_i32x4_mul(s_low, t.mul_high[q])),
      t.add_high[q]);
  const v128_t s01 = wasm_i64x2_add(ExtMulLowSimd128(s_low, t.mul_low[q]),
                                    wasm_i32x4_shuffle(t.add_low[q], cross, 0, 4, 1, 5));
  const v128_t s23 = wasm_i64x2_add(ExtMulHighSimd128(s_low, t.mul_low[q]),
                                    wasm_i32x4_shuffle(t.add_low[q], cross, 2, 6, 3, 7));
  // The xorshifted values, in the low halves, packed to four lanes.
  const v128_t x01 = wasm_u64x2_shr(wasm_v128_xor(wasm_u64x2_shr(s01, 18), s01), 27);
  const v128_t x23 = wasm_u64x2_shr(wasm_v128_xor(wasm_u64x2_shr(s23, 18), s23), 27);
  const v128_t x = wasm_i32x4_shuffle(x01, x23, 0, 2, 4, 6);
  // The rotation r, the state's top 5 bits, in every byte of its lane.
  const v128_t r = wasm_i32x4_mul(wasm_u32x4_shr(wasm_i32x4_shuffle(s01, s23, 1, 3, 5, 7), 27),
                                  wasm_i32x4_splat(0x01010101));
  const v128_t index =
      wasm_v128_and(wasm_i8x16_sub(wasm_i32x4_splat(0x08101820), r), wasm_i8x16_splat(31));
  const v128_t power = wasm_i8x16_swizzle(
      wasm_i8x16_make(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0), index);
  const v128_t p01 = ExtMulLowSimd128(x, power);
  const v128_t p23 = ExtMulHighSimd128(x, power);
  return wasm_v128_or(wasm_i32x4_shuffle(p01, p23, 0, 2, 4, 6),
                      wasm_i32x4_shuffle(p01, p23, 1, 3, 5, 7));
}

// A half block's 16 bits from four vectors of four lanes' all-ones or zero,
// in lane order.
inline uint32_t BitsSimd128(v128_t a, v128_t b, v128_t c, v128_t d) {
  return wasm_i8x16_bitmask(
      wasm_i8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(a, b), wasm_i16x8_narrow_i32x4(c, d)));
}

// The choices of the block whose state is `state`, as DrawChoices gives
// them, but for the rejected draws: only whether there is one.
struct Simd128Choices {
  uint32_t one, two;
  bool rejected;
};

inline Simd128Choices DrawChoicesSimd128(const Simd128Lanes& t, uint64_t state) {
  const v128_t s_low = wasm_i32x4_splat(int32_t(uint32_t(state)));
  const v128_t s_high = wasm_i32x4_splat(int32_t(uint32_t(state >> 32)));
  // Unsigned comparisons as signed ones of the outputs with their top bit
  // flipped: out >= from is flipped > (from - 1) flipped.
  const v128_t sign = wasm_i32x4_splat(INT32_MIN);
  const v128_t above_one = wasm_i32x4_splat(int32_t((lanes::kChoiceOneFrom - 1) ^ 0x80000000u));
  const v128_t above_two = wasm_i32x4_splat(int32_t((lanes::kChoiceTwoFrom - 1) ^ 0x80000000u));
  uint32_t one_bits = 0, two_bits = 0;
  v128_t least = wasm_i32x4_splat(-1);
  for (int h = 0; h < 2; ++h) {
    v128_t at_least_one[4], two[4];
    for (int e = 0; e < 4; ++e) {
      const v128_t out = OutputsSimd128(t, s_low, s_high, 4 * h + e);
      const v128_t flipped = OpaqueSimd128(wasm_v128_xor(out, sign));
      at_least_one[e] = wasm_i32x4_gt(flipped, above_one);
      two[e] = wasm_i32x4_gt(flipped, above_two);
      least = wasm_u32x4_min(least, out);
    }
    one_bits |= BitsSimd128(at_least_one[0], at_least_one[1], at_least_one[2], at_least_one[3])
                << (16 * h);
    two_bits |= BitsSimd128(two[0], two[1], two[2], two[3]) << (16 * h);
  }
  return {one_bits & ~two_bits, two_bits,
          wasm_v128_any_true(wasm_i32x4_eq(least, wasm_i32x4_splat(0)))};
}

// The draws of up to two blocks from state `state`, as the kernels take
// them: how many blocks can be made at once (0 when the first holds a
// rejected draw, 1 when only one may be made or the second holds one), the
// choice masks of their half blocks, the state after them and the last
// jump's corner.
struct Simd128Pair {
  int32_t blocks;
  uint32_t one[4], two[4];  // half block h's masks, bits 0..15
  uint64_t state;
  int32_t corner;
};

inline Simd128Pair DrawPairSimd128(const Simd128Lanes& t, const lanes::LaneTable& table,
                                   uint64_t state, int32_t room) {
  Simd128Pair p = {0, {0, 0, 0, 0}, {0, 0, 0, 0}, state, 0};
  for (int b = 0; b < 2 && b < room; ++b) {
    const Simd128Choices c = DrawChoicesSimd128(t, p.state);
    if (c.rejected) break;
    p.one[2 * b] = c.one & 0xFFFF;
    p.one[2 * b + 1] = c.one >> 16;
    p.two[2 * b] = c.two & 0xFFFF;
    p.two[2 * b + 1] = c.two >> 16;
    p.corner = int32_t(c.one >> 31) + 2 * int32_t(c.two >> 31);
    p.state = table.block_mul * p.state + table.block_add;
    p.blocks = b + 1;
  }
  return p;
}

}  // namespace
