// rejected_scan_wasm_simd128.cpp: the scans of rejected draws in the web
// build's SIMD module: the plain C++ stretches, and the lanes 2^20 draws
// apart with WebAssembly's 128-bit SIMD. Compiled for SIMD alone, in that
// module only (walk/CMakeLists.txt).
//
// Eight vectors of four hold a group's bits 9..40, each step an add and an
// unsigned minimum, as the AVX2 lanes do; a vector whose minimum over 16
// steps fell below the candidates' bound has its lanes looked at one by one.

#include <wasm_simd128.h>

#include "walk/rejected_scan.h"

uint64_t CountLanesSimd128(const RejectLanes& lanes, uint32_t first, uint32_t count) {
  constexpr uint32_t kChunk = 16;
  constexpr int kVectors = int(kLaneGroup / 4);
  uint64_t state = LaneFirstState(lanes, first);
  const v128_t bound = wasm_i32x4_splat(int32_t(kLaneCandidate));
  uint64_t found = 0;
  LaneGroup group;
  for (uint32_t g = 0; g < count; g += kLaneGroup) {
    state = StartLaneGroup(lanes, state, group);
    v128_t bits[kVectors], growth[kVectors];
    for (int q = 0; q < kVectors; ++q) {
      bits[q] = wasm_v128_load(group.bits + 4 * q);
      growth[q] = wasm_v128_load(group.growth + 4 * q);
    }
    for (uint32_t step = 0; step < lanes.steps; step += kChunk) {
      const uint32_t n = lanes.steps - step < kChunk ? lanes.steps - step : kChunk;
      v128_t start[kVectors], low[kVectors];
      for (int q = 0; q < kVectors; ++q) start[q] = low[q] = bits[q];
      for (uint32_t j = 0; j < n; ++j)
        for (int q = 0; q < kVectors; ++q) {
          low[q] = wasm_u32x4_min(low[q], bits[q]);
          bits[q] = wasm_i32x4_add(bits[q], growth[q]);
        }
      v128_t least = low[0];
      for (int q = 1; q < kVectors; ++q) least = wasm_u32x4_min(least, low[q]);
      if (!wasm_v128_any_true(wasm_u32x4_lt(least, bound))) continue;
      for (int q = 0; q < kVectors; ++q) {
        uint32_t at[4];
        wasm_v128_store(at, start[q]);
        for (unsigned met = unsigned(wasm_i32x4_bitmask(wasm_u32x4_lt(low[q], bound))); met != 0;
             met &= met - 1) {
          const int l = __builtin_ctz(met);
          found += CountLaneCandidates(lanes, group, 4 * q + l, at[l], step, n);
        }
      }
    }
  }
  return found;
}

const PathKernels<RejectScan> kRejectScans = {CountRejectedPortable, nullptr, nullptr, nullptr};
const PathKernels<LaneScan> kLaneScans = {CountLanesPortable, nullptr, nullptr, CountLanesSimd128};
