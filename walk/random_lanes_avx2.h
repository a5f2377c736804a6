// random_lanes_avx2.h: a block's 32 choices with AVX2, for the kernels built
// for it. Offers the same masks as DrawChoices, from the same jump-ahead
// table, in eight 4-lane vectors of states; AVX2 has no 64-bit multiply, so
// each is three 32-bit ones. Everything here has internal linkage and
// carries the AVX2 target itself, so that including it never gives other
// code a copy built for these instructions. Include it from x86-64 kernel
// files only.
#pragma once

// GCC 12 takes the intrinsics' deliberately undefined start values for
// uninitialised variables (its bug 105593); nothing here reads one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "walk/random_lanes.h"

#define CHAOS_TARGET_AVX2 __attribute__((target("avx2")))

namespace {

struct Avx2Lanes {
  __m256i mul[8];
  __m256i mul_high[8];  // the high 32 bits of mul, in the low half of each lane
  __m256i add[8];
};

// Vector q holds lanes 8e + {0, 1, 4, 5} for q = 2e and 8e + {2, 3, 6, 7}
// for q = 2e + 1: the order in which packing a pair gives lanes 8e..8e+7.
CHAOS_TARGET_AVX2 inline Avx2Lanes LoadLanesAvx2(const lanes::LaneTable& t) {
  Avx2Lanes v;
  for (int q = 0; q < 8; ++q) {
    const int l = 8 * (q / 2) + 2 * (q % 2);
    v.mul[q] = _mm256_setr_epi64x(int64_t(t.mul[l]), int64_t(t.mul[l + 1]), int64_t(t.mul[l + 4]),
                                  int64_t(t.mul[l + 5]));
    v.mul_high[q] = _mm256_srli_epi64(v.mul[q], 32);
    v.add[q] = _mm256_setr_epi64x(int64_t(t.add[l]), int64_t(t.add[l + 1]), int64_t(t.add[l + 4]),
                                  int64_t(t.add[l + 5]));
  }
  return v;
}

// The states of vector q's 4 lanes.
CHAOS_TARGET_AVX2 inline __m256i StatesAvx2(const Avx2Lanes& t, __m256i s, __m256i s_high, int q) {
  const __m256i cross =
      _mm256_add_epi64(_mm256_mul_epu32(s_high, t.mul[q]), _mm256_mul_epu32(s, t.mul_high[q]));
  const __m256i product =
      _mm256_add_epi64(_mm256_mul_epu32(s, t.mul[q]), _mm256_slli_epi64(cross, 32));
  return _mm256_add_epi64(product, t.add[q]);
}

// The low halves of a's and b's 64-bit lanes, as 8 32-bit lanes: a0 a1 b0 b1
// a2 a3 b2 b3.
CHAOS_TARGET_AVX2 inline __m256i PackAvx2(__m256i a, __m256i b) {
  return _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

CHAOS_TARGET_AVX2 inline __m256i XorShiftedAvx2(__m256i old) {
  return _mm256_srli_epi64(_mm256_xor_si256(_mm256_srli_epi64(old, 18), old), 27);
}

// The outputs of lanes 8e..8e+7, in order.
CHAOS_TARGET_AVX2 inline __m256i OutputsAvx2(const Avx2Lanes& t, __m256i s, __m256i s_high, int e) {
  const __m256i a = StatesAvx2(t, s, s_high, 2 * e), b = StatesAvx2(t, s, s_high, 2 * e + 1);
  const __m256i value = PackAvx2(XorShiftedAvx2(a), XorShiftedAvx2(b));
  const __m256i rot = PackAvx2(_mm256_srli_epi64(a, 59), _mm256_srli_epi64(b, 59));
  // A left shift by 32 gives 0, which makes a rotation by 0 come out right.
  return _mm256_or_si256(_mm256_srlv_epi32(value, rot),
                         _mm256_sllv_epi32(value, _mm256_sub_epi32(_mm256_set1_epi32(32), rot)));
}

// Bit l set where output l is at least `from` (unsigned).
CHAOS_TARGET_AVX2 inline uint32_t AtLeastAvx2(__m256i out, uint32_t from) {
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i above = _mm256_cmpgt_epi32(_mm256_xor_si256(out, flip),
                                           _mm256_set1_epi32(int32_t((from - 1) ^ 0x80000000u)));
  return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(above)));
}

CHAOS_TARGET_AVX2 inline lanes::Choices DrawChoicesAvx2(const Avx2Lanes& t, uint64_t state) {
  const __m256i s = _mm256_set1_epi64x(int64_t(state));
  const __m256i s_high = _mm256_set1_epi64x(int64_t(state >> 32));
  uint32_t at_least_one = 0, two = 0, rejected = 0;
  for (int e = 0; e < 4; ++e) {
    const __m256i out = OutputsAvx2(t, s, s_high, e);
    at_least_one |= AtLeastAvx2(out, lanes::kChoiceOneFrom) << (8 * e);
    two |= AtLeastAvx2(out, lanes::kChoiceTwoFrom) << (8 * e);
    const __m256i zero = _mm256_cmpeq_epi32(out, _mm256_setzero_si256());
    rejected |= uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(zero))) << (8 * e);
  }
  return {at_least_one & ~two, two, rejected};
}

}  // namespace
