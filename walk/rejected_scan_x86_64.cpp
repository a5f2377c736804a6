// rejected_scan_x86_64.cpp: the scan of rejected draws with AVX2, which the
// AVX-512 path takes too (a processor with AVX-512 has AVX2), and the scans
// of an x86-64 build.
//
// Four vectors of four lanes hold 16 consecutive states; each lane steps 16
// draws at once, a 64-bit multiply that AVX2 makes of two 32-bit ones.
// The lanes test only what a rejected draw needs of bits 46..58 of its
// state, which are the output's bits 19..31 before the rotation with
// nothing to flip them (state >> 18 reaches no higher than bit 45): one
// state in 8192 passes. Passing states are gathered over a stretch of 64
// draws, which is then counted again one draw at a time.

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

const PathKernels<RejectScan> kRejectScans = {CountRejectedPortable, CountRejectedAvx2,
                                              CountRejectedAvx2, nullptr};
