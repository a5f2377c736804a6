// block_other.cpp: the line walk's kernels in a build for any other
// processor: the portable one.

#include "lines/block.h"

LineKernel LineKernelFor(WalkPath path) {
  return path == WalkPath::kOneAtATime ? nullptr : LineBlocksPortable;
}
