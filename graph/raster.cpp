// raster.cpp: lines and fills.
//
// Lines are rasterised from the end point with the smaller major coordinate,
// so a line and its reverse give the same pixels, and clipping starts the
// same incremental steps part-way along the line, so a clipped line keeps
// exactly the pixels the whole line has inside the surface.
//
// LineTo (in graph.h) skips a line that provably changes nothing: one with
// the same end points as a line already drawn in the current colour since the
// surface last changed in any other way. The walks of the chaos game come back
// to the same few tens of thousands of segments again and again, so nearly
// every LineTo of a long walk is such a repeat.

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

#include "graph/graph.h"

namespace graph {
namespace {

using std::memory_order_relaxed;

// A line's pixel: the one store into the surface outside graph::Repaint,
// since the lines LineTo draws are what its memory of lines remembers.
inline void Plot(int x, int y, uint8_t color) {
  surface.pixel[y * kWidth + x].store(color, memory_order_relaxed);
}

// Pixels of the line (x0, y0)-(x1, y1) for major-axis steps t in [t_lo, t_hi]
// (t counts from the end with the smaller major coordinate), optionally
// checked against the surface on the minor axis. `major_x` picks the axis;
// pixel(x, y) is called for each pixel in turn and ends the steps by
// returning false. The minor offset at step t is
// floor((2 t d_minor + d_major) / (2 d_major)): the nearest pixel, halves
// rounded away from the start.
template <class Pixel>
bool StepLine(bool major_x, int m0, int n0, int d_major, int d_minor, int n_step, int t_lo,
              int t_hi, int n_limit, Pixel pixel) {
  const int64_t two_major = 2 * int64_t(d_major);
  const int64_t num = 2 * int64_t(t_lo) * d_minor + d_major;
  int n = n0 + n_step * int(num / two_major);
  int64_t rem = num % two_major;
  const int64_t inc = 2 * int64_t(d_minor);
  for (int t = t_lo; t <= t_hi; ++t) {
    if (unsigned(n) < unsigned(n_limit)) {
      if (!(major_x ? pixel(m0 + t, n) : pixel(n, m0 + t))) return false;
    } else if ((n_step > 0) == (n >= n_limit)) {
      break;  // the minor coordinate only moves further away from here on
    }
    // Without a branch: whether the minor coordinate steps follows the
    // line's slope, which no predictor follows.
    rem += inc;
    const bool steps = rem >= two_major;
    rem -= steps ? two_major : 0;
    n += steps ? n_step : 0;
  }
  return true;
}

// The same steps for a line wholly on the surface (t from 0 to d_major):
// each step's minor offset from its own numerator, by a multiply with the
// divisor's reciprocal rounded up, so that no step waits for the one before
// (the remainder's adds and compares above make a chain of dependent steps
// that bounds a long line's speed). Exact: the numerators stay below 2^20
// and the divisor below 2^11, so the rounding adds less than 2^-22 to a
// quotient whose fraction is at most 1 - 1/divisor.
template <class Pixel>
bool StepInsideLine(bool major_x, int m0, int n0, int d_major, int d_minor, int n_step,
                    Pixel pixel) {
  constexpr int kShift = 43;
  const uint64_t divisor = 2 * uint64_t(d_major);
  const uint64_t reciprocal = ((uint64_t(1) << kShift) + divisor - 1) / divisor;
  const uint64_t inc = 2 * uint64_t(d_minor);
  uint64_t num = uint64_t(d_major);
  for (int t = 0; t <= d_major; ++t, num += inc) {
    const int n = n0 + n_step * int((num * reciprocal) >> kShift);
    if (!(major_x ? pixel(m0 + t, n) : pixel(n, m0 + t))) return false;
  }
  return true;
}

// Calls pixel(x, y) for each pixel of the line (x0, y0)-(x1, y1) on the
// surface, in order from the end with the smaller major coordinate, until it
// returns false; returns whether it never did.
template <class Pixel>
bool LinePixels(int x0, int y0, int x1, int y1, Pixel pixel) {
  const int adx = std::abs(x1 - x0);
  const int ady = std::abs(y1 - y0);
  if (adx == 0 && ady == 0)
    return unsigned(x0) >= unsigned(kWidth) || unsigned(y0) >= unsigned(kHeight) || pixel(x0, y0);
  const bool inside = unsigned(x0) < unsigned(kWidth) && unsigned(x1) < unsigned(kWidth) &&
                      unsigned(y0) < unsigned(kHeight) && unsigned(y1) < unsigned(kHeight);
  if (adx >= ady) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    if (inside) return StepInsideLine(true, x0, y0, adx, ady, y1 >= y0 ? 1 : -1, pixel);
    const int t_lo = std::max(0, -x0);
    const int t_hi = std::min(adx, kWidth - 1 - x0);
    return t_lo > t_hi ||
           StepLine(true, x0, y0, adx, ady, y1 >= y0 ? 1 : -1, t_lo, t_hi, kHeight, pixel);
  }
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  if (inside) return StepInsideLine(false, y0, x0, ady, adx, x1 >= x0 ? 1 : -1, pixel);
  const int t_lo = std::max(0, -y0);
  const int t_hi = std::min(ady, kHeight - 1 - y0);
  return t_lo > t_hi ||
         StepLine(false, y0, x0, ady, adx, x1 >= x0 ? 1 : -1, t_lo, t_hi, kWidth, pixel);
}

void DrawLine(int x0, int y0, int x1, int y1, uint8_t color) {
  LinePixels(x0, y0, x1, y1, [color](int x, int y) {
    Plot(x, y, color);
    return true;
  });
}

// Fill: a 4-connected scanline fill over a visited map, with an explicit
// stack of seed pixels. Each span pushes at most one seed per run of
// fillable pixels in the rows above and below, so no more than two seeds per
// pixel are ever pushed and the stack below can never overflow.
uint8_t visited[kWidth * kHeight];
uint32_t seeds[2 * kWidth * kHeight + 1];

// Empties the memory and gives it the current colour.
void RestartMemo() {
  if (line_memo.fill < kMemoMaxFill / 8) {
    for (uint32_t n = 0; n < line_memo.fill; ++n) line_memo.slot[line_memo.used[n]] = 0;
  } else {
    std::fill(std::begin(line_memo.slot), std::end(line_memo.slot), uint64_t(0));
  }
  line_memo.fill = 0;
  line_memo.color = state.color;
  ++line_memo.generation;
}

}  // namespace

