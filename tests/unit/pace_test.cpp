// The pace of the walk: what the window's keys do to it, when its jumps are
// made on a clock the test moves itself, and the differential tables that
// hold a walk at any pace, with pauses, steps and a window closed while
// paused, to the full-speed walk: the same surface, point, counter, corner,
// current position and generator, on every walk path and on 1, 2, 3 and 8
// threads. The keys go through the window's own queue
// (graph::WindowPostPaceCommand), as the backends post them.

#include "walk/pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/pace_queue.h"
#include "graph/window.h"
#include "walk/split_walk.h"
#include "walk/walk_path.h"
#include "walk/walk_threads.h"
#include "walk_outcome.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A key, or the window's close, once the walk has made `at` jumps.
struct Event {
  int32_t at;
  PaceCommand command;
  bool close = false;
};

Event Key(int32_t at, PaceKey key, uint8_t level = 0) { return {at, {key, level}, false}; }
Event Level(int32_t at, uint8_t level) { return Key(at, PaceKey::kLevel, level); }
Event Close(int32_t at) { return {at, {}, true}; }

// The test's world: a clock that moves only when the pace sleeps, a
// window that is there until the script closes it, and a script of keys
// posted into the window's queue once the walk has made their jumps, one
// at each look, so that a pause, its steps and its resume come apart.
class FakeHost final : public PaceHost {
 public:
  explicit FakeHost(std::vector<Event> script = {}) : script_(std::move(script)) {}
  void Attach(const Pace* pace) { pace_ = pace; }

  Clock::time_point Now() override { return now_; }
  void WaitUntil(Clock::time_point until) override {
    ++waits_;
    may_post_ = true;
    if (until != Clock::time_point::max()) {
      if (until > now_) now_ = until;
      return;
    }
    // A paused walk waits for a key: the script must have one for it now.
    if (!Due()) {
      ADD_FAILURE() << "paused after " << pace_->done() << " jumps with no key to come";
      watched_ = false;
    }
  }
  bool TakeCommand(PaceCommand& command) override {
    if (pace_->done() != last_done_) {
      last_done_ = pace_->done();
      may_post_ = true;
    }
    if (may_post_ && Due()) {
      const Event& e = script_[next_++];
      may_post_ = false;
      if (e.close) {
        watched_ = false;
      } else {
        graph::WindowPostPaceCommand(e.command);
      }
    }
    return graph::WindowTakePaceCommand(command);
  }
  bool Watched() override { return watched_; }
  void Mark(const PaceMarker* marker) override {
    marks_.push_back(marker ? *marker : PaceMarker{-1, -1, -1, -1});
    marked_ = marker != nullptr;
  }
  void Show(int32_t done, int32_t rate, bool paused) override {
    shows_.push_back({done, rate, paused});
  }

  struct Shown {
    int32_t done, rate;
    bool paused;
    bool operator==(const Shown&) const = default;
  };
  Clock::time_point now() const { return now_; }
  bool all_posted() const { return next_ == script_.size(); }
  bool marked() const { return marked_; }
  int waits() const { return waits_; }
  const std::vector<PaceMarker>& marks() const { return marks_; }
  const std::vector<Shown>& shows() const { return shows_; }

 private:
  bool Due() const { return next_ < script_.size() && script_[next_].at <= pace_->done(); }

  std::vector<Event> script_;
  size_t next_ = 0;
  const Pace* pace_ = nullptr;
  Clock::time_point now_ = Clock::time_point() + std::chrono::hours(1);
  int32_t last_done_ = -1;
  bool may_post_ = true;
  bool watched_ = true;
  bool marked_ = false;
  int waits_ = 0;
  std::vector<PaceMarker> marks_;
  std::vector<Shown> shows_;
};

// A pace on a fake host, made the walks' pace for the test's lifetime.
struct TestPace {
  FakeHost host;
  Pace pace{host};
  explicit TestPace(std::vector<Event> script = {}) : host(std::move(script)) {
    host.Attach(&pace);
    SetWalkPace(&pace);
  }
  ~TestPace() {
    SetWalkPace(nullptr);
    for (PaceCommand left; graph::WindowTakePaceCommand(left);) {
    }
  }
};

// The keys, one by one, each taken at its own look between two walks'
// worth of jumps; returns the levels they left.
std::vector<int> LevelsAfter(std::vector<PaceCommand> keys) {
  FakeHost host;
  Pace pace(host);
  host.Attach(&pace);
  pace.Begin();
  std::vector<int> levels;
  for (const PaceCommand& key : keys) {
    graph::WindowPostPaceCommand(key);
    pace.Look(0);
    levels.push_back(pace.level());
  }
  pace.End();
  return levels;
}

