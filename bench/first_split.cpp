// first_split: one walk in a fresh process, as a user's first pass makes it:
// the graphics opened, the frame drawn, the walk timed with the clock.
// Built twice, first_split_points and first_split_lines. Usage: PROGRAM NMAX
// [unprepared] [MAIN_CORE]: "unprepared" leaves out what the pass loop makes
// ready before its first prompt (PrepareWalk); MAIN_CORE pins the calling
// thread to that core once the walk's threads exist, so that both sides of a
// ratio walk on the same core where they do not split. Prints the walk's
// seconds.

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "driver/frame.h"
#include "driver/pass_state.h"
#include "graph/graph.h"
#include "lines/walk.h"
#include "points/walk.h"

#ifdef FIRST_SPLIT_LINES
const uint16_t FillColor = Red;
constexpr void (*kWalk)() = LineWalk;
constexpr void (*kPrepare)() = PrepareLineWalk;
#else
const uint16_t FillColor = White;
constexpr void (*kWalk)() = PointWalk;
constexpr void (*kPrepare)() = PreparePointWalk;
#endif

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // What the pass loop does before its first prompt; a user takes longer to
  // type the three numbers than it takes.
  if (argc < 3 || std::strcmp(argv[2], "unprepared") != 0) {
    kPrepare();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (argc >= 4) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(std::atoi(argv[3]), &set);
    sched_setaffinity(0, sizeof set, &set);
  }
  int16_t d = Detect, m = 0;
  InitGraph(d, m, "");
  DrawFrame();
  xp = 100;
  yp = 100;
  nmax = int32_t(std::strtol(argv[1], nullptr, 10));
  MoveTo(100, 100);
  const auto start = std::chrono::steady_clock::now();
  kWalk();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f\n", s);
}
