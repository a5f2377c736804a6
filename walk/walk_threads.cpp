// walk_threads.cpp: the walks' pool of threads and their task counter: the
// one file of the walks with threads and atomics (the web build compiles it
// alone with thread support).
//
// A run is announced by a new round number. A waiting worker first spins on
// it for a short while, since the split walk starts its runs back to back and
// a sleeping thread takes tens of microseconds to wake, then sleeps on a
// condition variable. The round's task, context and count are read under the
// mutex, so that a worker that takes no part in one round can never mix its
// numbers with the next one's.

#include "walk/walk_threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// How long a waiting thread polls before it sleeps: longer than the gaps
// between a split walk's runs, short enough to cost nothing after a walk.
constexpr std::chrono::microseconds kSpin{500};

// Polls `ready` until it holds or kSpin has passed; returns whether it holds.
template <class Ready>
bool SpinUntil(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;  // a new round, or the end
  std::condition_variable done;  // the last worker of a round has finished
  std::vector<std::thread> threads;
  std::atomic<uint64_t> round{0};  // written under the mutex
  std::atomic<int> running{0};     // workers of the round not finished yet
  std::atomic<int32_t> next_task{0};
  std::atomic<bool> cut{false};  // background tasks asked to return early
  WalkTask task = nullptr;       // the round's, under the mutex
  void* context = nullptr;
  int count = 0;
  bool stop = false;

  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      cut.store(true, std::memory_order_relaxed);
      round.fetch_add(1, std::memory_order_release);
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
  }

  void Work(int worker) {
    uint64_t seen = 0;
    for (;;) {
      SpinUntil([&] { return round.load(std::memory_order_acquire) != seen; });
      WalkTask my_task;
      void* my_context;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return round.load(std::memory_order_relaxed) != seen; });
        if (stop) return;
        seen = round.load(std::memory_order_relaxed);
        if (worker >= count) continue;
        my_task = task;
        my_context = context;
      }
      my_task(my_context, worker);
      if (running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> lock(mutex);
        done.notify_one();
      }
    }
  }
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

int forced = 0;  // SetWalkThreads's count, or 0
int chosen = 0;  // what WalkThreads gave when nothing was forced, or 0 before

}  // namespace

int WalkThreads() {
  if (forced != 0) return forced;
  if (chosen == 0) {
    const unsigned hardware = std::thread::hardware_concurrency();
    chosen = hardware == 0
                 ? 1
                 : int(hardware < kDefaultWalkThreadsCap ? hardware : kDefaultWalkThreadsCap);
    if (const char* text = std::getenv("CHAOS_THREADS")) {
      char* end = nullptr;
      const long n = std::strtol(text, &end, 10);
      if (end != text && *end == '\0' && n >= 1 && n <= kMaxWalkThreads) chosen = int(n);
    }
  }
  return chosen;
}

void SetWalkThreads(int count) { forced = count >= 1 && count <= kMaxWalkThreads ? count : 0; }

namespace {

// Waits until the workers of the last run have all returned.
void WaitForWorkers(Pool& pool) {
  if (!SpinUntil([&] { return pool.running.load(std::memory_order_acquire) == 0; })) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.done.wait(lock, [&] { return pool.running.load(std::memory_order_acquire) == 0; });
  }
}

// Waits for the background tasks still running, asking those that look at
// WalkThreadsCut to return early: before a new run, which wants the pool.
void CutBackground(Pool& pool) {
  if (pool.running.load(std::memory_order_acquire) == 0) return;
  pool.cut.store(true, std::memory_order_relaxed);
  WaitForWorkers(pool);
  pool.cut.store(false, std::memory_order_relaxed);
}

// Starts a run of task(context, worker) on workers 1..count-1, the threads
// started first where the pool has fewer (std::system_error when one cannot
// be).
void PostRun(Pool& pool, int count, WalkTask task, void* context) {
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    while (int(pool.threads.size()) < count - 1) {
      const int worker = int(pool.threads.size()) + 1;
      pool.threads.emplace_back([&pool, worker] { pool.Work(worker); });
    }
    pool.task = task;
    pool.context = context;
    pool.count = count;
    pool.running.store(count - 1, std::memory_order_relaxed);
    pool.round.fetch_add(1, std::memory_order_release);
  }
  pool.wake.notify_all();
}

}  // namespace

void RunWalkThreads(int count, WalkTask task, void* context) {
  Pool& pool = ThePool();
  CutBackground(pool);
  pool.next_task.store(0, std::memory_order_relaxed);
  if (count <= 1) {
    task(context, 0);
    return;
  }
  PostRun(pool, count, task, context);
  task(context, 0);
  WaitForWorkers(pool);
}

bool StartWalkThreads(int count, WalkTask task, void* context) {
  Pool& pool = ThePool();
  CutBackground(pool);
  pool.next_task.store(0, std::memory_order_relaxed);
  if (count <= 1) return false;
  try {
    PostRun(pool, count, task, context);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void FinishWalkThreads() { CutBackground(ThePool()); }

bool WalkThreadsIdle() { return ThePool().running.load(std::memory_order_acquire) == 0; }

bool WalkThreadsCut() { return ThePool().cut.load(std::memory_order_relaxed); }

int32_t NextWalkTask() { return ThePool().next_task.fetch_add(1, std::memory_order_relaxed); }
