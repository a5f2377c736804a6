// block_x86_64.cpp: the point walk's kernels in an x86-64 build.

#include "points/block.h"

const PathKernels<PointKernel> kPointKernels = {PointBlocksPortable, PointBlocksAvx2,
                                                PointBlocksAvx512, nullptr};
