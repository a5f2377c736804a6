// block_avx512.cpp: the line walk's blocks with AVX-512.
//
// The closed form of block_portable.cpp, 16 start points to a vector: in box
// coordinates j jumps from u0 land on (u0 + 200 ((two << 1) + three)) >> j
// and v on (v0 + 336 three) >> j, the masks cut to the first j jumps, each
// half block from the point the first half ended on. The 32 draws come from
// the jump-ahead table at once (runtime/random_lanes_avx512.h). The record
// bits of the 32 segments are gathered and tested together; only when one
// is clear do the points go to memory, and the new segments get drawn in
// jump order.

#include "lines/block.h"
#include "runtime/random_lanes_avx512.h"

namespace {

struct HalfStarts {
  __m512i u, v;    // the start points of the half block's 16 jumps
  uint32_t clear;  // bit l: segment l's record bit is clear
};

CHAOS_TARGET_AVX512 inline HalfStarts HalfBlockAvx512(uint32_t u, uint32_t v, uint32_t one,
                                                      uint32_t two, const uint32_t* drawn) {
  const __m512i jumps = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i low = _mm512_sub_epi32(_mm512_sllv_epi32(_mm512_set1_epi32(1), jumps),
                                       _mm512_set1_epi32(1));
  const __m512i v_one = _mm512_and_si512(_mm512_set1_epi32(int32_t(one)), low);
  const __m512i v_two = _mm512_and_si512(_mm512_set1_epi32(int32_t(two)), low);
  const __m512i d = _mm512_add_epi32(_mm512_slli_epi32(v_one, 1), v_two);
  HalfStarts h;
  h.u = _mm512_srlv_epi32(
      _mm512_add_epi32(_mm512_set1_epi32(int32_t(u)), _mm512_mullo_epi32(d, _mm512_set1_epi32(200))),
      jumps);
  h.v = _mm512_srlv_epi32(
      _mm512_add_epi32(_mm512_set1_epi32(int32_t(v)), _mm512_mullo_epi32(v_two, _mm512_set1_epi32(336))),
      jumps);
  const __m512i choice = _mm512_add_epi32(_mm512_maskz_mov_epi32(__mmask16(one), _mm512_set1_epi32(1)),
                                          _mm512_maskz_mov_epi32(__mmask16(two), _mm512_set1_epi32(2)));
  const __m512i point = _mm512_add_epi32(_mm512_mullo_epi32(h.v, _mm512_set1_epi32(kBoxWidth)), h.u);
  const __m512i bit = _mm512_or_si512(_mm512_slli_epi32(point, 2), choice);
  const __m512i words = _mm512_i32gather_epi32(_mm512_srli_epi32(bit, 5), drawn, 4);
  const __m512i mask = _mm512_sllv_epi32(_mm512_set1_epi32(1), _mm512_and_si512(bit, _mm512_set1_epi32(31)));
  h.clear = uint32_t(_mm512_testn_epi32_mask(words, mask));
  return h;
}

}  // namespace

CHAOS_TARGET_AVX512 int32_t LineBlocksAvx512(LineBlocks& run) {
  const runtime::LaneTable table = runtime::MakeLaneTable(run.random.increment);
  const Avx512Lanes lanes = LoadLanesAvx512(table);
  uint64_t s = run.random.state;
  uint32_t u = uint32_t(run.x - kBoxLeft), v = uint32_t(run.y - kBoxTop);
  int32_t made = 0;
  for (; made < run.blocks; ++made) {
    const runtime::Choices c = DrawChoicesAvx512(lanes, s);
    if (c.rejected != 0) break;
    const uint32_t one_low = c.one & 0xFFFF, two_low = c.two & 0xFFFF;
    const uint32_t one_high = c.one >> 16, two_high = c.two >> 16;
    const HalfStarts first = HalfBlockAvx512(u, v, one_low, two_low, run.drawn);
    const uint32_t u_half = (u + 200 * ((one_low << 1) + two_low)) >> 16;
    const uint32_t v_half = (v + 336 * two_low) >> 16;
    const HalfStarts second = HalfBlockAvx512(u_half, v_half, one_high, two_high, run.drawn);
    u = (u_half + 200 * ((one_high << 1) + two_high)) >> 16;
    v = (v_half + 336 * two_high) >> 16;
    const uint32_t clear = first.clear | second.clear << 16;
    if (clear != 0) {
      alignas(64) uint32_t su[kLineBlock + 1], sv[kLineBlock + 1];
      _mm512_store_si512(su, first.u);
      _mm512_store_si512(sv, first.v);
      _mm512_store_si512(su + 16, second.u);
      _mm512_store_si512(sv + 16, second.v);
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
