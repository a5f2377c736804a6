// random.cpp: the program's generator, at its fixed starting state, and the
// jump-ahead table of the block kernels.

#include "runtime/random.h"

#include "runtime/random_lanes.h"

namespace runtime {

Pcg32 random_state = kRandomStart;

LaneTable MakeLaneTable(uint64_t increment) {
  LaneTable t;
  for (int l = 0; l < kLanes; ++l) {
    const RandomLeap leap = LeapOf(uint64_t(l));
    t.mul[l] = leap.mul;
    t.add[l] = leap.sum * increment;
  }
  const RandomLeap block = LeapOf(kLanes);
  t.block_mul = block.mul;
  t.block_add = block.sum * increment;
  return t;
}

}  // namespace runtime
