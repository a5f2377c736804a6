// landings_avx512.h: where a half block's 16 jumps land, with AVX-512, for
// the walks' kernels built for it.
//
// Inside a walk's settled box every midpoint is a floor, so j jumps from
// (x0, y0) land on ((x0 + 200 ((one << 1) + two)) >> j, (y0 + height two)
// >> j), where one and two are the half block's choice masks cut to its
// first j jumps: the corners' x are 0, 2 and 1 times 200 from the box's
// left, their y 0, 0 and 1 times the box's height. Lane j - 1 holds the
// point after j jumps. Internal linkage and its own target, as in
// runtime/random_lanes_avx512.h; include it from x86-64 kernel files only.
#pragma once

#include "runtime/random_lanes_avx512.h"

namespace {

struct LandingsAvx512 {
  __m512i x, y;
};

// The 16 landing points from (x, y), given in every lane.
CHAOS_TARGET_AVX512 inline LandingsAvx512 LandAvx512(__m512i x, __m512i y, __mmask16 one,
                                                     __mmask16 two, int32_t height) {
  const __m512i jumps = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  const __m512i low =
      _mm512_sub_epi32(_mm512_sllv_epi32(_mm512_set1_epi32(1), jumps), _mm512_set1_epi32(1));
  const __m512i v_one = _mm512_and_si512(_mm512_broadcastmw_epi32(one), low);
  const __m512i v_two = _mm512_and_si512(_mm512_broadcastmw_epi32(two), low);
  const __m512i d = _mm512_add_epi32(_mm512_slli_epi32(v_one, 1), v_two);
  return {
      _mm512_srlv_epi32(_mm512_add_epi32(x, _mm512_mullo_epi32(d, _mm512_set1_epi32(200))), jumps),
      _mm512_srlv_epi32(_mm512_add_epi32(y, _mm512_mullo_epi32(v_two, _mm512_set1_epi32(height))),
                        jumps)};
}

// The last lane of v in every lane: where a half block ends, to start the
// next one from.
CHAOS_TARGET_AVX512 inline __m512i LastLaneAvx512(__m512i v) {
  return _mm512_permutexvar_epi32(_mm512_set1_epi32(15), v);
}

}  // namespace
