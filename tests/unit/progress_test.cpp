// The progress text of a long walk, as the window title shows it.

#include "driver/progress.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Runs FormatProgress on pairs of done and limit and compares the whole text it writes, spaces and
// percent included.
struct ProgressCase {
  int32_t done, limit;
  const char* text;
};

TEST(FormatProgress, GroupsThousandsAndRoundsThePercentDown) {
  // 999 of 1000 is 99.9 % and must show as 99; in the last three rows done times 100 no longer
  // fits 32 bits.
  const ProgressCase cases[] = {
      {0, 1, "0 of 1 jumps (0 %)"},
      {999, 1000, "999 of 1 000 jumps (99 %)"},
      {65536, 100000, "65 536 of 100 000 jumps (65 %)"},
      {1073741824, INT32_MAX, "1 073 741 824 of 2 147 483 647 jumps (50 %)"},
      {INT32_MAX - 1, INT32_MAX, "2 147 483 646 of 2 147 483 647 jumps (99 %)"},
      {INT32_MAX, INT32_MAX, "2 147 483 647 of 2 147 483 647 jumps (100 %)"},
  };
  for (const ProgressCase& c : cases) {
    char text[96];
    FormatProgress(text, sizeof text, c.done, c.limit);
    EXPECT_EQ(std::string(text), c.text);
  }
}

}  // namespace
