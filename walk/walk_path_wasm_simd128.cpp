// walk_path_wasm_simd128.cpp: the walk paths of the web build's SIMD module:
// one at a time, blocks in plain C++, or blocks with WebAssembly's 128-bit
// SIMD. The module holds SIMD instructions, so an engine without them
// refuses the whole module: the page loads it only where the engine
// validates a SIMD probe (web/page.js), and every engine that runs it has
// the instructions.

#include "walk/walk_path.h"

bool WalkPathAvailable(WalkPath path) {
  return path == WalkPath::kOneAtATime || path == WalkPath::kPortable || path == WalkPath::kSimd128;
}
