// block_other.cpp: the point walk's kernels in a build for any other
// processor: the portable one.

#include "points/block.h"

const PathKernels<PointKernel> kPointKernels = {PointBlocksPortable, nullptr, nullptr, nullptr};
