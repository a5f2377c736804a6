// block_avx512.cpp: the point walk's blocks with AVX-512.
//
// The closed form of block_portable.cpp, 16 jumps to a vector: inside the
// settled box j jumps from x0 land on (x0 + 200 ((two << 1) + three)) >> j
// and y on (y0 + 346 three) >> j, the masks cut to the first j jumps, each
// half block from the point the first half ended on. The 32 draws come from
// the jump-ahead table at once (runtime/random_lanes_avx512.h). The vectors
// compute the pixels' offsets; PutPixelsAt stores them, 8 blocks per call.

#include "graph/graph.h"
#include "points/block.h"
#include "runtime/random_lanes_avx512.h"

namespace {

constexpr int kBlocksPerStore = 8;

// The block's 16 offsets from (x, y) for the masks' bits 0..15.
CHAOS_TARGET_AVX512 inline __m512i HalfBlockAvx512(uint32_t x, uint32_t y, uint32_t one,
                                                   uint32_t two) {
  const __m512i jumps = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  const __m512i low = _mm512_sub_epi32(_mm512_sllv_epi32(_mm512_set1_epi32(1), jumps),
                                       _mm512_set1_epi32(1));
  const __m512i v_one = _mm512_and_si512(_mm512_set1_epi32(int32_t(one)), low);
  const __m512i v_two = _mm512_and_si512(_mm512_set1_epi32(int32_t(two)), low);
  const __m512i d = _mm512_add_epi32(_mm512_slli_epi32(v_one, 1), v_two);
  const __m512i px = _mm512_srlv_epi32(
      _mm512_add_epi32(_mm512_set1_epi32(int32_t(x)), _mm512_mullo_epi32(d, _mm512_set1_epi32(200))),
      jumps);
  const __m512i py = _mm512_srlv_epi32(
      _mm512_add_epi32(_mm512_set1_epi32(int32_t(y)), _mm512_mullo_epi32(v_two, _mm512_set1_epi32(346))),
      jumps);
  return _mm512_add_epi32(_mm512_mullo_epi32(py, _mm512_set1_epi32(graph::kWidth)), px);
}

}  // namespace

CHAOS_TARGET_AVX512 int32_t PointBlocksAvx512(PointBlocks& run) {
  const runtime::LaneTable table = runtime::MakeLaneTable(run.random.increment);
  const Avx512Lanes lanes = LoadLanesAvx512(table);
  uint64_t s = run.random.state;
  uint32_t x = uint32_t(run.x), y = uint32_t(run.y);
  alignas(64) uint32_t offset[kBlocksPerStore * kPointBlock];
  int32_t made = 0, stored = 0;
  for (; made < run.blocks; ++made) {
    const runtime::Choices c = DrawChoicesAvx512(lanes, s);
    if (c.rejected != 0) break;
    uint32_t* out = offset + (made - stored) * kPointBlock;
    const uint32_t one_low = c.one & 0xFFFF, two_low = c.two & 0xFFFF;
    const uint32_t one_high = c.one >> 16, two_high = c.two >> 16;
    _mm512_store_si512(out, HalfBlockAvx512(x, y, one_low, two_low));
    x = (x + 200 * ((one_low << 1) + two_low)) >> 16;
    y = (y + 346 * two_low) >> 16;
    _mm512_store_si512(out + 16, HalfBlockAvx512(x, y, one_high, two_high));
    x = (x + 200 * ((one_high << 1) + two_high)) >> 16;
    y = (y + 346 * two_high) >> 16;
    run.corner = 1 + int32_t(c.one >> 31) + 2 * int32_t(c.two >> 31);
    s = table.block_mul * s + table.block_add;
    if (made + 1 - stored == kBlocksPerStore) {
      PutPixelsAt(offset, kBlocksPerStore * kPointBlock, Black);
      stored = made + 1;
    }
  }
  PutPixelsAt(offset, (made - stored) * kPointBlock, Black);
  run.random.state = s;
  run.x = int32_t(x);
  run.y = int32_t(y);
  return made;
}
