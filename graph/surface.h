// surface.h: the state behind graph.h, shared by its inline calls, the
// raster operations and the window backends.
//
// The drawing thread owns everything here. The one exception is the pixel
// array, which the window thread reads while the drawing thread writes it:
// each pixel is a relaxed atomic byte, so a store is a plain byte store on the
// common machines, there is no data race, and no lock is taken per pixel.
// Nothing here is for programs to touch directly: use graph.h.
#pragma once

#include <atomic>
#include <cstdint>

namespace graph {

constexpr int kWidth = 640;   // pixels
constexpr int kHeight = 480;  // pixels

struct Surface {
  std::atomic<uint8_t> pixel[kWidth * kHeight];  // palette index, row-major, (0, 0) top left
};

struct DrawState {
  int16_t x = 0;  // current position, exactly as last set
  int16_t y = 0;
  uint8_t color = 15;        // palette index for lines
  uint8_t fill_pattern = 1;  // SolidFill is the only pattern drawn
  uint8_t fill_color = 15;   // palette index for fills
  bool open = false;         // InitGraph succeeded and CloseGraph has not run
  int16_t result = 0;        // what GraphResult reports next
};

// Lines drawn in `color` since the surface last changed in any other way.
// The raster code keeps the table; PutPixel only marks it stale.
struct LineMemo {
  bool valid = false;  // false: the table is stale and starts empty again
  uint8_t color = 0;   // palette index the remembered lines were drawn in
};

// The standard 16-colour palette as 0xRRGGBB, indexed by palette entry.
extern const uint32_t kPalette[16];

extern Surface surface;
extern DrawState state;
extern LineMemo lines;

// Writes the not-in-graphics-mode message to standard error and ends the
// process with status 1.
[[noreturn]] void NotInGraphicsMode();

// Turns the memory of drawn lines on (the default) or off. With it off every
// LineTo draws; the pictures are the same either way. For tests and
// benchmarks that compare the two.
void SetLineMemoEnabled(bool on);

// PutPixel's slow path: a point outside the surface, or no graphics open.
void PutPixelOutside();

}  // namespace graph
