// block_other.cpp: the line walk's kernels in a build for any other
// processor: the portable one.

#include "lines/block.h"

const PathKernels<LineKernel> kLineKernels = {LineBlocksPortable, nullptr, nullptr, nullptr};
