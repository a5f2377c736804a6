// block_avx2.cpp: the point walk's blocks with AVX2.
//
// The closed form of block_portable.cpp, 8 jumps to a vector
// (walk/landings_avx2.h), in box coordinates, each half block from the point
// the first half ended on. The 32 draws come from the jump-ahead table at
// once (walk/random_lanes_avx2.h). The vectors compute the pixels' offsets;
// each block's pixels are stored while the next block is computed, so that
// the stores, bound by memory, run alongside arithmetic bound by the vector
// units.

#include "graph/graph.h"
#include "points/block.h"
#include "walk/landings_avx2.h"
#include "walk/random_lanes_avx2.h"

namespace {

// The half block's 16 offsets from (x, y) for the masks' bits 0..15.
CHAOS_TARGET_AVX2 inline void HalfBlockAvx2(uint32_t x, uint32_t y, uint32_t one, uint32_t two,
                                            uint32_t* out) {
  for (int first : {1, 9}) {
    const LandingsAvx2 to = LandAvx2<kPointCorners>(x, y, one, two, first);
    __m256i offset =
        _mm256_add_epi32(_mm256_mullo_epi32(to.y, _mm256_set1_epi32(graph::kWidth)), to.x);
    if constexpr (kPointBoxOffset != 0)
      offset = _mm256_add_epi32(offset, _mm256_set1_epi32(int32_t(kPointBoxOffset)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + first - 1), offset);
  }
}

}  // namespace

CHAOS_TARGET_AVX2 int32_t PointBlocksAvx2(BlockRun& run, DotRecord* record) {
  const lanes::LaneTable table = lanes::MakeLaneTable(run.random.increment);
  const Avx2Lanes lanes = LoadLanesAvx2(table);
  uint64_t s = run.random.state;
  uint32_t x = uint32_t(run.x - kPointCorners.Left()), y = uint32_t(run.y - kPointCorners.Top());
  alignas(32) uint32_t offset[2][kBlockJumps];  // this block's and the last one's
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    const lanes::Choices c = DrawChoicesAvx2(lanes, s);
    if (c.rejected != 0) break;
    uint32_t* out = offset[made & 1];
    const uint32_t one_low = c.one & 0xFFFF, two_low = c.two & 0xFFFF;
    const uint32_t one_high = c.one >> 16, two_high = c.two >> 16;
    HalfBlockAvx2(x, y, one_low, two_low, out);
    EndHalfBlock<kPointCorners>(x, y, one_low, two_low);
    HalfBlockAvx2(x, y, one_high, two_high, out + 16);
    EndHalfBlock<kPointCorners>(x, y, one_high, two_high);
    run.corner = int32_t(c.one >> 31) + 2 * int32_t(c.two >> 31);
    s = table.block_mul * s + table.block_add;
    if (made > 0) StoreDots(record, offset[(made - 1) & 1]);
  }
  if (made > 0) StoreDots(record, offset[(made - 1) & 1]);
  run.random.state = s;
  run.x = int32_t(x) + kPointCorners.Left();
  run.y = int32_t(y) + kPointCorners.Top();
  return made;
}
