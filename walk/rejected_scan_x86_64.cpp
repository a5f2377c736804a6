// rejected_scan_x86_64.cpp: the scans of rejected draws with AVX2, which the
// AVX-512 path takes too (a processor with AVX-512 has AVX2), and the scans
// of an x86-64 build.
//
// Stretches: four vectors of four lanes hold 16 consecutive states; each
// lane steps 16 draws at once, a 64-bit multiply that AVX2 makes of two
// 32-bit ones. The lanes test only what a rejected draw needs of bits
// 46..58 of its state, which are the output's bits 19..31 before the
// rotation with nothing to flip them (state >> 18 reaches no higher than
// bit 45): one state in 8192 passes. Passing states are gathered over a
// stretch of 64 draws, which is then counted again one draw at a time.
//
// Lanes 2^20 draws apart: four vectors of eight hold a group's bits 9..40,
// each step an add and an unsigned minimum; a vector whose minimum over 16
// steps fell below the candidates' bound has its lanes looked at one by one.

#include "walk/random_lanes_avx2.h"
#include "walk/rejected_scan.h"

namespace {

constexpr uint64_t kStretch = 64;

// Bits 46..58: zero in every state whose output is 0.
constexpr uint64_t kHighOutputBits = uint64_t(0x1FFF) << 46;

// a * b + c in each 64-bit lane: the low halves' product whole, and the
// cross products' low halves from one 32-bit multiply of a by b with b's
// halves swapped, added up in the high half.
CHAOS_TARGET_AVX2 inline __m256i MulAddAvx2(__m256i a, __m256i b, __m256i b_swapped, __m256i c) {
  const __m256i cross = _mm256_mullo_epi32(a, b_swapped);
  const __m256i high =
      _mm256_add_epi64(_mm256_slli_epi64(cross, 32),
                       _mm256_and_si256(cross, _mm256_set1_epi64x(int64_t(0xFFFFFFFF00000000ull))));
  return _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epu32(a, b), high), c);
}

}  // namespace

CHAOS_TARGET_AVX2 uint64_t CountRejectedAvx2(uint64_t state, uint64_t increment, uint64_t n) {
  const runtime::RandomLeap lane = runtime::LeapOf(16);
  const runtime::RandomLeap stretch = runtime::LeapOf(kStretch);
  const __m256i mul = _mm256_set1_epi64x(int64_t(lane.mul));
  const __m256i mul_swapped = _mm256_set1_epi64x(int64_t(lane.mul >> 32 | lane.mul << 32));
  const __m256i add = _mm256_set1_epi64x(int64_t(lane.sum * increment));
  const __m256i high_bits = _mm256_set1_epi64x(int64_t(kHighOutputBits));
  const uint64_t stretch_add = stretch.sum * increment;
  uint64_t count = 0;
  if (n >= kStretch) {
    alignas(32) uint64_t first[16];
    first[0] = state;
    for (int l = 1; l < 16; ++l) first[l] = first[l - 1] * runtime::kRandomMultiplier + increment;
    __m256i s[4];
    for (int q = 0; q < 4; ++q)
      s[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(first + 4 * q));
    for (; n >= kStretch; n -= kStretch) {
      __m256i met = _mm256_setzero_si256();
      for (uint64_t step = 0; step < kStretch / 16; ++step) {
        for (int q = 0; q < 4; ++q) {
          met = _mm256_or_si256(
              met, _mm256_cmpeq_epi64(_mm256_and_si256(s[q], high_bits), _mm256_setzero_si256()));
          s[q] = MulAddAvx2(s[q], mul, mul_swapped, add);
        }
      }
      if (!_mm256_testz_si256(met, met)) count += CountRejectedPortable(state, increment, kStretch);
      state = state * stretch.mul + stretch_add;
    }
  }
  return count + CountRejectedPortable(state, increment, n);
}

// Eight lanes of a group's numbers, from any alignment.
CHAOS_TARGET_AVX2 inline __m256i LoadEight(const uint32_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

CHAOS_TARGET_AVX2 uint64_t CountLanesAvx2(const RejectLanes& lanes, uint32_t first,
                                          uint32_t count) {
  constexpr uint32_t kChunk = 16;
  uint64_t state = LaneFirstState(lanes, first);
  const __m256i bound = _mm256_set1_epi32(int32_t(kLaneCandidate - 1));
  uint64_t found = 0;
  LaneGroup group;
  for (uint32_t g = 0; g < count; g += kLaneGroup) {
    state = StartLaneGroup(lanes, state, group);
    __m256i b0 = LoadEight(group.bits), b1 = LoadEight(group.bits + 8),
            b2 = LoadEight(group.bits + 16), b3 = LoadEight(group.bits + 24);
    const __m256i d0 = LoadEight(group.growth), d1 = LoadEight(group.growth + 8),
                  d2 = LoadEight(group.growth + 16), d3 = LoadEight(group.growth + 24);
    for (uint32_t step = 0; step < lanes.steps; step += kChunk) {
      const uint32_t n = lanes.steps - step < kChunk ? lanes.steps - step : kChunk;
      const __m256i start[4] = {b0, b1, b2, b3};
      __m256i m0 = b0, m1 = b1, m2 = b2, m3 = b3;
#pragma GCC unroll 16
      for (uint32_t j = 0; j < n; ++j) {
        m0 = _mm256_min_epu32(m0, b0);
        b0 = _mm256_add_epi32(b0, d0);
        m1 = _mm256_min_epu32(m1, b1);
        b1 = _mm256_add_epi32(b1, d1);
        m2 = _mm256_min_epu32(m2, b2);
        b2 = _mm256_add_epi32(b2, d2);
        m3 = _mm256_min_epu32(m3, b3);
        b3 = _mm256_add_epi32(b3, d3);
      }
      const __m256i low = _mm256_min_epu32(_mm256_min_epu32(m0, m1), _mm256_min_epu32(m2, m3));
      if (_mm256_testz_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(low, bound), low),
                             _mm256_set1_epi32(-1)))
        continue;
      const __m256i m[4] = {m0, m1, m2, m3};
      for (int q = 0; q < 4; ++q) {
        const __m256i below = _mm256_cmpeq_epi32(_mm256_min_epu32(m[q], bound), m[q]);
        uint32_t at[8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), start[q]);
        for (unsigned lanes_met = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(below)));
             lanes_met != 0; lanes_met &= lanes_met - 1) {
          const int l = __builtin_ctz(lanes_met);
          found += CountLaneCandidates(lanes, group, 8 * q + l, at[l], step, n);
        }
      }
    }
  }
  return found;
}

const PathKernels<LaneScan> kLaneScans = {CountLanesPortable, CountLanesAvx2, CountLanesAvx2,
                                          nullptr};

const PathKernels<RejectScan> kRejectScans = {CountRejectedPortable, CountRejectedAvx2,
                                              CountRejectedAvx2, nullptr};
