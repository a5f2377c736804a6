// landings_avx512.h: where a half block's 16 jumps land, with AVX-512, for
// the walks' kernels built for it.
//
// The closed form of walk/landings.h, sixteen jumps to a vector, for the
// triangle kT, in box coordinates: lane j - 1 holds the point after j
// jumps. Internal linkage and its own target, as in
// walk/random_lanes_avx512.h; include it from x86-64 kernel files only.
#pragma once

#include <cstdint>

#include "walk/landings.h"
#include "walk/random_lanes_avx512.h"

namespace {

struct LandingsAvx512 {
  __m512i x, y;
};

// v times c, without a multiply when c is 1.
template <uint32_t c>
CHAOS_TARGET_AVX512 inline __m512i TimesAvx512(__m512i v) {
  if constexpr (c == 1)
    return v;
  else
    return _mm512_mullo_epi32(v, _mm512_set1_epi32(int32_t(c)));
}

// Weigh32 of walk/landings.h, lane by lane.
template <uint32_t c0, uint32_t c1, uint32_t c2>
CHAOS_TARGET_AVX512 inline __m512i WeighAvx512(__m512i one, __m512i two, __m512i low) {
  constexpr uint32_t d1 = c1 - c0, d2 = c2 - c0;
  __m512i sum;
  if constexpr (d1 == 0 && d2 == 0)
    sum = _mm512_setzero_si512();
  else if constexpr (d1 == 0)
    sum = TimesAvx512<d2>(two);
  else if constexpr (d2 == 0)
    sum = TimesAvx512<d1>(one);
  else if constexpr (d1 == 2 * d2)
    sum = TimesAvx512<d2>(_mm512_add_epi32(_mm512_slli_epi32(one, 1), two));
  else if constexpr (d2 == 2 * d1)
    sum = TimesAvx512<d1>(_mm512_add_epi32(one, _mm512_slli_epi32(two, 1)));
  else
    sum = _mm512_add_epi32(TimesAvx512<d1>(one), TimesAvx512<d2>(two));
  if constexpr (c0 != 0) sum = _mm512_add_epi32(sum, TimesAvx512<c0>(low));
  return sum;
}

// The 16 landing points from (x, y), given in every lane.
template <Triangle kT>
CHAOS_TARGET_AVX512 inline LandingsAvx512 LandAvx512(__m512i x, __m512i y, __mmask16 one,
                                                     __mmask16 two) {
  const __m512i jumps = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  const __m512i low =
      _mm512_sub_epi32(_mm512_sllv_epi32(_mm512_set1_epi32(1), jumps), _mm512_set1_epi32(1));
  const __m512i v_one = _mm512_and_si512(_mm512_broadcastmw_epi32(one), low);
  const __m512i v_two = _mm512_and_si512(_mm512_broadcastmw_epi32(two), low);
  return {
      _mm512_srlv_epi32(
          _mm512_add_epi32(x, WeighAvx512<kT.U(0), kT.U(1), kT.U(2)>(v_one, v_two, low)), jumps),
      _mm512_srlv_epi32(
          _mm512_add_epi32(y, WeighAvx512<kT.V(0), kT.V(1), kT.V(2)>(v_one, v_two, low)), jumps)};
}

// The last lane of v in every lane: where a half block ends, to start the
// next one from.
CHAOS_TARGET_AVX512 inline __m512i LastLaneAvx512(__m512i v) {
  return _mm512_permutexvar_epi32(_mm512_set1_epi32(15), v);
}

}  // namespace
