// walk_threads.h: the threads a split walk runs on, and the counter that
// hands out its work.
//
// Offers a small pool of threads, started on first use, kept for every later
// walk and stopped when the program ends, and a shared counter of tasks.
// RunWalkThreads(count, task, context) runs task(context, worker) once for
// every worker 0..count-1, worker 0 on the calling thread, and returns when
// all have returned: everything the workers wrote is then visible to the
// caller, and everything the caller wrote before the call is visible to the
// workers. Inside a run, NextWalkTask hands out 0, 1, 2, ... each number to
// exactly one asking worker, so that faster cores simply take more tasks.
// StartWalkThreads(count, task, context) runs the task on workers 1..count-1
// alone and returns at once, for work that can be done while the calling
// thread waits for something else or works alone (a split walk's records
// made ready while the dialogue waits for an answer, a line walk's rejected
// draws counted while it makes its first jumps); the next run waits for it
// first. A background task that may be long looks at WalkThreadsCut between
// its pieces of work and returns when it says so: the next run, or
// FinishWalkThreads, asks for that, so that a drawing thread that wants the
// pool waits for one piece at most.
//
// This file and its .cpp are the only code of the walks that touches threads
// or atomics: the tasks themselves use plain memory, each worker its own.
// Expects calls from one thread (the drawing thread), never from inside a
// task. Never prints anything; never ends the program.
#pragma once

#include <cstdint>

#include "shared_constants.h"

// The most threads a walk runs on, whatever CHAOS_THREADS asks for.
constexpr int kMaxWalkThreads = shared::kMostWalkThreads;
// The most a walk takes by default, on a machine with more cores.
constexpr int kDefaultWalkThreadsCap = shared::kDefaultWalkThreadsCap;

// A task: runs as worker `worker` (0 is the calling thread).
using WalkTask = void (*)(void* context, int worker);

// How many threads walks split over: CHAOS_THREADS when it is a number from 1
// to kMaxWalkThreads, else the processor's hardware threads up to
// kDefaultWalkThreadsCap. 1 means walks never split and no thread is started.
int WalkThreads();

// Makes walks split over `count` threads from now on (1..kMaxWalkThreads);
// 0 goes back to the choice WalkThreads describes. For tests and benchmarks.
void SetWalkThreads(int count);

// Runs task(context, worker) for worker 0..count-1 (1..kMaxWalkThreads) and
// waits for all of them; first cuts the background tasks short and waits for
// them, and resets the task counter to 0.
void RunWalkThreads(int count, WalkTask task, void* context);

// Starts the pool's threads up to `count` workers (2..kMaxWalkThreads) and
// runs task(context, worker) on workers 1..count-1 in the background;
// returns without waiting. The next RunWalkThreads or StartWalkThreads waits
// for those tasks to return first, and `context` must live until then. A
// pool whose threads cannot be started runs nothing and says false.
bool StartWalkThreads(int count, WalkTask task, void* context);

// Cuts the tasks StartWalkThreads started short and waits for them to
// return.
void FinishWalkThreads();

// Whether no task StartWalkThreads started is still running: the next run
// or start would not wait. Never waits.
bool WalkThreadsIdle();

// For a background task, between its pieces: whether it should return now.
bool WalkThreadsCut();

// The next task number of the running RunWalkThreads: 0, 1, 2, ...
int32_t NextWalkTask();
