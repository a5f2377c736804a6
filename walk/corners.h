// corners.h: a walk's triangle, and what follows from its corners.
//
// A walk names its three corners once, by the draw's choice 0..2, as a
// constant Triangle (points/walk.h, lines/walk.h); its one-jump step, its
// kernels, its landings, its records and the benchmarks take them from
// there. From the corners follow the settled box, x Left()..Left() +
// Width() - 1 and y Top()..Top() + Height() - 1: the corners' bounding box
// less its right column and bottom row. A midpoint of a point in the box
// and a corner lies in the box again, and every coordinate there is at
// least the least corner's, so that in box coordinates (u, v) = (x -
// Left(), y - Top()) every midpoint is the floor (p + c) >> 1.
// Compile-time arithmetic only.
#pragma once

#include <cstdint>

struct Corner {
  int32_t x, y;
};

struct Triangle {
  Corner corner[3];  // by the draw's choice 0..2

  constexpr int32_t Left() const { return Least(corner[0].x, corner[1].x, corner[2].x); }
  constexpr int32_t Top() const { return Least(corner[0].y, corner[1].y, corner[2].y); }
  constexpr uint32_t Width() const {
    return uint32_t(Most(corner[0].x, corner[1].x, corner[2].x) - Left());
  }
  constexpr uint32_t Height() const {
    return uint32_t(Most(corner[0].y, corner[1].y, corner[2].y) - Top());
  }
  // Corner `c` in box coordinates.
  constexpr uint32_t U(int c) const { return uint32_t(corner[c].x - Left()); }
  constexpr uint32_t V(int c) const { return uint32_t(corner[c].y - Top()); }
  // Whether (x, y) lies in the settled box.
  constexpr bool Settled(int32_t x, int32_t y) const {
    return uint32_t(x) - uint32_t(Left()) < Width() && uint32_t(y) - uint32_t(Top()) < Height();
  }

  static constexpr int32_t Least(int32_t a, int32_t b, int32_t c) {
    return a < b ? (a < c ? a : c) : (b < c ? b : c);
  }
  static constexpr int32_t Most(int32_t a, int32_t b, int32_t c) {
    return a > b ? (a > c ? a : c) : (b > c ? b : c);
  }
};
