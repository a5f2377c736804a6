// walk_speed: ns per settled jump of each walk on the window-less backend,
// with nothing but the standard library, so that the same source times the
// native build and the web build (run by node). Prints one line per walk:
//   points 2.91 ns/jump
//   lines 6.10 ns/jump
// each the median of five timed runs of kJumps jumps, after a settling run,
// on one thread: it times a core's walk, and node has no pool of threads
// made ready for the web build's split walks.

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/settled_walk.h"
#include "driver/frame.h"
#include "driver/pass_state.h"
#include "graph/graph.h"
#include "lines/walk.h"
#include "points/walk.h"
#include "walk/walk_threads.h"

const uint16_t FillColor = White;

namespace {

constexpr int32_t kJumps = 1 << 24;
constexpr int kRuns = 5;

double NsPerJump(void (*walk)()) {
  SettleWalk(walk);
  double ns[kRuns];
  for (double& run : ns) {
    nmax = kJumps;
    const auto start = std::chrono::steady_clock::now();
    walk();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    run = took.count() / kJumps;
  }
  CloseGraph();
  std::sort(ns, ns + kRuns);
  return ns[kRuns / 2];
}

}  // namespace

int main() {
  SetWalkThreads(1);
  std::printf("points %.2f ns/jump\n", NsPerJump(PointWalk));
  std::printf("lines %.2f ns/jump\n", NsPerJump(LineWalk));
}
