// window_bench: how live the window is while a long walk draws, on a real
// display (run it under Xvfb or on a desktop).
//
//   first frame  time from InitGraph to the first frame presented after the
//                frame's triangle was drawn, over several passes
//   frame rate   frames presented per second while the picture keeps
//                changing: PointWalk in short walks on this thread, the
//                triangle filled again in another colour after each, for a
//                couple of seconds (a settled walk that changes no pixel
//                presents no frames at all)
//
// It reads the frame count the window backend keeps.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "driver/frame.h"
#include "driver/pass_state.h"
#include "graph/graph.h"
#include "graph/window.h"
#include "points/walk.h"

const uint16_t FillColor = White;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One pass up to the frame on screen; returns the milliseconds it took.
double FirstFrame() {
  const Clock::time_point start = Clock::now();
  int16_t d = Detect, m = 0;
  InitGraph(d, m, "");
  if (GraphResult() != grOk) {
    std::fprintf(stdout, "no window could be opened\n");
    std::exit(1);
  }
  DrawFrame();
  const uint64_t drawn = graph::WindowFramesPresented();
  while (graph::WindowFramesPresented() == drawn)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  return Ms(Clock::now() - start);
}

}  // namespace

int main() {
  std::vector<double> first;
  for (int pass = 0; pass < 10; ++pass) {
    first.push_back(FirstFrame());
    if (pass == 0)
      std::printf("first pass (window opens): %.1f ms to the first frame with the triangle\n",
                  first[0]);
  }
  std::sort(first.begin() + 1, first.end());
  std::printf("later passes (window reused): median %.1f ms, worst %.1f ms\n", first[5],
              first.back());

  // Walk on this thread for about two seconds, counting frames meanwhile.
  xp = 100;
  yp = 100;
  MoveTo(100, 100);
  const uint64_t frames_before = graph::WindowFramesPresented();
  const Clock::time_point start = Clock::now();
  int64_t jumps = 0;
  for (int walk = 0; Clock::now() - start < std::chrono::seconds(2); ++walk) {
    nmax = 2000000;
    PointWalk();
    jumps += nmax;
    SetFillStyle(SolidFill, walk % 2 ? White : LightGray);
    FloodFill(10, 10, Yellow);
  }
  const double seconds = Ms(Clock::now() - start) / 1000;
  const uint64_t frames = graph::WindowFramesPresented() - frames_before;
  std::printf(
      "while walks of 2000000 jumps keep changing the picture (%.2f s, %lld jumps): "
      "%.1f frames a second (target >= 30)\n",
      seconds, static_cast<long long>(jumps), frames / seconds);
  CloseGraph();
  std::printf("first frame target: <= 100 ms\n");
}
