// block_wasm_simd128.cpp: the line walk's kernels in the web build's SIMD
// module: the portable one and the SIMD one.

#include "lines/block.h"

const PathKernels<LineKernel> kLineKernels = {LineBlocksPortable, nullptr, nullptr,
                                              LineBlocksSimd128};
