// block_x86_64.cpp: the line walk's kernels in an x86-64 build.

#include "lines/block.h"

const PathKernels<LineKernel> kLineKernels = {LineBlocksPortable, LineBlocksAvx2, LineBlocksAvx512,
                                              nullptr};
