// graph.h: BGI-style drawing on an in-memory surface of 8-bit palette
// indices, 640 x 480 under Detect, shown live in a window by the backend the
// program links (an SDL2 window, a Win32 one, the web page's canvas, or none
// at all for tests).
//
// Expects: every call comes from one drawing thread. Coordinates are signed
// 16-bit; callers holding wider values cut them to their low 16 bits first.
// Colours are palette indices 0..15 (only the low 8 bits are kept).
// Never: locks or allocates per pixel, writes to standard output, or reads
// the path given to InitGraph. Standard error carries exactly one message of
// ours, "Error: Not in graphics mode ...", written when a drawing call (any
// call below but InitGraph, CloseGraph, GraphResult, MoveTo, GetX and GetY) is
// made while the graphics are not open; the process then ends with status 1.
#pragma once

#include <cstdint>
#include <cstring>

#include "graph/surface.h"

// Driver selection for InitGraph: choose driver and mode automatically.
constexpr int16_t Detect = 0;
// What InitGraph reports it chose: the 640 x 480, 16-colour mode.
constexpr int16_t VGA = 9;
constexpr int16_t VGAHi = 2;

// Fill pattern for SetFillStyle: every pixel in the fill colour.
constexpr uint16_t SolidFill = 1;

// The 16 standard colours, palette entries 0..15.
enum : uint16_t {
  Black,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Brown,
  LightGray,
  DarkGray,
  LightBlue,
  LightGreen,
  LightCyan,
  LightRed,
  LightMagenta,
  Yellow,
  White
};

// Results reported by GraphResult.
constexpr int16_t grOk = 0;
constexpr int16_t grNotDetected = -2;

// Opens the graphics, or reuses the window already open: the surface is
// cleared to black, the current position is (0, 0), the colour is White, the
// fill is SolidFill in White, clipping covers the whole surface. There is one
// driver and one mode: `mode` is ignored and both arguments are overwritten
// with VGA and VGAHi.
// When no window can be shown (no display can be reached), GraphResult
// reports grNotDetected and the graphics stay closed. The window itself
// comes up alongside the drawing that follows, and shows the surface as it
// is by then; WaitForWindow waits for it. `path` is accepted and never used.
void InitGraph(int16_t& driver, int16_t& mode, const char* path);

// Returns once the window the last InitGraph opened is on screen, showing
// the surface. When the display refused it after all, the graphics were
// never open: ends the program as a drawing call without graphics does.
// Does nothing when the graphics are not open.
void WaitForWindow();

// Ends the program as WaitForWindow does when the display has refused the
// window the last InitGraph opened; otherwise returns at once, never
// waiting. A long drawing looks now and then, so that a display lost while
// the window opens ends the program soon, not when the drawing is done.
void CheckWindow();

// Closes the window and ends its thread. Does nothing when already closed.
void CloseGraph();

// Shows `status` in the window title after the program's name
// ("PROGRAM: status"); nullptr or "" shows the name alone. InitGraph
// starts every pass with the name alone. Does nothing when the graphics are
// not open; never ends the program.
void SetWindowStatus(const char* status);

// Says in words what the window's picture shows, for those who cannot see it
// ("the chaos game's picture of 5000 jumps from (100, 100)"): the web page
// names its canvas with it, after the program's name; a desktop window has
// no place for it and ignores it. Does nothing when the graphics are not
// open; never ends the program.
void SetWindowDescription(const char* text);

// Returns the result of the last InitGraph and resets it to grOk.
int16_t GraphResult();

// Sets the colour of lines drawn from now on.
void SetColor(uint16_t color);

// Sets the pattern and colour of fills from now on. Pattern 0 (empty) fills
// in Black; every other pattern fills solidly in `color`.
void SetFillStyle(uint16_t pattern, uint16_t color);

// Sets the current position without drawing; any 16-bit point is kept as is.
inline void MoveTo(int16_t x, int16_t y) {
  graph::state.at.x = x;
  graph::state.at.y = y;
}

