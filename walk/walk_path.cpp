// walk_path.cpp: choosing the walks' path once, from the environment or the
// processor. Which paths exist is answered by the processor's own file
// (walk_path_x86_64.cpp, walk_path_other.cpp, or walk_path_wasm_simd128.cpp
// in the web build's SIMD module), picked by the build.

#include "walk/walk_path.h"

#include <cstdlib>
#include <cstring>

namespace {

bool chosen = false;
WalkPath current = WalkPath::kOneAtATime;

WalkPath Widest() {
  WalkPath widest = WalkPath::kOneAtATime;
  for (const WalkPath p : kWalkPaths)
    if (WalkPathAvailable(p)) widest = p;
  return widest;
}

}  // namespace

const char* WalkPathName(WalkPath path) {
  switch (path) {
    case WalkPath::kOneAtATime:
      return "one";
    case WalkPath::kPortable:
      return "portable";
    case WalkPath::kAvx2:
      return "avx2";
    case WalkPath::kAvx512:
      return "avx512";
    case WalkPath::kSimd128:
      return "simd128";
  }
  return "?";
}

WalkPath CurrentWalkPath() {
  if (!chosen) {
    chosen = true;
    current = Widest();
    if (const char* name = std::getenv("CHAOS_WALK_PATH")) {
      for (const WalkPath p : kWalkPaths)
        if (std::strcmp(name, WalkPathName(p)) == 0 && WalkPathAvailable(p)) current = p;
    }
  }
  return current;
}

bool SetWalkPath(WalkPath path) {
  if (!WalkPathAvailable(path)) return false;
  chosen = true;
  current = path;
  return true;
}
