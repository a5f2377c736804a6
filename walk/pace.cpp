// pace.cpp: the pace's levels, pause and steps, and the programs' host.

#include "walk/pace.h"

#include "driver/progress.h"
#include "graph/window.h"

// Turns the user's commands into a decision before each jump: wait, make it now, or run at full
// speed. Begin, Look and AwaitJump drain the host's commands into level_, paused_ and steps_, and
// Settle derives paced_ from these and from whether a window is watched. While paced_ holds,
// AwaitJump blocks until due_ or a step, and Jumped then updates marker and title by the now_ it
// left. End drops the pause but keeps the level.
bool Pace::Begin() {
  in_walk_ = false;
  paused_ = false;
  steps_ = 0;
  done_ = 0;
  // Taken as outside a walk, so waiting steps are dropped; in_walk_ must be true before Settle,
  // which otherwise leaves paced_ false.
  TakeCommands(false);
  in_walk_ = true;
  now_ = host_.Now();
  due_ = now_ + Period();
  shown_at_ = now_;
  Settle(true);
  return paced_;
}

bool Pace::Look(int32_t done) {
  done_ = done;
  const bool was_paced = paced_;
  const bool changed = TakeCommands(true);
  // A closed window sends no command, so a paced walk checks for it as well.
  if (changed || (was_paced && !host_.Watched())) {
    now_ = host_.Now();
    due_ = now_ + Period();
    Settle(changed);
  }
  return paced_;
}

bool Pace::AwaitJump(int32_t done) {
  done_ = done;
  for (;;) {
    // A new level counts from now, and so does a resumed walk.
    const bool changed = TakeCommands(true);
    if (changed || !host_.Watched()) {
      now_ = host_.Now();
      due_ = now_ + Period();
      Settle(changed);
    }
    if (!paced_) return false;
    if (paused_) {
      if (steps_ > 0) {
        --steps_;
        return true;
      }
      // Without a step only a command or the window's close matters, so there is no deadline; the
      // loop checks both again after any wake.
      host_.WaitUntil(Clock::time_point::max());
      continue;
    }
    now_ = host_.Now();
    if (now_ >= due_) {
      // At 10 jumps a second, a jump 40 ms late leaves the next due in 60 ms, while one 300 ms
      // late restarts the count, due in 100 ms.
      due_ = (now_ - due_ > kMostLate ? now_ : due_) + Period();
      return true;
    }
    // At 100 000 jumps a second the period is 10 µs, so a 1 ms sleep leaves about 100 jumps due,
    // which the next calls return without sleeping.
    host_.WaitUntil(due_ - now_ < kLeastSleep ? now_ + kLeastSleep : due_);
  }
}

void Pace::Jumped(int32_t done, int32_t x, int32_t y, Corner corner) {
  done_ = done;
  if (level_ <= kMarkedLevels) {
    const PaceMarker marker = {int16_t(uint16_t(x)), int16_t(uint16_t(y)),
                               int16_t(uint16_t(corner.x)), int16_t(uint16_t(corner.y))};
    host_.Mark(&marker);
    marked_ = true;
  }
  // A step is shown at once; a paced walk a few times a second.
  if (paused_ || now_ - shown_at_ >= kShowEvery) {
    shown_at_ = now_;
    host_.Show(done, kPaceRates[level_], paused_);
  }
}

void Pace::End() {
  in_walk_ = false;
  paused_ = false;
  steps_ = 0;
  paced_ = false;
  if (marked_) host_.Mark(nullptr);
  marked_ = false;
}

void Pace::Apply(const PaceCommand& command, bool in_walk) {
  switch (command.key) {
    case PaceKey::kLevel:
      if (command.level < kPaceLevels) level_ = command.level;
      break;
    case PaceKey::kSlower:
      if (level_ == 0) {
        level_ = kPaceLevels - 1;
      } else if (level_ > 1) {
        --level_;
      }
      break;
    case PaceKey::kFaster:
      if (level_ > 0) level_ = level_ + 1 < kPaceLevels ? level_ + 1 : 0;
      break;
    case PaceKey::kPause:
      paused_ = !paused_;
      steps_ = 0;
      break;
    case PaceKey::kStep:
      if (in_walk && paused_) ++steps_;
      break;
  }
}

bool Pace::TakeCommands(bool in_walk) {
  bool changed = false;
  for (PaceCommand command; host_.TakeCommand(command);) {
    const int level = level_;
    const bool paused = paused_;
    Apply(command, in_walk);
    // Compared after each command, so two pause toggles in one batch still count as a change; a
    // step does not.
    changed |= level != level_ || paused != paused_;
  }
  return changed;
}

void Pace::Settle(bool changed) {
  const bool watched = host_.Watched();
  if (!watched) {
    paused_ = false;
    steps_ = 0;
  }
  paced_ = in_walk_ && watched && (level_ != 0 || paused_);
  if (marked_ && (!paced_ || level_ > kMarkedLevels)) {
    host_.Mark(nullptr);
    marked_ = false;
  }
  if (changed && paced_) {
    shown_at_ = now_;
    host_.Show(done_, kPaceRates[level_], paused_);
  }
}

PaceHost::Clock::duration Pace::Period() const {
  // Level 0 can still be paced while paused, so this also keeps its rate out of the division.
  if (level_ == 0) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / kPaceRates[level_];
}

namespace {

// The programs' host: the window's keys, sleeps, marker and title, on the
// steady clock.
class WindowPaceHost final : public PaceHost {
 public:
  Clock::time_point Now() override { return Clock::now(); }
  void WaitUntil(Clock::time_point until) override { graph::WindowWaitPace(until); }
  bool TakeCommand(PaceCommand& command) override { return graph::WindowTakePaceCommand(command); }
  bool Watched() override { return graph::WindowVisible(); }
  void Mark(const PaceMarker* marker) override {
    if (marker) {
      graph::WindowSetMarker(*marker);
    } else {
      graph::WindowClearMarker();
    }
  }
  void Show(int32_t done, int32_t rate, bool paused) override { ReportPace(done, rate, paused); }
};

WindowPaceHost window_host;
Pace window_pace(window_host);

}  // namespace

Pace* walk_pace = &window_pace;

void SetWalkPace(Pace* pace) { walk_pace = pace ? pace : &window_pace; }
