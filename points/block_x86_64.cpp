// block_x86_64.cpp: the point walk's kernels in an x86-64 build.

#include "points/block.h"

PointKernel PointKernelFor(WalkPath path) {
  switch (path) {
    case WalkPath::kOneAtATime:
      return nullptr;
    case WalkPath::kPortable:
      return PointBlocksPortable;
    case WalkPath::kAvx2:
      return PointBlocksAvx2;
    case WalkPath::kAvx512:
      return PointBlocksAvx512;
  }
  return nullptr;
}