TEST(Pace, LevelKeys) {
  using K = PaceKey;
  struct Case {
    std::vector<PaceCommand> keys;
    std::vector<int> levels;
  };
  const Case cases[] = {
      {{{K::kLevel, 1}, {K::kLevel, 9}, {K::kLevel, 0}}, {1, 9, 0}},
      // Slower than full speed is the fastest level; faster than it, full
      // speed again; the slowest stays the slowest.
      {{{K::kSlower}, {K::kSlower}, {K::kFaster}, {K::kFaster}}, {9, 8, 9, 0}},
      {{{K::kFaster}}, {0}},
      {{{K::kLevel, 2}, {K::kSlower}, {K::kSlower}, {K::kFaster}}, {2, 1, 1, 2}},
      // A level the keys cannot give is refused.
      {{{K::kLevel, 5}, {K::kLevel, 10}, {K::kLevel, 255}}, {5, 5, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(LevelsAfter(c.keys), c.levels);
}

// The rates run from 10 to 100 000 jumps a second, each level faster.
TEST(Pace, Rates) {
  EXPECT_EQ(kPaceRates[0], 0);
  EXPECT_EQ(kPaceRates[1], 10);
  EXPECT_EQ(kPaceRates[kPaceLevels - 1], 100000);
  for (int l = 2; l < kPaceLevels; ++l) EXPECT_GT(kPaceRates[l], kPaceRates[l - 1]);
  EXPECT_EQ(kPaceRates[kMarkedLevels], 100);
}

// A level set between two walks holds for the next one, and for the walks
// after it; a pause pressed between walks pauses the next one from its
// start, for that walk alone; a step there has no walk to jump in and is
// dropped.
TEST(Pace, BetweenWalks) {
  FakeHost host;
  Pace pace(host);
  host.Attach(&pace);
  graph::WindowPostPaceCommand({PaceKey::kLevel, 4});
  graph::WindowPostPaceCommand({PaceKey::kStep, 0});
  EXPECT_TRUE(pace.Begin());
  EXPECT_EQ(pace.level(), 4);
  EXPECT_FALSE(pace.paused());
  ASSERT_EQ(host.shows().size(), 1u) << "a paced walk's title is shown at its start";
  EXPECT_EQ(host.shows()[0], (FakeHost::Shown{0, 300, false}));
  pace.End();
  EXPECT_FALSE(pace.paced());
  EXPECT_TRUE(pace.Begin()) << "the level holds for the next walk";
  pace.End();

  graph::WindowPostPaceCommand({PaceKey::kLevel, 0});
  graph::WindowPostPaceCommand({PaceKey::kStep, 0});
  graph::WindowPostPaceCommand({PaceKey::kPause, 0});
  EXPECT_TRUE(pace.Begin()) << "paused from the start, at full speed";
  EXPECT_TRUE(pace.paused());
  EXPECT_EQ(host.shows().back(), (FakeHost::Shown{0, 0, true}));
  graph::WindowPostPaceCommand({PaceKey::kStep, 0});
  EXPECT_TRUE(pace.AwaitJump(0)) << "a step in the walk makes its jump";
  graph::WindowPostPaceCommand({PaceKey::kPause, 0});
  EXPECT_FALSE(pace.AwaitJump(1));
  pace.End();
  EXPECT_FALSE(pace.Begin()) << "the pause was that walk's alone";
  pace.End();
}

// Space pauses at full speed too, and the title says so at once; Space
// again resumes it at full speed.
TEST(Pace, PauseAtFullSpeed) {
  FakeHost host;
  Pace pace(host);
  host.Attach(&pace);
  EXPECT_FALSE(pace.Begin());
  graph::WindowPostPaceCommand({PaceKey::kPause, 0});
  EXPECT_TRUE(pace.Look(65536));
  EXPECT_TRUE(pace.paused());
  ASSERT_FALSE(host.shows().empty());
  EXPECT_EQ(host.shows().back(), (FakeHost::Shown{65536, 0, true}));
  graph::WindowPostPaceCommand({PaceKey::kPause, 0});
  EXPECT_FALSE(pace.AwaitJump(65536)) << "resumed at full speed";
  EXPECT_FALSE(pace.paced());
  pace.End();
}

struct TimingCase {
  uint8_t level;
  int32_t jumps;
  int64_t expect_ms;  // the fake time the walk takes
};

// Jump n of a walk at r jumps a second is made n / r seconds after its
// start, sleeping between jumps, a millisecond at least: the fast levels
// make the jumps that fell due meanwhile at once.
TEST(Pace, JumpsAtTheirDueTimes) {
  const TimingCase cases[] = {{1, 20, 2000}, {3, 50, 500}, {5, 1000, 1000}, {9, 100000, 1000}};
  for (const TimingCase& c : cases) {
    TestPace t({Level(0, c.level)});
    const Clock::time_point start = t.host.now();
    WalkOnce(kWalks[1], WalkPath::kOneAtATime, 100, 100, c.jumps, runtime::kRandomStart);
    const auto took = std::chrono::duration_cast<milliseconds>(t.host.now() - start).count();
    EXPECT_NEAR(double(took), double(c.expect_ms), 1.0 + c.expect_ms / 1000.0)
        << "level " << int(c.level);
    // No more sleeps than jumps, and no more than one a millisecond.
    EXPECT_LE(t.host.waits(), std::min<int64_t>(c.jumps, c.expect_ms + 1) + 1);
  }
}

// At the slow levels every jump is marked, the corner being the one its
// draw chose; faster, the marker goes; at the end of the walk, always.
TEST(Pace, MarkerAtTheSlowLevels) {
  TestPace t({Level(0, 2), Level(5, 6)});
  WalkOnce(kWalks[1], WalkPath::kOneAtATime, 100, 100, 10, runtime::kRandomStart);
  const std::vector<PaceMarker>& marks = t.host.marks();
  ASSERT_EQ(marks.size(), 6u) << "five jumps marked, then the marker taken away";
  for (size_t m = 0; m < 5; ++m) {
    const PaceMarker& mark = marks[m];
    bool a_corner = false;
    for (const Corner& c : kPointCorners.corner)
      a_corner |= mark.corner_x == c.x && mark.corner_y == c.y;
    EXPECT_TRUE(a_corner) << "marker " << m;
  }
  EXPECT_EQ(marks.back().x, -1) << "taken away at the faster level";
  EXPECT_FALSE(t.host.marked());

  TestPace u({Level(0, 1)});
  WalkOnce(kWalks[1], WalkPath::kOneAtATime, 100, 100, 3, runtime::kRandomStart);
  EXPECT_FALSE(u.host.marked()) << "the walk's end takes the marker away";
  ASSERT_EQ(u.host.marks().size(), 4u);
  // The last jump's marker is the walk's last point.
  EXPECT_EQ(u.host.marks()[2].x, xp);
  EXPECT_EQ(u.host.marks()[2].y, yp);
}

// The title at a paced walk's start, at every change, at every step and a
// few times a second between.
TEST(Pace, Titles) {
  TestPace t(
      {Level(0, 1), Key(3, PaceKey::kPause), Key(3, PaceKey::kStep), Key(4, PaceKey::kPause)});
  WalkOnce(kWalks[1], WalkPath::kOneAtATime, 100, 100, 6, runtime::kRandomStart);
  using S = FakeHost::Shown;
  const std::vector<S> expect = {{0, 10, false}, {1, 10, false}, {2, 10, false},
                                 {3, 10, false}, {3, 10, true},  {4, 10, true},
                                 {4, 10, false}, {5, 10, false}, {6, 10, false}};
  EXPECT_EQ(t.host.shows(), expect);
}

// Splits walks of 4096 jumps or more, in rounds of 8192 jumps a thread, as
// the split's own tests do, so that the pace meets many rounds.
constexpr SplitSizes kSmall = {4096, 8192, 1024, 128, 0};

class PacedWalk : public OnPathAndThreads {
 protected:
  void SetUp() override {
    OnPathAndThreads::SetUp();
    split_sizes = kSmall;
  }
  void TearDown() override {
    split_sizes = SplitSizes();
    OnPathAndThreads::TearDown();
  }
};

struct Script {
  const char* name;
  std::vector<Event> events;
  int32_t jumps;
};

using K = PaceKey;

// Paces, pauses, steps and closes at chosen jumps: at the walk's start, in
// its first unsettled jumps, between and inside blocks and split rounds
// (a key at full speed is taken at the next progress report or round), and
// at its very end.
const Script kScripts[] = {
    {"slow from the start, then full speed", {Level(0, 1), Level(40, 0)}, 150000},
    {"every level in turn",
     {Level(0, 9), Level(700, 5), Level(900, 3), Level(905, 7), Key(1000, K::kSlower),
      Key(1001, K::kFaster), Key(1002, K::kFaster), Key(1003, K::kFaster)},
     150000},
    {"slowed down at full speed, then back",
     {Level(65536, 2), Level(131072 + 3, 8), Level(131072 + 2000, 0)},
     300000},
    {"paused at full speed, stepped, resumed",
     {Key(70000, K::kPause), Key(70000, K::kStep), Key(70000, K::kStep), Key(70000, K::kStep),
      Key(70000, K::kPause)},
     150000},
    {"paused in the first jumps, stepped through the settling",
     {Level(0, 4), Key(1, K::kPause), Key(1, K::kStep), Key(2, K::kStep), Key(3, K::kStep),
      Key(4, K::kStep), Key(5, K::kPause), Level(6, 0)},
     60000},
    {"steps at the walk's end",
     {Level(0, 9), Key(59998, K::kPause), Key(59998, K::kStep), Key(59999, K::kStep)},
     60000},
    {"closed while paused", {Level(0, 1), Key(20, K::kPause), Close(20)}, 150000},
    {"closed while slow", {Level(0, 7), Close(3000)}, 150000},
    {"paused during a split round, closed",
     {Key(9000, K::kPause), Key(9000, K::kStep), Close(9000)},
     150000},
    {"the whole walk at the fastest level", {Level(0, 9)}, 40000},
    {"paused from the start, stepped, resumed at full speed",
     {Key(0, K::kPause), Key(0, K::kStep), Key(1, K::kStep), Key(2, K::kPause)},
     150000},
};

TEST_P(PacedWalk, SameEndAsFullSpeed) {
  for (const Walk& walk : kWalks)
    for (const Script& script : kScripts) {
      // The full-speed walk: the window-less backend's pace never slows.
      const Outcome full = WalkOnce(walk, Path(), 100, 100, script.jumps, runtime::kRandomStart);
      TestPace t(script.events);
      const Outcome paced = WalkOnce(walk, Path(), 100, 100, script.jumps, runtime::kRandomStart);
      EXPECT_TRUE(paced == full) << walk.name << ", " << script.name << ": "
                                 << Difference(paced, full);
      EXPECT_TRUE(t.host.all_posted())
          << walk.name << ", " << script.name << ": the script did not play out";
      EXPECT_FALSE(t.host.marked()) << walk.name << ", " << script.name;
      if (HasFailure()) return;
    }
}

// Starts far off the settled box, whose first jump wraps, slowed down and
// paused on the way in.
const std::pair<int32_t, int32_t> kFarStarts[] = {{70000, 5}, {INT32_MAX, INT32_MIN}, {-100, -50}};

TEST_P(PacedWalk, UnsettledStarts) {
  const std::vector<Event> script = {Level(0, 3), Key(1, K::kPause), Key(1, K::kStep),
                                     Key(2, K::kPause), Level(10, 0)};
  for (const Walk& walk : kWalks)
    for (const auto& [x, y] : kFarStarts) {
      const Outcome full = WalkOnce(walk, Path(), x, y, 20000, runtime::kRandomStart);
      TestPace t(script);
      const Outcome paced = WalkOnce(walk, Path(), x, y, 20000, runtime::kRandomStart);
      EXPECT_TRUE(paced == full) << walk.name << " from (" << x << ", " << y
                                 << "): " << Difference(paced, full);
    }
}

INSTANTIATE_TEST_SUITE_P(PathsAndThreads, PacedWalk,
                         testing::Combine(testing::Values(WalkPath::kOneAtATime,
                                                          WalkPath::kPortable, WalkPath::kAvx2,
                                                          WalkPath::kAvx512),
                                          testing::Values(1, 2, 3, 8)),
                         PathAndThreadsName);

// The queue between the window's thread and the drawing thread: in order,
// a full queue dropping the newest, and a sleep that a key posted from
// another thread ends.
TEST(PaceQueue, InOrderAndBounded) {
  graph::PaceQueue queue;
  for (int n = 0; n < graph::kPaceQueued + 5; ++n) queue.Post({PaceKey::kLevel, uint8_t(n % 10)});
  PaceCommand command;
  for (int n = 0; n < graph::kPaceQueued; ++n) {
    ASSERT_TRUE(queue.Take(command));
    EXPECT_EQ(command.level, n % 10);
  }
  EXPECT_FALSE(queue.Take(command));
}

TEST(PaceQueue, PostFromAnotherThreadEndsTheSleep) {
  graph::PaceQueue queue;
  std::atomic<bool> woke{false};
  std::thread poster([&] {
    // The sleeper may be asleep already or not yet: either way it wakes.
    queue.Post({PaceKey::kPause, 0});
  });
  queue.WaitUntil(Clock::time_point::max());
  woke = true;
  poster.join();
  PaceCommand command;
  ASSERT_TRUE(queue.Take(command));
  EXPECT_EQ(command.key, PaceKey::kPause);
  EXPECT_TRUE(woke);

  std::thread waker([&] { queue.Wake(); });
  queue.WaitUntil(Clock::time_point::max());  // a close wakes it with no key
  waker.join();
  EXPECT_FALSE(queue.Take(command));
}

}  // namespace
