// pace_queue.h: the queue of pace commands between the thread that hears
// the keys and the drawing thread, and the drawing thread's sleep that a
// command or the window's close ends (graph/window.h's WindowPostPaceCommand,
// WindowTakePaceCommand and WindowWaitPace), for the backends that keep the
// queue in the process (window_thread.cpp, window_none.cpp).
//
// Post and Wake may come from any thread; Take and WaitUntil from the
// drawing thread. The lock is held for a few assignments; Take with nothing
// queued takes no lock at all. Never allocates.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "graph/window.h"

namespace graph {

class PaceQueue {
 public:
  using Clock = std::chrono::steady_clock;

  void Post(const PaceCommand& command) {
    {
      std::lock_guard lock(mutex_);
      if (count_ < kPaceQueued) {
        commands_[(first_ + count_) % kPaceQueued] = command;
        ++count_;
        queued_.store(count_, std::memory_order_release);
      }
      woken_ = true;
    }
    changed_.notify_one();
  }

  bool Take(PaceCommand& command) {
    if (queued_.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard lock(mutex_);
    if (count_ == 0) return false;
    command = commands_[first_];
    first_ = (first_ + 1) % kPaceQueued;
    --count_;
    queued_.store(count_, std::memory_order_release);
    return true;
  }

  // Ends the WaitUntil in progress, or the next one.
  void Wake() {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    changed_.notify_one();
  }

  void WaitUntil(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    const auto woken = [this] { return woken_ || count_ > 0; };
    if (until == Clock::time_point::max()) {
      changed_.wait(lock, woken);
    } else {
      changed_.wait_until(lock, until, woken);
    }
    woken_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> queued_{0};  // count_, for a Take that finds nothing without the lock
  PaceCommand commands_[kPaceQueued];
  int first_ = 0;
  int count_ = 0;
  bool woken_ = false;
};

}  // namespace graph
