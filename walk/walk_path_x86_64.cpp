// walk_path_x86_64.cpp: the walk paths of an x86-64 build. The vector paths
// need the instructions and the operating system's support for their
// registers, which the compiler's processor check covers both of.

#include "walk/walk_path.h"

bool WalkPathAvailable(WalkPath path) {
  switch (path) {
    case WalkPath::kOneAtATime:
    case WalkPath::kPortable:
      return true;
    case WalkPath::kAvx2:
      return __builtin_cpu_supports("avx2");
    case WalkPath::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512bw");
    case WalkPath::kSimd128:
      return false;
  }
  return false;
}
