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
// The page names its canvas for screen readers with the picture's
// description (SetWindowDescription), after the program's name.

#include <emscripten.h>

#include <cstdint>

#include "graph/surface.h"
#include "graph/window.h"

namespace {

// The messages go out in order with the program's output, so the page sees a
// pass's window before the prompts that follow it.
EM_JS(void, PostShow, (const char* title, const void* pixels, int width, int height), {
  ChaosLink.post({
    type : 'show',
    title : UTF8ToString(title),
    memory : wasmMemory.buffer,
    pixels : pixels,
    width : width,
    height : height
  });
});

EM_JS(void, PostStatus, (const char* status),
      { ChaosLink.post({type : 'status', text : UTF8ToString(status)}); });

EM_JS(void, PostDescription, (const char* text),
      { ChaosLink.post({type : 'describe', text : UTF8ToString(text)}); });

EM_JS(void, PostClose, (), { ChaosLink.post({type : 'close'}); });

EM_JS(double, FramesPainted, (), { return ChaosLink.framesPainted(); });

bool shown = false;

}  // namespace

namespace graph {

bool WindowBeginShow(const char* title) {
  PostShow(title ? title : "", surface.pixel, kWidth, kHeight);
  shown = true;
  return true;
}

// The page's canvas is there already: it paints the surface's memory.
bool WindowFinishShow() { return shown; }

void WindowSetStatus(const char* status) {
  if (shown) PostStatus(status);
}

void WindowSetDescription(const char* text) {
  if (shown) PostDescription(text ? text : "");
}

void WindowClose() {
  if (shown) PostClose();
  shown = false;
}

uint64_t WindowFramesPresented() { return uint64_t(FramesPainted()); }

bool WindowVisible() { return shown; }

// The page's pace controls are not wired yet: no command ever arrives, so
// every walk goes as fast as it can and never waits.
void WindowPostPaceCommand(const PaceCommand& /*command*/) {}
bool WindowTakePaceCommand(PaceCommand& /*command*/) { return false; }
void WindowWaitPace(std::chrono::steady_clock::time_point /*until*/) {}
void WindowSetMarker(const PaceMarker& /*marker*/) {}
void WindowClearMarker() {}

}  // namespace graph
