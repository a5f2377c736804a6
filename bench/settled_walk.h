// settled_walk.h: the benchmarks' start of a walk: fresh graphics, the
// frame, and a walk from (100, 100) long enough to have settled, so that
// what is timed next is settled jumps alone.
#pragma once

#include "driver/frame.h"
#include "driver/pass_state.h"
#include "graph/graph.h"

inline void SettleWalk(void (*walk)()) {
  int16_t d = Detect, m = 0;
  InitGraph(d, m, "");
  DrawFrame();
  xp = 100;
  yp = 100;
  MoveTo(100, 100);
  nmax = 100000;
  walk();
}
