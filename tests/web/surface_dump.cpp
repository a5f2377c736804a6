// surface_dump.cpp: linked into a program's own main (points/main.cpp or
// lines/main.cpp) on the window-less backend, it makes the reference the
// browser test compares the page's canvas with. The program runs its dialogue
// on standard input and output as usual; when it exits, the surface it left
// (640 x 480 palette indices, row by row) is written to the file named by
// CHAOS_SURFACE_DUMP.

#include <cstdio>
#include <cstdlib>

#include "graph/surface.h"

namespace {

void DumpSurface() {
  const char* path = std::getenv("CHAOS_SURFACE_DUMP");
  if (!path) return;
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return;
  for (const auto& pixel : graph::surface.pixel) {
    std::fputc(pixel.load(std::memory_order_relaxed), out);
  }
  std::fclose(out);
}

const bool dump_registered = std::atexit(DumpSurface) == 0;

}  // namespace
