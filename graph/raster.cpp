// raster.cpp: lines and fills.
//
// Lines are rasterised from the end point with the smaller major coordinate,
// so a line and its reverse give the same pixels, and clipping starts the
// same incremental walk part-way along the line, so a clipped line keeps
// exactly the pixels the whole line has inside the surface.
//
// LineTo skips a line that provably changes nothing: one with the same two
// end points as a line already drawn in the current colour since the surface
// last changed in any other way. The walks of the chaos game come back to the
// same few tens of thousands of segments again and again, so nearly every
// LineTo of a long walk is such a repeat.

#include <cstdlib>

#include "graph/graph.h"

namespace graph {
namespace {

using std::memory_order_relaxed;

inline void Plot(int x, int y, uint8_t color) {
  surface.pixel[y * kWidth + x].store(color, memory_order_relaxed);
}

// Pixels of the line (x0, y0)-(x1, y1) for major-axis steps t in [t_lo, t_hi]
// (t counts from the end with the smaller major coordinate), optionally
// checked against the surface on the minor axis. `major_x` picks the axis.
// The minor offset at step t is floor((2 t d_minor + d_major) / (2 d_major)):
// the nearest pixel, halves rounded away from the start.
void Walk(bool major_x, int m0, int n0, int d_major, int d_minor, int n_step, int t_lo, int t_hi,
          int n_limit, uint8_t color) {
  const int64_t two_major = 2 * int64_t(d_major);
  const int64_t num = 2 * int64_t(t_lo) * d_minor + d_major;
  int n = n0 + n_step * int(num / two_major);
  int64_t rem = num % two_major;
  const int64_t inc = 2 * int64_t(d_minor);
  for (int t = t_lo; t <= t_hi; ++t) {
    if (unsigned(n) < unsigned(n_limit)) {
      if (major_x)
        Plot(m0 + t, n, color);
      else
        Plot(n, m0 + t, color);
    } else if ((n_step > 0) == (n >= n_limit)) {
      break;  // the minor coordinate only moves further away from here on
    }
    rem += inc;
    if (rem >= two_major) {
      rem -= two_major;
      n += n_step;
    }
  }
}

void DrawLine(int x0, int y0, int x1, int y1, uint8_t color) {
  const int adx = std::abs(x1 - x0);
  const int ady = std::abs(y1 - y0);
  if (adx >= ady) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int t_lo = std::max(0, -x0);
    const int t_hi = std::min(adx, kWidth - 1 - x0);
    if (adx == 0) {
      if (unsigned(x0) < unsigned(kWidth) && unsigned(y0) < unsigned(kHeight)) Plot(x0, y0, color);
      return;
    }
    if (t_lo <= t_hi) Walk(true, x0, y0, adx, ady, y1 >= y0 ? 1 : -1, t_lo, t_hi, kHeight, color);
  } else {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int t_lo = std::max(0, -y0);
    const int t_hi = std::min(ady, kHeight - 1 - y0);
    if (t_lo <= t_hi) Walk(false, y0, x0, ady, adx, x1 >= x0 ? 1 : -1, t_lo, t_hi, kWidth, color);
  }
}

// The memory of drawn lines: an open-addressed table of end-point pairs,
// emptied in constant time by moving to a new epoch.
constexpr int kMemoBits = 17;
constexpr uint32_t kMemoSlots = 1u << kMemoBits;
constexpr uint32_t kMemoMaxFill = kMemoSlots / 2;
constexpr int kMemoProbes = 8;

struct MemoSlot {
  uint64_t key;    // the two end points, smaller major coordinate first, 16 bits each
  uint32_t epoch;  // the slot holds a line of this epoch only; 0 never is one
};

MemoSlot memo[kMemoSlots];
uint32_t memo_epoch = 0;
uint32_t memo_fill = 0;
bool memo_enabled = true;

void MemoRestart() {
  if (++memo_epoch == 0) {
    for (auto& s : memo) s.epoch = 0;
    memo_epoch = 1;
  }
  memo_fill = 0;
}

uint64_t LineKey(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  const int adx = std::abs(int(x1) - int(x0));
  const int ady = std::abs(int(y1) - int(y0));
  const bool swap = adx >= ady ? x0 > x1 : y0 > y1;
  if (swap) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  return uint64_t(uint16_t(x0)) | uint64_t(uint16_t(y0)) << 16 | uint64_t(uint16_t(x1)) << 32 |
         uint64_t(uint16_t(y1)) << 48;
}

// Returns true when the line was already drawn; otherwise remembers it if
// there is room near its slot, and returns false.
bool MemoSeen(uint64_t key) {
  const uint32_t home = uint32_t((key * 0x9E3779B97F4A7C15ULL) >> (64 - kMemoBits));
  for (int j = 0; j < kMemoProbes; ++j) {
    MemoSlot& s = memo[(home + uint32_t(j)) & (kMemoSlots - 1)];
    if (s.epoch != memo_epoch) {
      if (memo_fill < kMemoMaxFill) {
        s.key = key;
        s.epoch = memo_epoch;
        ++memo_fill;
      }
      return false;
    }
    if (s.key == key) return true;
  }
  return false;
}

// Fill: a 4-connected scanline fill over a visited map, with an explicit
// stack of seed pixels. Each span pushes at most one seed per run of
// fillable pixels in the rows above and below, so no more than two seeds per
// pixel are ever pushed and the stack below can never overflow.
uint8_t visited[kWidth * kHeight];
uint32_t seeds[2 * kWidth * kHeight + 1];

}  // namespace

