// block_wasm_simd128.cpp: the point walk's kernels in the web build's SIMD
// module: the portable one and the SIMD one.

#include "points/block.h"

const PathKernels<PointKernel> kPointKernels = {PointBlocksPortable, nullptr, nullptr,
                                                PointBlocksSimd128};
