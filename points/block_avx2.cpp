// block_avx2.cpp: the point walk's blocks with AVX2.
//
// The closed form of block_portable.cpp, 8 jumps to a vector: inside the
// settled box j jumps from x0 land on (x0 + 200 ((two << 1) + three)) >> j
// and y on (y0 + 346 three) >> j, the masks cut to the first j jumps, each
// half block from the point the first half ended on. The 32 draws come from
// the jump-ahead table at once (runtime/random_lanes_avx2.h). The vectors
// compute the pixels' offsets; each block's pixels are stored while the next
// block is computed, so that the stores, bound by memory, run alongside
// arithmetic bound by the vector units.

#include "graph/graph.h"
#include "points/block.h"
#include "runtime/random_lanes_avx2.h"

namespace {

// The offsets of jumps first..first+7 of a half block from (x, y).
CHAOS_TARGET_AVX2 inline __m256i EighthAvx2(__m256i x, __m256i y, __m256i one, __m256i two,
                                            int first) {
  const __m256i jumps =
      _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(first));
  const __m256i low =
      _mm256_sub_epi32(_mm256_sllv_epi32(_mm256_set1_epi32(1), jumps), _mm256_set1_epi32(1));
  const __m256i v_one = _mm256_and_si256(one, low);
  const __m256i v_two = _mm256_and_si256(two, low);
  const __m256i d = _mm256_add_epi32(_mm256_slli_epi32(v_one, 1), v_two);
  const __m256i px =
      _mm256_srlv_epi32(_mm256_add_epi32(x, _mm256_mullo_epi32(d, _mm256_set1_epi32(200))), jumps);
  const __m256i py = _mm256_srlv_epi32(
      _mm256_add_epi32(y, _mm256_mullo_epi32(v_two, _mm256_set1_epi32(346))), jumps);
  return _mm256_add_epi32(_mm256_mullo_epi32(py, _mm256_set1_epi32(graph::kWidth)), px);
}

// The half block's 16 offsets from (x, y) for the masks' bits 0..15.
CHAOS_TARGET_AVX2 inline void HalfBlockAvx2(uint32_t x, uint32_t y, uint32_t one, uint32_t two,
                                            uint32_t* out) {
  const __m256i vx = _mm256_set1_epi32(int32_t(x)), vy = _mm256_set1_epi32(int32_t(y));
  const __m256i vone = _mm256_set1_epi32(int32_t(one)), vtwo = _mm256_set1_epi32(int32_t(two));
  _mm256_store_si256(reinterpret_cast<__m256i*>(out), EighthAvx2(vx, vy, vone, vtwo, 1));
  _mm256_store_si256(reinterpret_cast<__m256i*>(out + 8), EighthAvx2(vx, vy, vone, vtwo, 9));
}

}  // namespace

CHAOS_TARGET_AVX2 int32_t PointBlocksAvx2(PointBlocks& run) {
  const runtime::LaneTable table = runtime::MakeLaneTable(run.random.increment);
  const Avx2Lanes lanes = LoadLanesAvx2(table);
  uint64_t s = run.random.state;
  uint32_t x = uint32_t(run.x), y = uint32_t(run.y);
  alignas(32) uint32_t offset[2][kPointBlock];  // this block's and the last one's
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    const runtime::Choices c = DrawChoicesAvx2(lanes, s);
    if (c.rejected != 0) break;
    uint32_t* out = offset[made & 1];
    const uint32_t one_low = c.one & 0xFFFF, two_low = c.two & 0xFFFF;
    const uint32_t one_high = c.one >> 16, two_high = c.two >> 16;
    HalfBlockAvx2(x, y, one_low, two_low, out);
    x = (x + 200 * ((one_low << 1) + two_low)) >> 16;
    y = (y + 346 * two_low) >> 16;
    HalfBlockAvx2(x, y, one_high, two_high, out + 16);
    x = (x + 200 * ((one_high << 1) + two_high)) >> 16;
    y = (y + 346 * two_high) >> 16;
    run.corner = 1 + int32_t(c.one >> 31) + 2 * int32_t(c.two >> 31);
    s = table.block_mul * s + table.block_add;
    if (made > 0) PutPixelsUnchecked(offset[(made - 1) & 1], kPointBlock, Black);
  }
  if (made > 0) PutPixelsUnchecked(offset[(made - 1) & 1], kPointBlock, Black);
  run.random.state = s;
  run.x = int32_t(x);
  run.y = int32_t(y);
  return made;
}