void SetLineMemoEnabled(bool on) {
  line_memo.enabled = on;
  line_memo.color = kMemoStale;
}

void DrawAndRemember(uint32_t from, uint32_t to) {
  const uint64_t tag = LineTag(from, to);
  if (line_memo.enabled && tag != 0) {
    if (line_memo.color != state.color) RestartMemo();
    // The table is at most half full, so an empty slot ends every search.
    for (uint32_t s = LineHome(tag);; s = (s + 1) & (kMemoSlots - 1)) {
      if (line_memo.slot[s] == tag) return;
      if (line_memo.slot[s] == 0) {
        if (line_memo.fill < kMemoMaxFill) {
          line_memo.slot[s] = tag;
          line_memo.used[line_memo.fill++] = s;
        }
        break;
      }
    }
  }
  DrawLine(int16_t(from), int16_t(from >> 16), int16_t(to), int16_t(to >> 16), state.color);
}

}  // namespace graph

using graph::kHeight;
using graph::kWidth;
using graph::state;

bool LineShown(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  if (!state.open) graph::NotInGraphicsMode();
  const uint8_t color = uint8_t(state.color);
  return graph::LinePixels(x0, y0, x1, y1, [color](int x, int y) {
    return graph::surface.pixel[y * kWidth + x].load(std::memory_order_relaxed) == color;
  });
}

void FloodFill(int16_t x, int16_t y, uint16_t border) {
  using graph::seeds;
  using graph::surface;
  using graph::visited;
  if (!state.open) graph::NotInGraphicsMode();
  if (uint16_t(x) >= kWidth || uint16_t(y) >= kHeight) return;
  const graph::Repaint repaint;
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
      repaint.Store(uint32_t(at(px, py)), paint);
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
