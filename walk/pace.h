// pace.h: how fast a walk goes, as the user sets it in the window.
//
// The pace is a level: 0, the default, is as fast as the walk engine can
// go (every path, every thread; nothing of this file runs between its
// progress reports), and 1 to 9 are kPaceRates jumps a second, from 10 to
// 100 000. On top of a level, a walk can be paused; while paused, a step
// makes one jump. The window's keys (graph/window.h's PaceCommand) set it:
// 1..9 a level, 0 full speed, - and + one level slower and faster (slower
// than full speed is level 9), Space pause and resume, '.' one jump while
// paused. The level holds for the rest of the run, so that a key pressed
// between two walks sets the pace of the next one; so does Space, and the
// next walk starts paused, at its first jump; a step has no walk to make
// its jump in between walks and is dropped. With no
// window to watch (it was never there, or the user closed it) a walk goes
// as fast as it can, a paused one too, and keeps the level for the next
// walk, whose window opens again.
//
// How the walk loop uses it (walk/walk_loop.h): Begin before the first
// jump; Look wherever the loop already stops to report its progress; while
// paced(), every jump one at a time on the one-at-a-time definition, each
// after AwaitJump and followed by Jumped; End after the last. Whatever the
// pace did, the walk's jumps, draws and end are those of the full-speed
// walk: the pace only decides when each jump is made.
//
// The time, the sleeps, the commands, the window and the title come
// through a PaceHost: the programs' (WalkPace) is the window's and the
// steady clock's; tests give one whose clock they move themselves. Every
// call is the drawing thread's. Never prints anything, never ends the
// program.
#pragma once

#include <chrono>
#include <cstdint>

#include "graph/window.h"
#include "shared_constants.h"
#include "walk/corners.h"

using graph::PaceCommand;
using graph::PaceKey;
using graph::PaceMarker;

// Jumps a second by level; level 0 has no rate (as fast as it can). The
// page's pace control takes them from the same table
// (cmake/shared_constants.cmake).
inline constexpr const auto& kPaceRates = shared::kPaceRates;
constexpr int kPaceLevels = int(sizeof kPaceRates / sizeof kPaceRates[0]);
// The levels slow enough to follow each jump: up to 100 jumps a second, the
// window shows the current point and the corner its jump went towards.
constexpr int kMarkedLevels = 3;

// What the pace takes from the world around it.
class PaceHost {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~PaceHost() = default;
  virtual Clock::time_point Now() = 0;
  // Sleeps until `until` (time_point::max(): no limit) or less: a command
  // or the window's close ends it early, as may nothing at all.
  virtual void WaitUntil(Clock::time_point until) = 0;
  // The oldest command not taken yet, if any (graph::WindowTakePaceCommand).
  virtual bool TakeCommand(PaceCommand& command) = 0;
  // Whether a window is there to watch the walk in.
  virtual bool Watched() = 0;
  // The marker over the picture, or none (nullptr).
  virtual void Mark(const PaceMarker* marker) = 0;
  // The title's progress of a paced walk (ReportPace): `rate` 0 for full
  // speed.
  virtual void Show(int32_t done, int32_t rate, bool paused) = 0;
};

class Pace {
 public:
  using Clock = PaceHost::Clock;
  // The least a paced walk sleeps: at the fast levels it makes the jumps
  // that fell due meanwhile at once, so that it wakes a thousand times a
  // second at most.
  static constexpr Clock::duration kLeastSleep = std::chrono::milliseconds(1);
  // A walk this late (a busy machine) does not make up for it: its next
  // jump is due at once, the later ones at the pace from there.
  static constexpr Clock::duration kMostLate = std::chrono::milliseconds(250);
  // How often a paced walk's title tells its progress, besides at once
  // when the pace or the pause changes, and at every step.
  static constexpr Clock::duration kShowEvery = std::chrono::milliseconds(100);

  explicit Pace(PaceHost& host) : host_(host) {}

  // A walk begins: takes the commands that came since the last walk, but
  // their steps. Returns paced().
  bool Begin();
  // At a place where the walk stops anyway, after `done` jumps: takes the
  // commands that came. Returns paced().
  bool Look(int32_t done);
  // Whether the walk is to make its jumps one at a time, each when due.
  bool paced() const { return paced_; }
  // Paced, before the jump after `done`: waits until it is due, or, paused,
  // for a step or the resume; true to make it now, false when the walk is
  // to go as fast as it can from here (then paced() is false too).
  bool AwaitJump(int32_t done);
  // Paced, after jump `done` took the walk to (x, y) towards `corner`.
  void Jumped(int32_t done, int32_t x, int32_t y, Corner corner);
  // The walk ended: no pause, no marker; the level stays.
  void End();

  int level() const { return level_; }
  bool paused() const { return paused_; }
  // The jumps the walk had made when the pace last looked.
  int32_t done() const { return done_; }

 private:
  void Apply(const PaceCommand& command, bool in_walk);
  // Takes every command waiting; returns whether any changed the pace.
  bool TakeCommands(bool in_walk);
  // paced_ again after a change; the title and the marker with it.
  void Settle(bool changed);
  Clock::duration Period() const;

  PaceHost& host_;
  int level_ = 0;
  bool paused_ = false;
  int steps_ = 0;         // steps asked for while paused, not made yet
  bool paced_ = false;    // (a level or a pause) and a window to watch
  bool in_walk_ = false;  // between Begin and End
  int32_t done_ = 0;
  Clock::time_point due_;  // when the next paced jump is to be made
  Clock::time_point now_;  // the time as the pace last read it
  Clock::time_point shown_at_;
  bool marked_ = false;
};

// The pace the walks take (the programs': the window's, on the steady
// clock). Read from memory at each use, so that a loop that asks between
// its jumps keeps no register for it.
extern Pace* walk_pace;
inline Pace& WalkPace() { return *walk_pace; }

// Makes the walks take `pace` from now on; nullptr goes back to the
// programs' own. For tests.
void SetWalkPace(Pace* pace);
