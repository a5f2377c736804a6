// random_lanes_avx512.h: a block's 32 choices with AVX-512, for the kernels
// built for it. Offers the same masks as DrawChoices, from the same
// jump-ahead table, in four 8-lane vectors of states, as mask registers for
// kernels that keep the whole block in vector registers. Everything here has
// internal linkage and carries the AVX-512 target itself, so that including
// it never gives other code a copy built for these instructions. Include it
// from x86-64 kernel files only.
#pragma once

// GCC 12 takes the intrinsics' deliberately undefined start values for
// uninitialised variables (its bug 105593); nothing here reads one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "walk/random_lanes.h"

#define CHAOS_TARGET_AVX512 __attribute__((target("avx512f,avx512cd,avx512dq,avx512vl,avx512bw")))

namespace {

struct Avx512Lanes {
  __m512i mul[4];
  __m512i add[4];
  __m512i block_mul, block_add;  // the leap over a whole block, in every lane
};

CHAOS_TARGET_AVX512 inline Avx512Lanes LoadLanesAvx512(const lanes::LaneTable& t) {
  Avx512Lanes v;
  for (int q = 0; q < 4; ++q) {
    v.mul[q] = _mm512_load_si512(t.mul + 8 * q);
    v.add[q] = _mm512_load_si512(t.add + 8 * q);
  }
  v.block_mul = _mm512_set1_epi64(int64_t(t.block_mul));
  v.block_add = _mm512_set1_epi64(int64_t(t.block_add));
  return v;
}

// The outputs of lanes 8q..8q+7 from the block's state s (in every lane), in
// the low halves of the 64-bit lanes; the rotation count sits in the low
// half too, so the high halves rotate by 0 and are ignored.
CHAOS_TARGET_AVX512 inline __m512i OutputsAvx512(const Avx512Lanes& t, __m512i s, int q) {
  const __m512i old = _mm512_add_epi64(_mm512_mullo_epi64(s, t.mul[q]), t.add[q]);
  const __m512i xorshifted =
      _mm512_srli_epi64(_mm512_xor_si512(_mm512_srli_epi64(old, 18), old), 27);
  return _mm512_rorv_epi32(xorshifted, _mm512_srli_epi64(old, 59));
}

// A block's choices as masks, half a block each: bit j of one[h] stands for
// draw 16 h + j.
struct Avx512Masks {
  __mmask16 one[2];  // the draw chose 1
  __mmask16 two[2];  // the draw chose 2
  __mmask16 rejected[2];
};

// The choices of the block whose state is s, in every lane.
CHAOS_TARGET_AVX512 inline Avx512Masks DrawMasksAvx512(const Avx512Lanes& t, __m512i s) {
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i from_one = _mm512_set1_epi32(int32_t(lanes::kChoiceOneFrom));
  const __m512i from_two = _mm512_set1_epi32(int32_t(lanes::kChoiceTwoFrom));
  Avx512Masks m;
  for (int h = 0; h < 2; ++h) {
    const __m512i out =
        _mm512_permutex2var_epi32(OutputsAvx512(t, s, 2 * h), even, OutputsAvx512(t, s, 2 * h + 1));
    const __mmask16 at_least_one = _mm512_cmpge_epu32_mask(out, from_one);
    m.two[h] = _mm512_cmpge_epu32_mask(out, from_two);
    m.one[h] = _kandn_mask16(m.two[h], at_least_one);
    m.rejected[h] = _mm512_testn_epi32_mask(out, out);
  }
  return m;
}

// The state a whole block on.
CHAOS_TARGET_AVX512 inline __m512i NextBlockAvx512(const Avx512Lanes& t, __m512i s) {
  return _mm512_add_epi64(_mm512_mullo_epi64(s, t.block_mul), t.block_add);
}

}  // namespace
