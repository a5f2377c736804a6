// block_avx512.cpp: the line walk's blocks with AVX-512.
//
// The closed form of block_portable.cpp, 16 jumps to a vector
// (walk/landings_avx512.h), in box coordinates; each half block from the
// point the first half ended on. The 32 draws come from the jump-ahead table
// at once (walk/random_lanes_avx512.h). The whole block stays in vector
// registers, as in the point walk's kernel; the segments' start points go to
// memory, where each block is checked against the record of full points
// (CheckSegments) while the next block is computed.

#include "lines/block.h"
#include "walk/landings_avx512.h"
#include "walk/random_lanes_avx512.h"

namespace {

// Writes the start points of a half block's 16 segments from (u, v), given
// in every lane, and moves (u, v) to where the half block ends.
CHAOS_TARGET_AVX512 inline void HalfBlockAvx512(__m512i& u, __m512i& v, __mmask16 one,
                                                __mmask16 two, Segments& out, int half) {
  // Each segment starts where the jump before it landed: the landing points
  // one lane on, after the half block's own start.
  const LandingsAvx512 to = LandAvx512<kLineCorners>(u, v, one, two);
  const __m512i from_u = _mm512_alignr_epi32(to.x, u, 15);
  const __m512i from_v = _mm512_alignr_epi32(to.y, v, 15);
  _mm512_store_si512(out.u + 16 * half, from_u);
  _mm512_store_si512(out.v + 16 * half, from_v);
  _mm512_store_si512(
      out.point + 16 * half,
      _mm512_add_epi32(_mm512_mullo_epi32(from_v, _mm512_set1_epi32(kBoxWidth)), from_u));
  u = LastLaneAvx512(to.x);
  v = LastLaneAvx512(to.y);
}

}  // namespace

CHAOS_TARGET_AVX512 int32_t LineBlocksAvx512(BlockRun& run, SegmentRecord& record,
                                             NewSegments* fresh) {
  const lanes::LaneTable table = lanes::MakeLaneTable(run.random.increment);
  const Avx512Lanes lanes = LoadLanesAvx512(table);
  __m512i s = _mm512_set1_epi64(int64_t(run.random.state));
  __m512i u = _mm512_set1_epi32(run.x - kBoxLeft), v = _mm512_set1_epi32(run.y - kBoxTop);
  Segments segments[2];  // this block's and the last one's
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    const Avx512Masks c = DrawMasksAvx512(lanes, s);
    if (!_kortestz_mask16_u8(c.rejected[0], c.rejected[1])) break;
    Segments& block = segments[made & 1];
    HalfBlockAvx512(u, v, c.one[0], c.two[0], block, 0);
    HalfBlockAvx512(u, v, c.one[1], c.two[1], block, 1);
    block.one = uint32_t(c.one[0]) | uint32_t(c.one[1]) << 16;
    block.two = uint32_t(c.two[0]) | uint32_t(c.two[1]) << 16;
    s = NextBlockAvx512(lanes, s);
    if (made > 0) CheckSegments(record, fresh, segments[(made - 1) & 1], block.u[0], block.v[0]);
  }
  const uint32_t end_u = uint32_t(_mm_cvtsi128_si32(_mm512_castsi512_si128(u)));
  const uint32_t end_v = uint32_t(_mm_cvtsi128_si32(_mm512_castsi512_si128(v)));
  if (made > 0) {
    const Segments& block = segments[(made - 1) & 1];
    CheckSegments(record, fresh, block, end_u, end_v);
    run.corner = int32_t(block.one >> 31) + 2 * int32_t(block.two >> 31);
  }
  run.random.state = uint64_t(_mm_cvtsi128_si64(_mm512_castsi512_si128(s)));
  run.x = int32_t(end_u) + kBoxLeft;
  run.y = int32_t(end_v) + kBoxTop;
  return made;
}
