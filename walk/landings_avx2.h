// landings_avx2.h: where a half block's jumps land, with AVX2, for the
// walks' kernels built for it.
//
// The closed form of walk/landings.h, eight jumps to a vector, for the
// triangle kT: lane l of LandAvx2 holds the point after jump first + l, in
// box coordinates. Internal linkage and its own target, as in
// walk/random_lanes_avx2.h; include it from x86-64 kernel files only.
#pragma once

#include <cstdint>

#include "walk/landings.h"
#include "walk/random_lanes_avx2.h"

namespace {

struct LandingsAvx2 {
  __m256i x, y;
};

// v times c, without a multiply when c is 1.
template <uint32_t c>
CHAOS_TARGET_AVX2 inline __m256i TimesAvx2(__m256i v) {
  if constexpr (c == 1)
    return v;
  else
    return _mm256_mullo_epi32(v, _mm256_set1_epi32(int32_t(c)));
}

// Weigh32 of walk/landings.h, lane by lane.
template <uint32_t c0, uint32_t c1, uint32_t c2>
CHAOS_TARGET_AVX2 inline __m256i WeighAvx2(__m256i one, __m256i two, __m256i low) {
  constexpr uint32_t d1 = c1 - c0, d2 = c2 - c0;
  __m256i sum;
  if constexpr (d1 == 0 && d2 == 0)
    sum = _mm256_setzero_si256();
  else if constexpr (d1 == 0)
    sum = TimesAvx2<d2>(two);
  else if constexpr (d2 == 0)
    sum = TimesAvx2<d1>(one);
  else if constexpr (d1 == 2 * d2)
    sum = TimesAvx2<d2>(_mm256_add_epi32(_mm256_slli_epi32(one, 1), two));
  else if constexpr (d2 == 2 * d1)
    sum = TimesAvx2<d1>(_mm256_add_epi32(one, _mm256_slli_epi32(two, 1)));
  else
    sum = _mm256_add_epi32(TimesAvx2<d1>(one), TimesAvx2<d2>(two));
  if constexpr (c0 != 0) sum = _mm256_add_epi32(sum, TimesAvx2<c0>(low));
  return sum;
}

// The points after jumps first..first+7 of a half block from (x, y), in box
// coordinates; jump 0 is (x, y) itself.
template <Triangle kT>
CHAOS_TARGET_AVX2 inline LandingsAvx2 LandAvx2(uint32_t x, uint32_t y, uint32_t one, uint32_t two,
                                               int first) {
  const __m256i jumps =
      _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(first));
  const __m256i unit = _mm256_set1_epi32(1);
  const __m256i low = _mm256_sub_epi32(_mm256_sllv_epi32(unit, jumps), unit);
  const __m256i v_one = _mm256_and_si256(_mm256_set1_epi32(int32_t(one)), low);
  const __m256i v_two = _mm256_and_si256(_mm256_set1_epi32(int32_t(two)), low);
  return {
      _mm256_srlv_epi32(_mm256_add_epi32(_mm256_set1_epi32(int32_t(x)),
                                         WeighAvx2<kT.U(0), kT.U(1), kT.U(2)>(v_one, v_two, low)),
                        jumps),
      _mm256_srlv_epi32(_mm256_add_epi32(_mm256_set1_epi32(int32_t(y)),
                                         WeighAvx2<kT.V(0), kT.V(1), kT.V(2)>(v_one, v_two, low)),
                        jumps)};
}

}  // namespace
