// walk_path.h: which code the walks make their settled jumps with.
//
// Both walks make their first jumps one at a time; once the point has settled
// in its box they can make whole blocks of jumps at once, with a kernel for
// the processor at hand. Every path gives the same pictures, points, counters
// and generator states: only the speed differs. The path is chosen on first
// use: CHAOS_WALK_PATH (one, portable, avx2, avx512, simd128) when it names an
// available path, else the widest path the processor has. SetWalkPath
// overrides that choice, for tests and benchmarks. Never prints anything.
//
// Also the one choice of a walk's kernel by path (KernelFor); what a kernel
// is handed is walk/kernel.h.
#pragma once

#include <cstdint>

enum class WalkPath : uint8_t {
  kOneAtATime,  // every jump one at a time: the definition the others follow
  kPortable,    // blocks of jumps in plain C++
  kAvx2,        // blocks of jumps with AVX2 (x86-64)
  kAvx512,      // blocks of jumps with AVX-512 F, CD, DQ, VL and BW (x86-64)
  kSimd128,     // blocks of jumps with WebAssembly's 128-bit SIMD (the web build's SIMD module)
};

constexpr WalkPath kWalkPaths[] = {WalkPath::kOneAtATime, WalkPath::kPortable, WalkPath::kAvx2,
                                   WalkPath::kAvx512, WalkPath::kSimd128};

// Whether this build and this processor can take `path`.
bool WalkPathAvailable(WalkPath path);

// The path the walks take now.
WalkPath CurrentWalkPath();

// Makes the walks take `path` from now on; returns false, changing nothing,
// when the path is not available.
bool SetWalkPath(WalkPath path);

// "one", "portable", "avx2", "avx512" or "simd128".
const char* WalkPathName(WalkPath path);

// One walk's kernels, one for each block path. A build for a processor
// without the vector paths leaves theirs empty: they are never available
// there.
template <class Kernel>
struct PathKernels {
  Kernel portable;
  Kernel avx2;
  Kernel avx512;
  Kernel simd128;
};

// The kernel of `path`, or nullptr for one jump at a time; `path` must be
// available.
template <class Kernel>
Kernel KernelFor(WalkPath path, const PathKernels<Kernel>& kernels) {
  switch (path) {
    case WalkPath::kOneAtATime:
      return nullptr;
    case WalkPath::kPortable:
      return kernels.portable;
    case WalkPath::kAvx2:
      return kernels.avx2;
    case WalkPath::kAvx512:
      return kernels.avx512;
    case WalkPath::kSimd128:
      return kernels.simd128;
  }
  return nullptr;
}
