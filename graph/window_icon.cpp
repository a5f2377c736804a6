// window_icon.cpp: the program's icon, decoded from its PNG bytes by
// stb_image (PNG alone, from memory).

#include "graph/window_icon.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

namespace graph {
namespace {

const unsigned char* icon_png = nullptr;
size_t icon_png_size = 0;

}  // namespace

// Keeps only the pointer and size; a call after the first WindowIcon changes nothing, as that
// one's outcome is kept.
bool UseWindowIcon(const unsigned char* png, size_t size) {
  icon_png = png;
  icon_png_size = size;
  return true;
}

bool WindowIcon(const uint8_t*& rgba, int& width, int& height) {
  static const uint8_t* pixels = nullptr;
  static int w = 0, h = 0;
  static bool decoded = false;
  if (!decoded) {
    // Set before the attempt, so a missing or undecodable icon is not tried again.
    decoded = true;
    int channels = 0;
    if (icon_png && icon_png_size <= size_t(INT32_MAX)) {
      // The final 4 asks for RGBA whatever channels the file has; the size check above keeps the
      // cast to int exact.
      pixels = stbi_load_from_memory(icon_png, int(icon_png_size), &w, &h, &channels, 4);
    }
  }
  if (!pixels) return false;
  rgba = pixels;
  width = w;
  height = h;
  return true;
}

}  // namespace graph
