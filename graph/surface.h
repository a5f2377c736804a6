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

#include "shared_constants.h"

namespace graph {

constexpr int kWidth = shared::kSurfaceWidth;    // pixels
constexpr int kHeight = shared::kSurfaceHeight;  // pixels

struct Surface {
  std::atomic<uint8_t> pixel[kWidth * kHeight];  // palette index, row-major, (0, 0) top left
};

struct DrawState {
  // Current position, exactly as last set. MoveTo stores x and y apart, so
  // that reading them back costs nothing; LineTo loads and stores the pair
  // whole, as one Position value, so that its next load of the pair is served
  // from its last store instead of waiting for two smaller stores to retire.
  struct Point {
    int16_t x;
    int16_t y;
  } at = {0, 0};
  uint8_t color = 15;        // palette index for lines
  uint8_t fill_pattern = 1;  // 0: fills paint Black; any other: solid fill_color
  uint8_t fill_color = 15;   // palette index for fills
  bool open = false;         // InitGraph succeeded and CloseGraph has not run
  int16_t result = 0;        // what GraphResult reports next
};

// The memory of lines drawn in one colour since the surface last changed in
// any other way: a hash table of line tags in buckets of four slots (half a
// cache line), the overflow of a full bucket going to the next one. A tag is
// the line's from x, from y, to x, to y, 16 bits each, xor kNoLine, so that an
// empty slot is 0 and the one line whose tag would be 0 is never remembered.
// Redrawing a remembered line in its colour changes no pixel, so LineTo skips
// it. A bucket is checked without a branch per slot: which slot holds a tag
// is as random as the walk, and no branch predictor could guess it.
constexpr int kMemoBucketBits = 15;
constexpr uint32_t kMemoBuckets = 1u << kMemoBucketBits;
constexpr uint32_t kMemoSlots = 4 * kMemoBuckets;
constexpr uint32_t kMemoMaxFill = kMemoSlots / 2;
constexpr uint64_t kNoLine = 0x8000800080008000ULL;
constexpr uint16_t kMemoStale = 0x100;  // no palette index: the table must be emptied first

struct LineMemo {
  uint16_t color = kMemoStale;  // palette index of the remembered lines, or kMemoStale
  bool enabled = true;          // off: LineTo always draws (for tests and benchmarks)
  uint64_t generation = 0;      // how many times the memory has been emptied and restarted
  uint32_t fill = 0;            // slots in use
  uint32_t used[kMemoMaxFill];  // their indices, so that emptying costs what filling did
  alignas(64) uint64_t slot[kMemoSlots];  // line tags, bucket by bucket; 0 is empty
};

// A position as one 32-bit value: x in the low 16 bits, y in the high 16 bits.
inline uint32_t Position(int16_t x, int16_t y) {
  return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16;
}

// The tag of the line from position `from` to position `to`.
inline uint64_t LineTag(uint32_t from, uint32_t to) {
  return (uint64_t(to) << 32 | from) ^ kNoLine;
}

// The first slot of the tag's home bucket.
inline uint32_t LineHome(uint64_t tag) {
  return uint32_t((tag * 0x9E3779B97F4A7C15ULL) >> (64 - kMemoBucketBits)) * 4;
}

// The standard 16-colour palette as 0xRRGGBB, indexed by palette entry.
inline constexpr const auto& kPalette = shared::kPalette;

extern Surface surface;
extern DrawState state;
extern LineMemo line_memo;

// The message a drawing call gives without open graphics, line end included.
extern const char kNotInGraphicsMessage[];

// Writes kNotInGraphicsMessage to standard error and ends the process with
// status 1.
[[noreturn]] void NotInGraphicsMode();

// Turns the memory of drawn lines on (the default) or off. With it off every
// LineTo draws; the pictures are the same either way. For tests and
// benchmarks that compare the two.
void SetLineMemoEnabled(bool on);

// LineTo's slow path: the line from position `from` to position `to` is not
// in its home bucket for the current colour. Draws it unless it is found
// further on, and remembers it if there is room.
void DrawAndRemember(uint32_t from, uint32_t to);

// A change of the surface by anything but LineTo, the one way such a change
// stores a pixel: a store outside LineTo may paint over a line the library
// remembers, so once the change ends the memory counts as stale and LineTo
// draws again whatever it would have skipped. Construct one for a run of
// stores that does store something.
class Repaint {
 public:
  Repaint() = default;
  Repaint(const Repaint&) = delete;
  Repaint& operator=(const Repaint&) = delete;
  ~Repaint() { line_memo.color = kMemoStale; }
  // Sets the pixel at surface offset `offset` (y * kWidth + x, on the
  // surface) to `color`.
  void Store(uint32_t offset, uint8_t color) const {
    surface.pixel[offset].store(color, std::memory_order_relaxed);
  }
};

// PutPixel's slow path: a point outside the surface, or no graphics open.
void PutPixelOutside();

}  // namespace graph
