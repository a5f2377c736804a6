// The vector kernels' draws against the portable masks: for every lane of a
// block, plain states and states whose draw in that lane is rejected.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "rejected_draw.h"
#include "walk/random_lanes.h"
#include "walk/random_lanes_avx2.h"
#include "walk/random_lanes_avx512.h"
#include "walk/walk_path.h"

namespace {

// Gives the kernel the signature that Kernel::draw holds. Call it only where the AVX2 path is
// available.
CHAOS_TARGET_AVX2 lanes::Choices WithAvx2(const lanes::LaneTable& t, uint64_t s) {
  return DrawChoicesAvx2(LoadLanesAvx2(t), s);
}

CHAOS_TARGET_AVX512 lanes::Choices WithAvx512(const lanes::LaneTable& t, uint64_t s) {
  const Avx512Masks m = DrawMasksAvx512(LoadLanesAvx512(t), _mm512_set1_epi64(int64_t(s)));
  // The kernel returns each mask as two halves of 16 lanes, joined here into the portable layout:
  // bit 0 of rejected[1] becomes bit 16. Widening to uint32_t first keeps the shift out of signed
  // arithmetic.
  return {uint32_t(m.one[0]) | uint32_t(m.one[1]) << 16,
          uint32_t(m.two[0]) | uint32_t(m.two[1]) << 16,
          uint32_t(m.rejected[0]) | uint32_t(m.rejected[1]) << 16};
}

struct Kernel {
  WalkPath path;
  lanes::Choices (*draw)(const lanes::LaneTable&, uint64_t);
  // GoogleTest finds this when it prints a parameter, and would otherwise dump the struct's bytes.
  friend void PrintTo(const Kernel& k, std::ostream* os) { *os << WalkPathName(k.path); }
};

class VectorChoices : public testing::TestWithParam<Kernel> {
 protected:
  // A skip in SetUp keeps the test body from running, so the processor never meets instructions it
  // lacks.
  void SetUp() override {
    if (!WalkPathAvailable(GetParam().path))
      GTEST_SKIP() << "this processor has no " << WalkPathName(GetParam().path) << " path";
  }
};

TEST_P(VectorChoices, SameMasksAsPortable) {
  // The second increment catches a kernel that has the usual one built in instead of taking it
  // from the table.
  for (const uint64_t increment :
       {uint64_t(runtime::kRandomStart.increment), uint64_t(0x0123456789ABCDEFULL)}) {
    const lanes::LaneTable table = lanes::MakeLaneTable(increment);
    std::vector<uint64_t> states;
    runtime::Pcg32 g = {runtime::kRandomStart.state, increment};
    for (int n = 0; n < 1000; ++n)
      states.push_back(runtime::NextRandom32(g) * 0x9E3779B97F4A7C15ULL ^ g.state);
    // Rejections are constructed for every lane rather than left to chance among the 1000 plain
    // states.
    for (uint32_t lane = 0; lane < lanes::kLanes; ++lane)
      for (uint32_t rotation : {0u, 1u, 16u, 31u})
        states.push_back(RejectingAt(lane, rotation, increment).state);
    for (const uint64_t s : states) {
      const lanes::Choices want = lanes::DrawChoices(table, s);
      const lanes::Choices got = GetParam().draw(table, s);
      ASSERT_EQ(got.one, want.one) << std::hex << s;
      ASSERT_EQ(got.two, want.two) << std::hex << s;
      // Compares the whole mask, so a rejection reported in the wrong lane fails too.
      ASSERT_EQ(got.rejected, want.rejected) << std::hex << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, VectorChoices,
                         testing::Values(Kernel{WalkPath::kAvx2, WithAvx2},
                                         Kernel{WalkPath::kAvx512, WithAvx512}),
                         [](const testing::TestParamInfo<Kernel>& p) {
                           // Becomes part of the test's name, so it must be unique and hold only
                           // letters, digits and underscores.
                           return std::string(WalkPathName(p.param.path));
                         });

// Each constructed state is rejected in exactly its own lane.
TEST(VectorChoices, ConstructedRejectionsLandInTheirLane) {
  // Checks the helper itself, with the portable draw alone: if its states were not rejected, the
  // comparison above could pass without testing rejection. Lane 5, for example, is built with
  // rotation 5 and must give the mask 0x20.
  const lanes::LaneTable table = lanes::MakeLaneTable(runtime::kRandomStart.increment);
  for (uint32_t lane = 0; lane < lanes::kLanes; ++lane)
    EXPECT_EQ(
        lanes::DrawChoices(table, RejectingAt(lane, lane, runtime::kRandomStart.increment).state)
            .rejected,
        1u << lane);
}

}  // namespace
