// block_x86_64.cpp: the line walk's kernels in an x86-64 build.

#include "lines/block.h"

LineKernel LineKernelFor(WalkPath path) {
  switch (path) {
    case WalkPath::kOneAtATime:
      return nullptr;
    case WalkPath::kPortable:
      return LineBlocksPortable;
    case WalkPath::kAvx2:
      return LineBlocksAvx2;
    case WalkPath::kAvx512:
      return LineBlocksAvx512;
  }
  return nullptr;
}
