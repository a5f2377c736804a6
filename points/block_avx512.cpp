// block_avx512.cpp: the point walk's blocks with AVX-512.
//
// The closed form of block_portable.cpp, 16 jumps to a vector
// (walk/landings_avx512.h), in box coordinates, each half block from the
// point the first half ended on. The 32 draws come from the jump-ahead table
// at once (walk/random_lanes_avx512.h). The whole block stays in vector
// registers: the masks are broadcast straight from mask registers, and the
// point a half block ends on is its last lane, spread to every lane for the
// next half. The vectors compute the pixels' offsets; each block's pixels are
// stored while the next block is computed, so that the stores, bound by
// memory, run alongside arithmetic bound by the vector units.

#include "graph/graph.h"
#include "points/block.h"
#include "walk/landings_avx512.h"
#include "walk/random_lanes_avx512.h"

namespace {

// Writes the offsets of a half block's 16 pixels from (x, y), given in every
// lane, and moves (x, y) to the last of them.
CHAOS_TARGET_AVX512 inline void HalfBlockAvx512(__m512i& x, __m512i& y, __mmask16 one,
                                                __mmask16 two, uint32_t* out) {
  const LandingsAvx512 to = LandAvx512<kPointCorners>(x, y, one, two);
  __m512i offset =
      _mm512_add_epi32(_mm512_mullo_epi32(to.y, _mm512_set1_epi32(graph::kWidth)), to.x);
  if constexpr (kPointBoxOffset != 0)
    offset = _mm512_add_epi32(offset, _mm512_set1_epi32(int32_t(kPointBoxOffset)));
  _mm512_store_si512(out, offset);
  x = LastLaneAvx512(to.x);
  y = LastLaneAvx512(to.y);
}

}  // namespace

CHAOS_TARGET_AVX512 int32_t PointBlocksAvx512(BlockRun& run, DotRecord* record) {
  const lanes::LaneTable table = lanes::MakeLaneTable(run.random.increment);
  const Avx512Lanes lanes = LoadLanesAvx512(table);
  __m512i s = _mm512_set1_epi64(int64_t(run.random.state));
  __m512i x = _mm512_set1_epi32(run.x - kPointCorners.Left());
  __m512i y = _mm512_set1_epi32(run.y - kPointCorners.Top());
  alignas(64) uint32_t offset[2][kBlockJumps];  // this block's and the last one's
  __mmask16 last_one = 0, last_two = 0;
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    const Avx512Masks c = DrawMasksAvx512(lanes, s);
    if (!_kortestz_mask16_u8(c.rejected[0], c.rejected[1])) break;
    uint32_t* out = offset[made & 1];
    HalfBlockAvx512(x, y, c.one[0], c.two[0], out);
    HalfBlockAvx512(x, y, c.one[1], c.two[1], out + 16);
    last_one = c.one[1];
    last_two = c.two[1];
    s = NextBlockAvx512(lanes, s);
    if (made > 0) StoreDots(record, offset[(made - 1) & 1]);
  }
  if (made > 0) {
    StoreDots(record, offset[(made - 1) & 1]);
    run.corner = (last_one >> 15) + 2 * (last_two >> 15);
  }
  run.random.state = uint64_t(_mm_cvtsi128_si64(_mm512_castsi512_si128(s)));
  run.x = _mm_cvtsi128_si32(_mm512_castsi512_si128(x)) + kPointCorners.Left();
  run.y = _mm_cvtsi128_si32(_mm512_castsi512_si128(y)) + kPointCorners.Top();
  return made;
}
