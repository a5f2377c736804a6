// random_lanes.h: the walks' choice in 0..2 for 32 consecutive draws at once.
//
// Offers the jump-ahead table that puts draw l of a block at state
// mul[l] * s + add[l] (s the state before the block's first draw), and the
// plain C++ definition of a block's choices, as a list for the portable
// kernels (DrawChoiceList) and as bit masks (DrawChoices), which the vector
// versions (random_lanes_avx2.h, random_lanes_avx512.h) compute alike.
// Expects the choices RandomBelow(g, 3) makes. Kernels built for other
// instructions use only this table and those vector versions, never an
// inline function of the generator: they must not provide copies of shared
// inline code built for instructions other processors lack. Never touches
// the program's generator.
#pragma once

#include <cstdint>

#include "runtime/random.h"

namespace lanes {

constexpr int kLanes = 32;  // draws per block

// RandomBelow(g, 3) is 1 from this output on, and 2 from the next: the
// smallest outputs r with 3 r >= 2^32 and 3 r >= 2^33.
constexpr uint32_t kChoiceOneFrom = 0x55555556u;
constexpr uint32_t kChoiceTwoFrom = 0xAAAAAAABu;

struct LaneTable {
  alignas(64) uint64_t mul[kLanes];  // a^l
  alignas(64) uint64_t add[kLanes];  // (a^(l-1) + ... + 1) * increment
  uint64_t block_mul;                // the leap over a whole block: kLanes steps
  uint64_t block_add;
};

// The table for generators with this increment.
LaneTable MakeLaneTable(uint64_t increment);

// The choice in 0..2 that RandomBelow(g, 3) makes of an output it accepts
// (any but 0).
constexpr uint32_t ChoiceOf(uint32_t out) { return uint32_t((uint64_t(out) * 3) >> 32); }

// The output of the block's draw l, from state s.
inline uint32_t LaneOutput(const LaneTable& t, uint64_t s, int l) {
  return runtime::RandomOutput(t.mul[l] * s + t.add[l]);
}

// The choices of the kLanes draws from state s, in plain C++, as a list:
// choice[l] for draw l. Returns false when a draw is rejected: the block
// cannot be made at once.
inline bool DrawChoiceList(const LaneTable& t, uint64_t s, uint32_t (&choice)[kLanes]) {
  bool rejected = false;
  for (int l = 0; l < kLanes; ++l) {
    const uint32_t out = LaneOutput(t, s, l);
    choice[l] = ChoiceOf(out);
    rejected |= out == 0;
  }
  return !rejected;
}

// A block's choices: bit l of each mask stands for the block's draw l.
struct Choices {
  uint32_t one;       // the draw chose 1
  uint32_t two;       // the draw chose 2
  uint32_t rejected;  // the draw is rejected: the block cannot be made at once
};

// The same choices as bit masks, the form the vector versions give.
inline Choices DrawChoices(const LaneTable& t, uint64_t s) {
  Choices c = {0, 0, 0};
  for (int l = 0; l < kLanes; ++l) {
    const uint32_t out = LaneOutput(t, s, l);
    c.one |= uint32_t(ChoiceOf(out) == 1) << l;
    c.two |= uint32_t(ChoiceOf(out) == 2) << l;
    c.rejected |= uint32_t(out == 0) << l;
  }
  return c;
}

}  // namespace lanes
