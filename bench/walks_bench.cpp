// walks_bench: the cost of one settled jump of each walk, side by side in
// one run, on the window-less backend.
//
//   reference      a bare loop: the same generator and midpoint arithmetic,
//                  one byte stored into a 640 x 480 array, all in locals
//   points_PATH    PointWalk through the graphics library, on each walk path
//                  this processor has (one, portable, avx2, avx512)
//   lines_PATH     LineWalk through the graphics library, likewise
//   lines_nomemo   LineWalk with the memory of drawn lines turned off (which
//                  also keeps it from making blocks)
//
// Then the split walks (walk/split_walk.h), timed with the clock on
// pinned cores: each core's own speed (the walk on one thread pinned to
// it), the time the split over k cores would take if it cost nothing (one
// over the sum of their speeds), the split walk on those k cores (the k
// fastest, k = 2, 4, and every core the process may use; each thread pinned
// to a core of its own), the cost of
// splitting measured on one core, and where the split starts paying.
//
// Then the saturated walk (walk/saturated.h): walks on a fresh picture
// (the frame and 100000 settled jumps) with the look on and off, on one
// thread and on every core: a whole pass of 2147483647 jumps, and a walk of
// 2^26 jumps, too short to saturate, which pays for the looks alone.
//
// Each benchmark reports ns per jump; the ratios the targets are stated in
// are printed at the end, since absolute times drift on shared machines.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/cores.h"
#include "bench/settled_walk.h"
#include "driver/frame.h"
#include "driver/pass_state.h"
#include "graph/graph.h"
#include "lines/walk.h"
#include "points/walk.h"
#include "runtime/random.h"
#include "walk/saturated.h"
#include "walk/split_walk.h"
#include "walk/walk_path.h"
#include "walk/walk_threads.h"

const uint16_t FillColor = White;

