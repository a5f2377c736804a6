// block_avx2.cpp: the line walk's blocks with AVX2.
//
// The closed form of block_portable.cpp, 8 start points to a vector
// (walk/landings_avx2.h), in box coordinates; each half block from the point
// the first half ended on. The 32 draws come from the jump-ahead table at
// once (walk/random_lanes_avx2.h). The segments' start points go to memory,
// where each block is checked against the record of full points
// (CheckSegments) while the next block is computed.

#include "lines/block.h"
#include "walk/landings_avx2.h"
#include "walk/random_lanes_avx2.h"

namespace {

// Writes the start points of jumps first..first+7 of a half block from
// (u, v) to out[first..first+7].
CHAOS_TARGET_AVX2 inline void EighthAvx2(uint32_t u, uint32_t v, uint32_t one, uint32_t two,
                                         int first, Segments& out, int half) {
  const LandingsAvx2 from = LandAvx2<kLineCorners>(u, v, one, two, first);
  const int at = 16 * half + first;
  _mm256_store_si256(reinterpret_cast<__m256i*>(out.u + at), from.x);
  _mm256_store_si256(reinterpret_cast<__m256i*>(out.v + at), from.y);
  _mm256_store_si256(
      reinterpret_cast<__m256i*>(out.point + at),
      _mm256_add_epi32(_mm256_mullo_epi32(from.y, _mm256_set1_epi32(kBoxWidth)), from.x));
}

}  // namespace

CHAOS_TARGET_AVX2 int32_t LineBlocksAvx2(BlockRun& run, SegmentRecord& record, NewSegments* fresh) {
  const lanes::LaneTable table = lanes::MakeLaneTable(run.random.increment);
  const Avx2Lanes lanes = LoadLanesAvx2(table);
  uint64_t s = run.random.state;
  uint32_t u = uint32_t(run.x - kBoxLeft), v = uint32_t(run.y - kBoxTop);
  Segments segments[2];  // this block's and the last one's
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    const lanes::Choices c = DrawChoicesAvx2(lanes, s);
    if (c.rejected != 0) break;
    Segments& block = segments[made & 1];
    const uint32_t one_low = c.one & 0xFFFF, two_low = c.two & 0xFFFF;
    const uint32_t one_high = c.one >> 16, two_high = c.two >> 16;
    EighthAvx2(u, v, one_low, two_low, 0, block, 0);
    EighthAvx2(u, v, one_low, two_low, 8, block, 0);
    EndHalfBlock<kLineCorners>(u, v, one_low, two_low);
    EighthAvx2(u, v, one_high, two_high, 0, block, 1);
    EighthAvx2(u, v, one_high, two_high, 8, block, 1);
    EndHalfBlock<kLineCorners>(u, v, one_high, two_high);
    block.one = c.one;
    block.two = c.two;
    s = table.block_mul * s + table.block_add;
    if (made > 0) CheckSegments(record, fresh, segments[(made - 1) & 1], block.u[0], block.v[0]);
  }
  if (made > 0) {
    const Segments& block = segments[(made - 1) & 1];
    CheckSegments(record, fresh, block, u, v);
    run.corner = int32_t(block.one >> 31) + 2 * int32_t(block.two >> 31);
  }
  run.random.state = s;
  run.x = int32_t(u) + kBoxLeft;
  run.y = int32_t(v) + kBoxTop;
  return made;
}
