// landings_avx2.h: where a half block's jumps land, with AVX2, for the
// walks' kernels built for it.
//
// Inside a walk's settled box every midpoint is a floor, so j jumps from
// (x0, y0) land on ((x0 + 200 ((one << 1) + two)) >> j, (y0 + height two)
// >> j), where one and two are the half block's choice masks cut to its
// first j jumps: the corners' x are 0, 2 and 1 times 200 from the box's
// left, their y 0, 0 and 1 times the box's height. Internal linkage and its
// own target, as in runtime/random_lanes_avx2.h; include it from x86-64
// kernel files only.
#pragma once

#include <cstdint>

#include "runtime/random_lanes_avx2.h"

namespace {

struct LandingsAvx2 {
  __m256i x, y;
};

// The points after jumps first..first+7 of a half block from (x, y); jump 0
// is (x, y) itself.
CHAOS_TARGET_AVX2 inline LandingsAvx2 LandAvx2(uint32_t x, uint32_t y, uint32_t one, uint32_t two,
                                               int first, int32_t height) {
  const __m256i jumps =
      _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(first));
  const __m256i unit = _mm256_set1_epi32(1);
  const __m256i low = _mm256_sub_epi32(_mm256_sllv_epi32(unit, jumps), unit);
  const __m256i v_one = _mm256_and_si256(_mm256_set1_epi32(int32_t(one)), low);
  const __m256i v_two = _mm256_and_si256(_mm256_set1_epi32(int32_t(two)), low);
  const __m256i d = _mm256_add_epi32(_mm256_slli_epi32(v_one, 1), v_two);
  return {_mm256_srlv_epi32(_mm256_add_epi32(_mm256_set1_epi32(int32_t(x)),
                                             _mm256_mullo_epi32(d, _mm256_set1_epi32(200))),
                            jumps),
          _mm256_srlv_epi32(_mm256_add_epi32(_mm256_set1_epi32(int32_t(y)),
                                             _mm256_mullo_epi32(v_two, _mm256_set1_epi32(height))),
                            jumps)};
}

// Moves (x, y) to where the half block from it ends, after all 16 jumps.
inline void EndHalfBlock(uint32_t& x, uint32_t& y, uint32_t one, uint32_t two, uint32_t height) {
  x = (x + 200 * ((one << 1) + two)) >> 16;
  y = (y + height * two) >> 16;
}

}  // namespace