namespace {

constexpr int32_t kJumps = 1 << 22;

// Reports the jumps made, and the ns per jump the ratios are taken from.
void CountJumps(benchmark::State& bench_state) {
  bench_state.SetItemsProcessed(bench_state.iterations() * kJumps);
  bench_state.counters["ns_per_jump"] =
      benchmark::Counter(double(bench_state.iterations()) * kJumps,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs `walk` once to settle, then kJumps jumps per iteration.
template <void (*walk)()>
void RunSettled(benchmark::State& bench_state) {
  SettleWalk(walk);
  for (auto _ : bench_state) {
    nmax = kJumps;
    walk();
  }
  benchmark::DoNotOptimize(xp);
  CountJumps(bench_state);
  CloseGraph();
}

void BM_reference(benchmark::State& bench_state) {
  static uint8_t pixels[480][640];
  runtime::Pcg32 g = runtime::kRandomStart;
  int32_t x = 100, y = 100;
  static const int32_t corner_x[3] = {kPointCorners.corner[0].x, kPointCorners.corner[1].x,
                                      kPointCorners.corner[2].x};
  static const int32_t corner_y[3] = {kPointCorners.corner[0].y, kPointCorners.corner[1].y,
                                      kPointCorners.corner[2].y};
  for (auto _ : bench_state) {
    for (int32_t n = 0; n < kJumps; ++n) {
      const uint32_t c = runtime::RandomBelow(g, 3);
      x = int16_t(Midpoint(x, corner_x[c]));
      y = int16_t(Midpoint(y, corner_y[c]));
      if (uint16_t(x) < 640 && uint16_t(y) < 480) pixels[y][x] = 0;
    }
    benchmark::DoNotOptimize(pixels);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(x);
  CountJumps(bench_state);
}

void BM_lines_nomemo(benchmark::State& s) {
  graph::SetLineMemoEnabled(false);
  RunSettled<LineWalk>(s);
  graph::SetLineMemoEnabled(true);
}

// Registers `walk` on every path this processor has, as NAME_PATH.
template <void (*walk)()>
void RegisterPaths(const std::string& name) {
  for (const WalkPath path : kWalkPaths) {
    if (!WalkPathAvailable(path)) continue;
    benchmark::RegisterBenchmark((name + "_" + WalkPathName(path)).c_str(),
                                 [path](benchmark::State& s) {
                                   SetWalkPath(path);
                                   RunSettled<walk>(s);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
}

BENCHMARK(BM_reference)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_lines_nomemo)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps the per-jump figure of every run, for the ratios: the median over
// repetitions when there are repetitions, else the best run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto c = r.counters.find("ns_per_jump");
      if (c == r.counters.end()) continue;
      const std::string name = r.run_name.function_name.substr(3);
      if (r.run_type == Run::RT_Iteration) {
        double& best = best_[name];
        if (best == 0 || c->second < best) best = c->second;
      } else if (r.aggregate_name == "median") {
        median_[name] = c->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // ns per jump of `name`, or 0 when it did not run.
  double Figure(const std::string& name) {
    const auto m = median_.find(name);
    return (m != median_.end() ? m->second : best_[name]) * 1e9;
  }
  const char* Kind() const { return median_.empty() ? "best run" : "median"; }

 private:
  std::map<std::string, double> best_, median_;
};

// Seconds of one settled walk of n jumps on `threads` threads, the walk
// already settled, on the cores the threads are pinned to.
double TimeWalk(void (*walk)(), int32_t n, int threads) {
  SetWalkThreads(threads);
  nmax = n;
  const auto start = std::chrono::steady_clock::now();
  walk();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The saturated walk's sizes as they are, with its looks turned off: a walk
// made with them makes every jump.
SaturationSizes WithoutLooks() {
  SaturationSizes sizes = saturation_sizes;
  sizes.after = INT64_MAX;
  return sizes;
}

// The split walks of both programs against the speeds of the cores they run
// on. Every figure is the best of `runs`, taken in alternation. The walks
// never look for saturation: the picture they draw on saturates after the
// first of them, and every later one would time the count of its draws
// instead of its jumps.
void SplitReport(int runs) {
  const SaturationSizes saved = saturation_sizes;
  saturation_sizes = WithoutLooks();
  std::vector<int> cores = AllowedCores();
  const int32_t n = 1 << 27;
  struct Named {
    const char* name;
    void (*walk)();
  };
  std::printf("\n== split walks: %d jumps, best of %d, %zu cores ==\n", n, runs, cores.size());
  for (const Named w : {Named{"points", PointWalk}, Named{"lines", LineWalk}}) {
    SettleWalk(w.walk);
    std::vector<int> sizes;
    for (const int k : {2, 4, 8, 16})
      if (k <= int(cores.size())) sizes.push_back(k);
    if (sizes.empty() || sizes.back() != int(cores.size())) sizes.push_back(int(cores.size()));
    std::vector<double> own(cores.size(), 1e9), split(sizes.size(), 1e9);
    double one_core_split = 1e9;
    // The k cores of a split are the k fastest: cores that something else
    // keeps busy would time that, not the split.
    for (size_t c = 0; c < cores.size(); ++c) {
      PinAllThreads({cores[c]});
      own[c] = TimeWalk(w.walk, n / 4, 1);
    }
    std::vector<size_t> order(cores.size());
    for (size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return own[a] < own[b]; });
    std::vector<int> ranked;
    for (const size_t c : order) ranked.push_back(cores[c]);
    cores = ranked;
    std::fill(own.begin(), own.end(), 1e9);
    for (int r = 0; r < runs; ++r) {
      for (size_t c = 0; c < cores.size(); ++c) {
        PinAllThreads({cores[c]});
        own[c] = std::min(own[c], TimeWalk(w.walk, n, 1));
      }
      // The cost of splitting: two threads on the first core alone.
      PinAllThreads({cores[0]});
      one_core_split = std::min(one_core_split, TimeWalk(w.walk, n, 2));
      for (size_t s = 0; s < sizes.size(); ++s) {
        // The pool's threads must exist to be pinned one to a core.
        SetWalkThreads(sizes[s]);
        RunWalkThreads(
            sizes[s], [](void*, int) {}, nullptr);
        PinThreadsOneEach(std::vector<int>(cores.begin(), cores.begin() + sizes[s]));
        const SplitCounts before = split_counts;
        split[s] = std::min(split[s], TimeWalk(w.walk, n, sizes[s]));
        if (r == 0) {
          const double rounds = double(split_counts.rounds - before.rounds);
          std::printf(
              "%s on %2d cores: %.0f rounds, %.1f stretches a round; a round's merge "
              "%.1f us, its confirmation %.2f us; rounds made again: %lld\n",
              w.name, sizes[s], rounds, double(split_counts.stretches - before.stretches) / rounds,
              (split_counts.merge_seconds - before.merge_seconds) / rounds * 1e6,
              (split_counts.confirm_seconds - before.confirm_seconds) / rounds * 1e6,
              static_cast<long long>(split_counts.redone - before.redone));
        }
      }
    }
    PinAllThreads(cores);
    SetWalkThreads(0);
    CloseGraph();
    std::printf("%s: ns per jump on one thread, core by core, fastest first:", w.name);
    for (size_t c = 0; c < cores.size(); ++c) std::printf(" %d:%.3f", cores[c], own[c] * 1e9 / n);
    std::printf(
        "\n%s: split on 2 threads on core %d alone / one thread there = %.3f (the cost of "
        "splitting)\n",
        w.name, cores[0], one_core_split / own[0]);
    for (size_t s = 0; s < sizes.size(); ++s) {
      double speed = 0;
      for (int c = 0; c < sizes[s]; ++c) speed += 1 / own[size_t(c)];
      const double ideal = 1 / speed;
      const double fastest = *std::min_element(own.begin(), own.begin() + sizes[s]);
      std::printf(
          "%s on %2d cores: ideal %.3f ns/jump, split %.3f ns/jump: split / ideal = %.3f%s, "
          "split / fastest core = %.3f\n",
          w.name, sizes[s], ideal * 1e9 / n, split[s] * 1e9 / n, split[s] / ideal,
          sizes[s] == 2 ? "  (target <= 1.15)" : "", split[s] / fastest);
    }
  }
  saturation_sizes = saved;
}

// Where the split starts paying: walks of growing length on one thread
// against split over every core, the split forced for any length.
void ThresholdReport(int runs) {
  const SplitSizes saved = split_sizes;
  split_sizes.from = 1;
  std::printf("\n== where the split pays: one thread against %zu, best of %d ==\n",
              AllowedCores().size(), runs);
  for (void (*walk)() : {PointWalk, LineWalk}) {
    SettleWalk(walk);
    for (int bits = 14; bits <= 24; bits += 2) {
      const int32_t n = 1 << bits;
      double one = 1e9, all = 1e9;
      for (int r = 0; r < runs; ++r) {
        one = std::min(one, TimeWalk(walk, n, 1));
        all = std::min(all, TimeWalk(walk, n, int(AllowedCores().size())));
      }
      std::printf("%s %9d jumps: one thread %8.3f ms, split %8.3f ms, split / one = %.2f\n",
                  walk == PointWalk ? "points" : "lines ", n, one * 1e3, all * 1e3, all / one);
    }
    CloseGraph();
  }
  SetWalkThreads(0);
  split_sizes = saved;
}

// The saturated walk against the same walk with the look off, each timed
// walk on a fresh picture; best of `runs`, taken in alternation.
void SaturationReport(int runs) {
  std::printf("\n== the saturated walk: look on against off, best of %d ==\n", runs);
  const SaturationSizes on = saturation_sizes;
  const SaturationSizes off = WithoutLooks();
  for (void (*walk)() : {PointWalk, LineWalk}) {
    std::vector<int> counts = {1};
    if (AllowedCores().size() > 1) counts.push_back(int(AllowedCores().size()));
    for (const int threads : counts) {
      for (const int32_t n : {INT32_MAX, int32_t(1) << 26}) {
        double with = 1e9, without = 1e9;
        int64_t at = 0, ahead = 0;
        for (int r = 0; r < runs; ++r) {
          saturation_sizes = on;
          SettleWalk(walk);
          const int64_t walks = saturation_counts.walks, ahead_before = saturation_counts.ahead;
          with = std::min(with, TimeWalk(walk, n, threads));
          at = saturation_counts.walks > walks ? saturation_counts.at : 0;
          ahead = saturation_counts.ahead - ahead_before;
          CloseGraph();
          saturation_sizes = off;
          SettleWalk(walk);
          without = std::min(without, TimeWalk(walk, n, threads));
          CloseGraph();
        }
        std::printf(
            "%s %10d jumps on %d thread%s: look on %8.3f ms, off %8.3f ms, on / off = %.3f"
            " (saturated after %lld jumps; %lld draws counted ahead)\n",
            walk == PointWalk ? "points" : "lines ", n, threads, threads > 1 ? "s" : "", with * 1e3,
            without * 1e3, with / without, static_cast<long long>(at),
            static_cast<long long>(ahead));
      }
    }
  }
  saturation_sizes = on;
  SetWalkThreads(0);
}

}  // namespace

int main(int argc, char** argv) {
  // --saturation: the saturated walk's table alone.
  for (int a = 1; a < argc; ++a) {
    if (std::string(argv[a]) == "--saturation") {
      for (const WalkPath path : kWalkPaths)
        if (WalkPathAvailable(path)) SetWalkPath(path);
      SaturationReport(3);
      return 0;
    }
  }
  RegisterPaths<PointWalk>("BM_points");
  RegisterPaths<LineWalk>("BM_lines");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // The figures above are one core's: the split walks come after them.
  SetWalkThreads(1);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ref = reporter.Figure("reference");
  std::printf("\nns per jump (%s): reference %.2f, lines without memo %.1f\n", reporter.Kind(), ref,
              reporter.Figure("lines_nomemo"));
  // Target of each path against the reference loop, for points and for lines
  // (0: none).
  struct Target {
    WalkPath path;
    double points, lines;
  };
  const Target targets[] = {{WalkPath::kOneAtATime, 1.25, 0},
                            {WalkPath::kPortable, 0, 0},
                            {WalkPath::kAvx2, 0.5, 0},
                            {WalkPath::kAvx512, 0.25, 0.40}};
  for (const Target& t : targets) {
    const std::string path = WalkPathName(t.path);
    for (const char* walk : {"points", "lines"}) {
      const double figure = reporter.Figure(std::string(walk) + "_" + path);
      if (ref <= 0 || figure <= 0) continue;
      const double target = walk[0] == 'p' ? t.points : t.lines;
      std::printf("%-6s %-8s %5.2f ns: %.2f of reference", walk, path.c_str(), figure,
                  figure / ref);
      if (target > 0) std::printf("  (target <= %.2f)", target);
      std::printf("\n");
    }
  }
  const double pts = reporter.Figure("points_one"), lns = reporter.Figure("lines_one"),
               raw = reporter.Figure("lines_nomemo");
  if (pts > 0 && lns > 0)
    std::printf("lines / points, one at a time = %.2f  (target <= 3)\n", lns / pts);
  if (lns > 0 && raw > 0)
    std::printf("lines without memo / lines, one at a time = %.1f  (target >= 20)\n", raw / lns);
  benchmark::Shutdown();
  for (const WalkPath path : kWalkPaths)
    if (WalkPathAvailable(path)) SetWalkPath(path);
  std::printf("\nthe split walks take the %s path\n", WalkPathName(CurrentWalkPath()));
  SplitReport(5);
  ThresholdReport(5);
  SaturationReport(3);
}
