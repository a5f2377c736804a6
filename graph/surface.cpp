// surface.cpp: opening and closing the graphics, the drawing state, and the
// per-pixel calls that are not inline.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "graph/graph.h"
#include "graph/program_name.h"
#include "graph/window.h"

namespace graph {

Surface surface;
DrawState state;
LineMemo line_memo;

const char kNotInGraphicsMessage[] =
    "Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n";

void NotInGraphicsMode() {
  const char* p = kNotInGraphicsMessage;
  size_t left = std::strlen(kNotInGraphicsMessage);
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, p, left);
    // A signal that interrupts the write is retried; any other error, or a write of nothing, gives
    // up so that the exit below is still reached.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= size_t(n);
  }
  std::exit(1);
}

// With graphics open this just returns, so a point off the surface is dropped silently.
void PutPixelOutside() {
  if (!state.open) NotInGraphicsMode();
}

}  // namespace graph

using graph::state;

void InitGraph(int16_t& driver, int16_t& mode, const char* /*path*/) {
  {
    // The inner block ends this Repaint before the window is begun, marking the remembered lines
    // stale once the surface is black.
    const graph::Repaint repaint;
    for (uint32_t p = 0; p < uint32_t(graph::kWidth * graph::kHeight); ++p) repaint.Store(p, Black);
  }
  // Resets open to false too, so after a failed start the drawing calls still end the process.
  state = graph::DrawState{};
  // Success here means only that the window system was reached; a later refusal surfaces in
  // WaitForWindow.
  if (!graph::WindowBeginShow(graph::ProgramName())) {
    state.result = grNotDetected;
    return;
  }
  driver = VGA;
  mode = VGAHi;
  state.open = true;
}

void WaitForWindow() {
  if (state.open && !graph::WindowFinishShow()) {
    state.open = false;
    graph::NotInGraphicsMode();
  }
}

// Does not block: it waits only once a refusal is known, when WindowFinishShow returns false at
// once.
void CheckWindow() {
  if (state.open && graph::WindowRefused()) WaitForWindow();
}

void CloseGraph() {
  graph::WindowClose();
  state.open = false;
}

void SetWindowStatus(const char* status) {
  if (state.open) graph::WindowSetStatus(status);
}

void SetWindowDescription(const char* text) {
  if (state.open) graph::WindowSetDescription(text);
}

// Reading clears the result, so a second call in a row gives grOk.
int16_t GraphResult() {
  const int16_t r = state.result;
  state.result = grOk;
  return r;
}

void SetColor(uint16_t color) {
  if (!state.open) graph::NotInGraphicsMode();
  // Keeps the low 8 bits, so 0x10F becomes 15. The line memory is not touched here:
  // DrawAndRemember restarts it on finding its colour differs.
  state.color = uint8_t(color);
}

void SetFillStyle(uint16_t pattern, uint16_t color) {
  if (!state.open) graph::NotInGraphicsMode();
  state.fill_pattern = uint8_t(pattern);
  state.fill_color = uint8_t(color);
}

void PutPixelsAt(const uint32_t* offset, int32_t n, uint16_t color) {
  if (!state.open) graph::NotInGraphicsMode();
  // Returns before the Repaint exists, since its destructor would discard the remembered lines for
  // no change.
  if (n <= 0) return;
  constexpr uint32_t kPixels = uint32_t(graph::kWidth * graph::kHeight);
  const graph::Repaint repaint;
  for (int32_t p = 0; p < n; ++p)
    if (offset[p] < kPixels) repaint.Store(offset[p], uint8_t(color));
}

uint16_t GetPixel(int16_t x, int16_t y) {
  if (!state.open) graph::NotInGraphicsMode();
  // The casts turn negative coordinates into large ones, -1 into 65535, so one comparison per axis
  // covers both edges.
  if (uint16_t(x) >= graph::kWidth || uint16_t(y) >= graph::kHeight) return 0;
  return graph::surface.pixel[int(y) * graph::kWidth + int(x)].load(std::memory_order_relaxed);
}