// Return the current position exactly as last set.
inline int16_t GetX() { return graph::state.at.x; }
inline int16_t GetY() { return graph::state.at.y; }

// Sets one pixel to `color`, whatever the current colour; does nothing for a
// point outside the surface; leaves the current position where it is.
inline void PutPixel(int16_t x, int16_t y, uint16_t color) {
  // Marked likely so that the store stays in line in a walk's loop, with the
  // rare cases out of its way.
  if (uint16_t(x) < graph::kWidth && uint16_t(y) < graph::kHeight && graph::state.open) [[likely]] {
    graph::Repaint().Store(uint32_t(int(y) * graph::kWidth + int(x)), uint8_t(color));
  } else {
    graph::PutPixelOutside();
  }
}

// Sets the pixels at the surface offsets offset[0..n-1] (y * 640 + x) to
// `color` in that order, exactly as PutPixel does for each such (x, y); an
// offset outside the surface is skipped. For walks that compute many points
// at once.
void PutPixelsAt(const uint32_t* offset, int32_t n, uint16_t color);

// PutPixelsAt for callers that know every offset is on the surface, below
// kWidth * kHeight, as a walk inside its settled box does: no offset is
// tested, so that a store costs the store alone, and the call is inline, so
// that a walk's stores interleave with its arithmetic. An offset past the
// surface is the caller's fault, and writes past it.
inline void PutPixelsUnchecked(const uint32_t* offset, int32_t n, uint16_t color) {
  if (!graph::state.open) graph::NotInGraphicsMode();
  if (n <= 0) return;
  const graph::Repaint repaint;
#pragma GCC unroll 8
  for (int32_t p = 0; p < n; ++p) repaint.Store(offset[p], uint8_t(color));
}

// Returns the palette index at (x, y), or 0 outside the surface.
uint16_t GetPixel(int16_t x, int16_t y);

// Draws a one-pixel solid line in the current colour from the current
// position to (x, y), both end points included, clipped to the surface; the
// pixels inside the surface are exactly those of the unclipped line, and a
// line and its reverse cover the same pixels. (x, y) becomes the current
// position, even when nothing was visible.
inline void LineTo(int16_t x, int16_t y) {
  using graph::line_memo;
  using graph::state;
  if (!state.open) graph::NotInGraphicsMode();
  uint32_t from;
  std::memcpy(&from, &state.at, sizeof from);
  const uint32_t to = graph::Position(x, y);
  bool seen = false;
  if (line_memo.color == state.color) {
    const uint64_t tag = graph::LineTag(from, to);
    const uint64_t* b = &line_memo.slot[graph::LineHome(tag)];
    seen = (tag != 0) & ((b[0] == tag) | (b[1] == tag) | (b[2] == tag) | (b[3] == tag));
  }
  if (!seen) graph::DrawAndRemember(from, to);
  std::memcpy(&state.at, &to, sizeof to);
}

// Whether a line from (x0, y0) to (x1, y1) in the current colour would change
// no pixel: every pixel LineTo would set has the current colour already.
// Reads the surface only; moves nothing.
bool LineShown(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// Names the lines the library remembers having drawn: a number other than 0
// that stays the same exactly as long as the surface changes only by lines
// drawn in the current colour, or 0 while it remembers none (the memory is
// off, or restarts at the next line drawn). A caller that keeps its own
// record of lines it drew in the current colour can trust that record for as
// long as this number is unchanged and not 0; never the same number twice.
inline uint64_t DrawnLinesGeneration() {
  using graph::line_memo;
  return line_memo.enabled && line_memo.color == graph::state.color ? line_memo.generation : 0;
}

// Paints with the fill style the 4-connected region around (x, y) bounded by
// pixels of exactly the colour `border` and by the surface edges; border
// pixels keep their colour, every other pixel of the region takes the fill
// colour. Does nothing when the seed is outside the surface or is itself a
// border pixel. Leaves the colour and the current position as they were.
void FloodFill(int16_t x, int16_t y, uint16_t border);