void SetLineMemoEnabled(bool on) {
  memo_enabled = on;
  lines.valid = false;
}

}  // namespace graph

using graph::kHeight;
using graph::kWidth;
using graph::state;

void LineTo(int16_t x, int16_t y) {
  if (!state.open) graph::NotInGraphicsMode();
  const int16_t x0 = state.x;
  const int16_t y0 = state.y;
  state.x = x;
  state.y = y;
  if (graph::memo_enabled) {
    if (!graph::lines.valid || graph::lines.color != state.color) {
      graph::MemoRestart();
      graph::lines.valid = true;
      graph::lines.color = state.color;
    }
    if (graph::MemoSeen(graph::LineKey(x0, y0, x, y))) return;
  }
  graph::DrawLine(x0, y0, x, y, state.color);
}

void FloodFill(int16_t x, int16_t y, uint16_t border) {
  using graph::seeds;
  using graph::surface;
  using graph::visited;
  if (!state.open) graph::NotInGraphicsMode();
  if (uint16_t(x) >= kWidth || uint16_t(y) >= kHeight) return;
  graph::lines.valid = false;
  const uint8_t wall = uint8_t(border);
  const uint8_t paint = state.fill_pattern == 0 ? uint8_t(Black) : state.fill_color;
  auto at = [](int px, int py) { return py * kWidth + px; };
  auto open = [&](int p) {
    return !visited[p] && surface.pixel[p].load(std::memory_order_relaxed) != wall;
  };
  std::fill(std::begin(visited), std::end(visited), uint8_t(0));
  size_t top = 0;
  if (open(at(x, y))) seeds[top++] = uint32_t(at(x, y));
  while (top > 0) {
    const uint32_t p = seeds[--top];
    if (!open(int(p))) continue;
    const int py = int(p) / kWidth;
    int l = int(p) % kWidth;
    int r = l;
    while (l > 0 && open(at(l - 1, py))) --l;
    while (r < kWidth - 1 && open(at(r + 1, py))) ++r;
    for (int px = l; px <= r; ++px) {
      visited[at(px, py)] = 1;
      surface.pixel[at(px, py)].store(paint, std::memory_order_relaxed);
    }
    for (const int ny : {py - 1, py + 1}) {
      if (ny < 0 || ny >= kHeight) continue;
      bool in_run = false;
      for (int px = l; px <= r; ++px) {
        const bool o = open(at(px, ny));
        if (o && !in_run) seeds[top++] = uint32_t(at(px, ny));
        in_run = o;
      }
    }
  }
}
