// block_simd128.cpp: the point walk's blocks with WebAssembly's 128-bit
// SIMD, in the web build's SIMD module.
//
// Two blocks at a time: their 64 draws from the jump-ahead table, four to a
// vector (walk/random_lanes_simd128.h), and their landings in the closed
// form of block_portable.cpp, a vector holding the same jump of the four
// half blocks (walk/landings_simd128.h). The dots are stored in any order:
// every one is the same black, on the surface or in the record. A single
// block (the run's last, or one before a rejected draw) fills the other two
// lanes with its own half blocks, whose dots are then stored twice.

#include <utility>

#include "graph/graph.h"
#include "points/block.h"
#include "walk/landings_simd128.h"
#include "walk/random_lanes_simd128.h"

namespace {

// The surface offsets of jump j + 1 of the four half blocks, to out[4 j..].
template <int... j>
inline void OffsetsSimd128(const QuarterSimd128& q, uint32_t* out,
                           std::integer_sequence<int, j...>) {
  (
      [&] {
        const LandingsSimd128 to = LandSimd128<kPointCorners, j + 1>(q);
        v128_t offset = wasm_i32x4_add(wasm_i32x4_mul(to.v, wasm_i32x4_splat(graph::kWidth)), to.u);
        if constexpr (kPointBoxOffset != 0)
          offset = wasm_i32x4_add(offset, wasm_i32x4_splat(int32_t(kPointBoxOffset)));
        wasm_v128_store(out + 4 * j, offset);
      }(),
      ...);
}

}  // namespace

int32_t PointBlocksSimd128(BlockRun& run, DotRecord* record) {
  const lanes::LaneTable table = lanes::MakeLaneTable(run.random.increment);
  const Simd128Lanes lanes = LoadLanesSimd128(table);
  uint64_t s = run.random.state;
  uint32_t x = uint32_t(run.x - kPointCorners.Left()), y = uint32_t(run.y - kPointCorners.Top());
  alignas(16) uint32_t offset[2 * kBlockJumps];
  int32_t made = 0;
  while (made < run.blocks) {
    const Simd128Pair pair = DrawPairSimd128(lanes, table, s, run.blocks - made);
    if (pair.blocks == 0) break;
    const QuarterSimd128 q =
        StartQuarterSimd128<kPointCorners>(x, y, pair.one, pair.two, 2 * pair.blocks);
    OffsetsSimd128(q, offset, std::make_integer_sequence<int, 16>());
    StoreDots(record, offset);
    StoreDots(record, offset + kBlockJumps);
    run.corner = pair.corner;
    s = pair.state;
    made += pair.blocks;
  }
  run.random.state = s;
  run.x = int32_t(x) + kPointCorners.Left();
  run.y = int32_t(y) + kPointCorners.Top();
  return made;
}
