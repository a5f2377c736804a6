// random_lanes_avx512.h: a block's 32 choices with AVX-512, for the kernels
// built for it. Offers the same masks as DrawChoices, from the same
// jump-ahead table, in four 8-lane vectors of states. Everything here has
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

#include "runtime/random_lanes.h"

#define CHAOS_TARGET_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw")))

namespace {

struct Avx512Lanes {
  __m512i mul[4];
  __m512i add[4];
};

CHAOS_TARGET_AVX512 inline Avx512Lanes LoadLanesAvx512(const runtime::LaneTable& t) {
  Avx512Lanes v;
  for (int q = 0; q < 4; ++q) {
    v.mul[q] = _mm512_load_si512(t.mul + 8 * q);
    v.add[q] = _mm512_load_si512(t.add + 8 * q);
  }
  return v;
}

// The 8 outputs of lanes 8q..8q+7 from the block's state s.
CHAOS_TARGET_AVX512 inline __m256i OutputsAvx512(const Avx512Lanes& t, __m512i s, int q) {
  const __m512i old = _mm512_add_epi64(_mm512_mullo_epi64(s, t.mul[q]), t.add[q]);
  const __m512i xorshifted =
      _mm512_srli_epi64(_mm512_xor_si512(_mm512_srli_epi64(old, 18), old), 27);
  // The rotation count sits in the low half of each 64-bit lane, where the
  // output is; the high halves rotate by 0 and are cut off.
  const __m512i rotated = _mm512_rorv_epi32(xorshifted, _mm512_srli_epi64(old, 59));
  return _mm512_cvtepi64_epi32(rotated);
}

CHAOS_TARGET_AVX512 inline runtime::Choices DrawChoicesAvx512(const Avx512Lanes& t, uint64_t state) {
  const __m512i s = _mm512_set1_epi64(int64_t(state));
  const __m512i low = _mm512_inserti64x4(_mm512_castsi256_si512(OutputsAvx512(t, s, 0)),
                                         OutputsAvx512(t, s, 1), 1);
  const __m512i high = _mm512_inserti64x4(_mm512_castsi256_si512(OutputsAvx512(t, s, 2)),
                                          OutputsAvx512(t, s, 3), 1);
  const __m512i from_one = _mm512_set1_epi32(int32_t(runtime::kChoiceOneFrom));
  const __m512i from_two = _mm512_set1_epi32(int32_t(runtime::kChoiceTwoFrom));
  const uint32_t at_least_one = uint32_t(_mm512_cmpge_epu32_mask(low, from_one)) |
                                uint32_t(_mm512_cmpge_epu32_mask(high, from_one)) << 16;
  const uint32_t two = uint32_t(_mm512_cmpge_epu32_mask(low, from_two)) |
                       uint32_t(_mm512_cmpge_epu32_mask(high, from_two)) << 16;
  const uint32_t rejected = uint32_t(_mm512_testn_epi32_mask(low, low)) |
                            uint32_t(_mm512_testn_epi32_mask(high, high)) << 16;
  return {at_least_one & ~two, two, rejected};
}

}  // namespace
