// block_simd128.cpp: the line walk's blocks with WebAssembly's 128-bit
// SIMD, in the web build's SIMD module.
//
// Two blocks at a time, as the point walk's SIMD kernel makes them: their
// 64 draws four to a vector (walk/random_lanes_simd128.h), and the
// segments' start points in the closed form, a vector holding the same
// jump of the four half blocks (walk/landings_simd128.h). Four such
// vectors, transposed, are four jumps of each half block in jump order: the
// Segments the blocks are then checked with (CheckSegments), the first block
// before the second. A single block fills the other two lanes with its own
// half blocks, which are left unchecked.

#include <utility>

#include "lines/block.h"
#include "walk/landings_simd128.h"
#include "walk/random_lanes_simd128.h"

namespace {

// Rows become columns: lane h of a, b, c and d, as vector h.
inline void TransposeSimd128(v128_t& a, v128_t& b, v128_t& c, v128_t& d) {
  const v128_t ab_low = wasm_i32x4_shuffle(a, b, 0, 4, 1, 5);
  const v128_t ab_high = wasm_i32x4_shuffle(a, b, 2, 6, 3, 7);
  const v128_t cd_low = wasm_i32x4_shuffle(c, d, 0, 4, 1, 5);
  const v128_t cd_high = wasm_i32x4_shuffle(c, d, 2, 6, 3, 7);
  a = wasm_i32x4_shuffle(ab_low, cd_low, 0, 1, 4, 5);
  b = wasm_i32x4_shuffle(ab_low, cd_low, 2, 3, 6, 7);
  c = wasm_i32x4_shuffle(ab_high, cd_high, 0, 1, 4, 5);
  d = wasm_i32x4_shuffle(ab_high, cd_high, 2, 3, 6, 7);
}

// The start points of segments 4 g..4 g + 3 of each half block h, to
// block[h / 2] at 16 (h % 2) + 4 g.
template <int g>
inline void FourJumpsSimd128(const QuarterSimd128& q, Segments (&block)[2]) {
  LandingsSimd128 at[4] = {
      LandSimd128<kLineCorners, 4 * g>(q), LandSimd128<kLineCorners, 4 * g + 1>(q),
      LandSimd128<kLineCorners, 4 * g + 2>(q), LandSimd128<kLineCorners, 4 * g + 3>(q)};
  TransposeSimd128(at[0].u, at[1].u, at[2].u, at[3].u);
  TransposeSimd128(at[0].v, at[1].v, at[2].v, at[3].v);
  for (int h = 0; h < 4; ++h) {
    Segments& out = block[h / 2];
    const int first = 16 * (h % 2) + 4 * g;
    wasm_v128_store(out.u + first, at[h].u);
    wasm_v128_store(out.v + first, at[h].v);
    wasm_v128_store(out.point + first,
                    wasm_i32x4_add(wasm_i32x4_mul(at[h].v, wasm_i32x4_splat(kBoxWidth)), at[h].u));
  }
}

template <int... g>
inline void StartsSimd128(const QuarterSimd128& q, Segments (&block)[2],
                          std::integer_sequence<int, g...>) {
  (FourJumpsSimd128<g>(q, block), ...);
}

}  // namespace

int32_t LineBlocksSimd128(BlockRun& run, SegmentRecord& record, NewSegments* fresh) {
  const lanes::LaneTable table = lanes::MakeLaneTable(run.random.increment);
  const Simd128Lanes lanes = LoadLanesSimd128(table);
  uint64_t s = run.random.state;
  uint32_t u = uint32_t(run.x - kBoxLeft), v = uint32_t(run.y - kBoxTop);
  Segments block[2];
  int32_t made = 0;
  while (made < run.blocks) {
    const Simd128Pair pair = DrawPairSimd128(lanes, table, s, run.blocks - made);
    if (pair.blocks == 0) break;
    const QuarterSimd128 q =
        StartQuarterSimd128<kLineCorners>(u, v, pair.one, pair.two, 2 * pair.blocks);
    StartsSimd128(q, block, std::make_integer_sequence<int, 4>());
    for (int b = 0; b < pair.blocks; ++b) {
      block[b].one = pair.one[2 * b] | pair.one[2 * b + 1] << 16;
      block[b].two = pair.two[2 * b] | pair.two[2 * b + 1] << 16;
    }
    if (pair.blocks == 2) {
      CheckSegments(record, fresh, block[0], block[1].u[0], block[1].v[0]);
      CheckSegments(record, fresh, block[1], u, v);
    } else {
      CheckSegments(record, fresh, block[0], u, v);
    }
    run.corner = pair.corner;
    s = pair.state;
    made += pair.blocks;
  }
  run.random.state = s;
  run.x = int32_t(u) + kBoxLeft;
  run.y = int32_t(v) + kBoxTop;
  return made;
}
