// random_lanes.cpp: the jump-ahead table of the block kernels.

#include "walk/random_lanes.h"

namespace lanes {

LaneTable MakeLaneTable(uint64_t increment) {
  LaneTable t;
  for (int l = 0; l < kLanes; ++l) {
    const runtime::RandomLeap leap = runtime::LeapOf(uint64_t(l));
    t.mul[l] = leap.mul;
    t.add[l] = leap.sum * increment;
  }
  const runtime::RandomLeap block = runtime::LeapOf(kLanes);
  t.block_mul = block.mul;
  t.block_add = block.sum * increment;
  return t;
}

}  // namespace lanes
