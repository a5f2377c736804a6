// window_web.cpp: the web page's window backend.
//
// The program runs in a Web Worker, and its wasm memory is a SharedArrayBuffer
// that the page holds too. Showing the window tells the page where the surface
// lies in that memory; from then on the page reads the pixels straight from
// it on animation frames while the program may draw and paints them into its
// canvas, so the walk never yields or copies anything, and the picture grows
// live. (The page's plain reads of memory the worker writes are well defined
// in JavaScript; a pixel stored meanwhile shows a frame later.) Every call
// here only posts a message to the page (through the worker's link, set up by
// web/console.js) or reads a counter the page keeps: none of them blocks.
//
// The page names its canvas for screen readers after the pass it shows, so
// showing the window also tells it the pass's start and jumps. This backend is
// linked only into the two programs, whose pass loop has set xp, yp and nmax
// before it initialises the graphics.

#include <emscripten.h>

#include <cstdint>

#include "driver/pass_state.h"
#include "graph/surface.h"
#include "graph/window.h"

namespace {

// The messages go out in order with the program's output, so the page sees a
// pass's window before the prompts that follow it.
EM_JS(void, PostShow,
      (const char* title, const void* pixels, int width, int height, int32_t x, int32_t y,
       int32_t jumps),
      {
        ChaosLink.post({
          type : 'show',
          title : UTF8ToString(title),
          memory : wasmMemory.buffer,
          pixels : pixels,
          width : width,
          height : height,
          xp : x,
          yp : y,
          nmax : jumps
        });
      });

EM_JS(void, PostStatus, (const char* status),
      { ChaosLink.post({type : 'status', text : UTF8ToString(status)}); });

EM_JS(void, PostClose, (), { ChaosLink.post({type : 'close'}); });

EM_JS(double, FramesPainted, (), { return ChaosLink.framesPainted(); });

bool shown = false;

}  // namespace

namespace graph {

bool WindowShow(const char* title) {
  PostShow(title ? title : "", surface.pixel, kWidth, kHeight, xp, yp, nmax);
  shown = true;
  return true;
}

void WindowSetStatus(const char* status) {
  if (shown) PostStatus(status);
}

void WindowClose() {
  if (shown) PostClose();
  shown = false;
}

uint64_t WindowFramesPresented() { return uint64_t(FramesPainted()); }

bool WindowVisible() { return shown; }

}  // namespace graph
