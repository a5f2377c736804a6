// block_avx2.cpp: the line walk's blocks with AVX2.
//
// The closed form of block_portable.cpp, 8 start points to a vector: in box
// coordinates j jumps from u0 land on (u0 + 200 ((two << 1) + three)) >> j
// and v on (v0 + 336 three) >> j, the masks cut to the first j jumps, each
// half block from the point the first half ended on. The 32 draws come from
// the jump-ahead table at once (runtime/random_lanes_avx2.h). The record
// bits of the 32 segments are gathered and tested together; only when one
// is clear do the points go to memory, and the new segments get drawn in
// jump order.

#include "lines/block.h"
#include "runtime/random_lanes_avx2.h"

namespace {

struct EighthStarts {
  __m256i u, v;    // the start points of 8 jumps
  uint32_t clear;  // bit l: segment l's record bit is clear
};

// Jumps first..first+7 of a half block from (u, v).
CHAOS_TARGET_AVX2 inline EighthStarts EighthAvx2(uint32_t u, uint32_t v, uint32_t one, uint32_t two,
                                                 int first, const uint32_t* drawn) {
  const __m256i jumps = _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                         _mm256_set1_epi32(first));
  const __m256i unit = _mm256_set1_epi32(1);
  const __m256i low = _mm256_sub_epi32(_mm256_sllv_epi32(unit, jumps), unit);
  const __m256i v_one = _mm256_and_si256(_mm256_set1_epi32(int32_t(one)), low);
  const __m256i v_two = _mm256_and_si256(_mm256_set1_epi32(int32_t(two)), low);
  const __m256i d = _mm256_add_epi32(_mm256_slli_epi32(v_one, 1), v_two);
  EighthStarts e;
  e.u = _mm256_srlv_epi32(
      _mm256_add_epi32(_mm256_set1_epi32(int32_t(u)), _mm256_mullo_epi32(d, _mm256_set1_epi32(200))),
      jumps);
  e.v = _mm256_srlv_epi32(
      _mm256_add_epi32(_mm256_set1_epi32(int32_t(v)), _mm256_mullo_epi32(v_two, _mm256_set1_epi32(336))),
      jumps);
  // Each lane's own bit of the masks: the corner of its jump.
  const __m256i own = _mm256_sllv_epi32(unit, jumps);
  const __m256i is_one = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int32_t(one)), own), own);
  const __m256i is_two = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int32_t(two)), own), own);
  const __m256i choice = _mm256_sub_epi32(_mm256_setzero_si256(),
                                          _mm256_add_epi32(is_one, _mm256_add_epi32(is_two, is_two)));
  const __m256i point = _mm256_add_epi32(_mm256_mullo_epi32(e.v, _mm256_set1_epi32(kBoxWidth)), e.u);
  const __m256i bit = _mm256_or_si256(_mm256_slli_epi32(point, 2), choice);
  const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(drawn),
                                               _mm256_srli_epi32(bit, 5), 4);
  const __m256i mask = _mm256_sllv_epi32(unit, _mm256_and_si256(bit, _mm256_set1_epi32(31)));
  const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(words, mask), _mm256_setzero_si256());
  e.clear = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(clear)));
  return e;
}

}  // namespace

CHAOS_TARGET_AVX2 int32_t LineBlocksAvx2(LineBlocks& run) {
  const runtime::LaneTable table = runtime::MakeLaneTable(run.random.increment);
  const Avx2Lanes lanes = LoadLanesAvx2(table);
  uint64_t s = run.random.state;
  uint32_t u = uint32_t(run.x - kBoxLeft), v = uint32_t(run.y - kBoxTop);
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    const runtime::Choices c = DrawChoicesAvx2(lanes, s);
    if (c.rejected != 0) break;
    const uint32_t one_low = c.one & 0xFFFF, two_low = c.two & 0xFFFF;
    const uint32_t one_high = c.one >> 16, two_high = c.two >> 16;
    const uint32_t u_half = (u + 200 * ((one_low << 1) + two_low)) >> 16;
    const uint32_t v_half = (v + 336 * two_low) >> 16;
    const EighthStarts e[4] = {EighthAvx2(u, v, one_low, two_low, 0, run.drawn),
                               EighthAvx2(u, v, one_low, two_low, 8, run.drawn),
                               EighthAvx2(u_half, v_half, one_high, two_high, 0, run.drawn),
                               EighthAvx2(u_half, v_half, one_high, two_high, 8, run.drawn)};
    u = (u_half + 200 * ((one_high << 1) + two_high)) >> 16;
    v = (v_half + 336 * two_high) >> 16;
    const uint32_t clear = e[0].clear | e[1].clear << 8 | e[2].clear << 16 | e[3].clear << 24;
    if (clear != 0) {
      alignas(32) uint32_t su[kLineBlock + 1], sv[kLineBlock + 1];
      for (int q = 0; q < 4; ++q) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(su + 8 * q), e[q].u);
        _mm256_store_si256(reinterpret_cast<__m256i*>(sv + 8 * q), e[q].v);
      }
      su[kLineBlock] = u;
      sv[kLineBlock] = v;
      for (uint32_t left = clear; left != 0; left &= left - 1) {
        const int l = __builtin_ctz(left);
        const uint32_t corner = (c.one >> l & 1) + 2 * (c.two >> l & 1);
        const uint32_t bit = (sv[l] * kBoxWidth + su[l]) * 4 + corner;
        DrawBlockSegment(su[l], sv[l], su[l + 1], sv[l + 1]);
        run.drawn[bit / 32] |= 1u << (bit % 32);
      }
    }
    run.corner = 1 + int32_t(c.one >> 31) + 2 * int32_t(c.two >> 31);
    s = table.block_mul * s + table.block_add;
  }
  run.random.state = s;
  run.x = int32_t(u) + kBoxLeft;
  run.y = int32_t(v) + kBoxTop;
  return made;
}
