// pacer_test.cpp: the window thread's frame pacer on a made-up clock.

#include <gtest/gtest.h>

#include <chrono>

#include "graph/window_thread.h"

namespace {

using namespace std::chrono_literals;
using graph::Clock;
using graph::FramePacer;

constexpr Clock::time_point kStart = Clock::time_point{} + 1h;

// Looks on schedule, each `changed`, `count` times; returns the time of the
// last look.
Clock::time_point LookOnTime(FramePacer& pacer, int count, bool changed) {
  Clock::time_point now{};
  for (int i = 0; i < count; ++i) {
    now = pacer.next();
    pacer.Looked(now, changed);
  }
  return now;
}

TEST(FramePacer, LooksSoonAfterAShowThenEveryFrame) {
  FramePacer pacer;
  pacer.Shown(kStart);
  EXPECT_EQ(pacer.next(), kStart + FramePacer::kAfterShow);
  const Clock::time_point first = pacer.next();
  LookOnTime(pacer, 10, true);
  EXPECT_EQ(pacer.next(), first + 10 * FramePacer::kFramePeriod);
}

TEST(FramePacer, AShortDelayKeepsTheScheduleALongOneIsNotMadeUp) {
  struct Case {
    Clock::duration late;
    Clock::duration next_after_look;  // from the look
  };
  const Case cases[] = {
      {0ms, FramePacer::kFramePeriod},       {5ms, FramePacer::kFramePeriod - 5ms},
      {FramePacer::kFramePeriod - 1ns, 1ns}, {FramePacer::kFramePeriod, FramePacer::kFramePeriod},
      {100ms, FramePacer::kFramePeriod},
  };
  for (const Case& c : cases) {
    FramePacer pacer;
    pacer.Shown(kStart);
    const Clock::time_point now = pacer.next() + c.late;
    pacer.Looked(now, true);
    EXPECT_EQ(pacer.next() - now, c.next_after_look) << "late by " << (c.late / 1ns) << " ns";
  }
}

TEST(FramePacer, AStillPictureIsLookedAtFourTimesASecondUntilItChanges) {
  FramePacer pacer;
  pacer.Shown(kStart);
  LookOnTime(pacer, 5, true);
  Clock::time_point now = LookOnTime(pacer, FramePacer::kStillAfter - 1, false);
  EXPECT_EQ(pacer.next() - now, FramePacer::kFramePeriod) << "still before its time";
  now = LookOnTime(pacer, 1, false);
  EXPECT_EQ(pacer.next() - now, FramePacer::kStillPeriod);
  now = LookOnTime(pacer, 20, false);
  EXPECT_EQ(pacer.next() - now, FramePacer::kStillPeriod);
  now = LookOnTime(pacer, 1, true);
  EXPECT_EQ(pacer.next() - now, FramePacer::kFramePeriod);
  // Counting starts again: a change breaks the run of unchanged looks.
  now = LookOnTime(pacer, FramePacer::kStillAfter - 1, false);
  EXPECT_EQ(pacer.next() - now, FramePacer::kFramePeriod);
}

TEST(FramePacer, ARepaintBetweenLooksKeepsTheScheduleUnlessItSawAChange) {
  FramePacer pacer;
  pacer.Shown(kStart);
  const Clock::time_point now = LookOnTime(pacer, FramePacer::kStillAfter, false);
  const Clock::time_point due = pacer.next();
  ASSERT_EQ(due - now, FramePacer::kStillPeriod);

  pacer.Looked(now + 10ms, false);  // a repaint of a still picture
  EXPECT_EQ(pacer.next(), due);
  pacer.Looked(now + 20ms, true);  // a repaint that found the picture changed
  EXPECT_EQ(pacer.next(), now + 20ms + FramePacer::kFramePeriod);
  // The repaint did not count as a look on schedule: the next one runs on
  // at the full rate.
  const Clock::time_point later = LookOnTime(pacer, 1, false);
  EXPECT_EQ(pacer.next() - later, FramePacer::kFramePeriod);
}

TEST(FramePacer, AShowStartsAfresh) {
  FramePacer pacer;
  pacer.Shown(kStart);
  const Clock::time_point now = LookOnTime(pacer, FramePacer::kStillAfter + 3, false);
  pacer.Shown(now + 1s);
  EXPECT_EQ(pacer.next(), now + 1s + FramePacer::kAfterShow);
  const Clock::time_point later = LookOnTime(pacer, 1, false);
  EXPECT_EQ(pacer.next() - later, FramePacer::kFramePeriod);
}

}  // namespace
