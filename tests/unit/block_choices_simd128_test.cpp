// The SIMD kernels' draws against the portable masks: for every lane of a
// block, plain states and states whose draw in that lane is rejected, with
// the rotations at both ends and between. Built into the web build's SIMD
// module alone (tests/web/CMakeLists.txt).

#include <gtest/gtest.h>

#include <vector>

#include "rejected_draw.h"
#include "walk/random_lanes.h"
#include "walk/random_lanes_simd128.h"

namespace {

TEST(Simd128Choices, SameMasksAsPortable) {
  for (const uint64_t increment :
       {uint64_t(runtime::kRandomStart.increment), uint64_t(0x0123456789ABCDEFULL)}) {
    const lanes::LaneTable table = lanes::MakeLaneTable(increment);
    const Simd128Lanes vectors = LoadLanesSimd128(table);
    std::vector<uint64_t> states;
    runtime::Pcg32 g = {runtime::kRandomStart.state, increment};
    for (int n = 0; n < 1000; ++n)
      states.push_back(runtime::NextRandom32(g) * 0x9E3779B97F4A7C15ULL ^ g.state);
    for (uint32_t lane = 0; lane < lanes::kLanes; ++lane)
      for (uint32_t rotation = 0; rotation < 32; ++rotation)
        states.push_back(RejectingAt(lane, rotation, increment).state);
    for (const uint64_t s : states) {
      const lanes::Choices want = lanes::DrawChoices(table, s);
      const Simd128Choices got = DrawChoicesSimd128(vectors, s);
      ASSERT_EQ(got.one, want.one) << std::hex << s;
      ASSERT_EQ(got.two, want.two) << std::hex << s;
      ASSERT_EQ(got.rejected, want.rejected != 0) << std::hex << s;
    }
  }
}

}  // namespace
