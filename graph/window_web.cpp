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
//
// The page's pace control and keys queue their commands in the control
// block (web/console.js), which the drawing thread takes them from; a
// paused walk sleeps there with Atomics.wait until the page posts one (and
// says so in the block, so that the page stops painting a still picture).
// The marker of the slow paces goes to the page as a message, which draws
// it over its canvas, never into the surface.

#include <emscripten.h>

#include <chrono>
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

EM_JS(int, TakePace, (), { return ChaosLink.takePace(); });

EM_JS(void, PostPace, (int code), { ChaosLink.postPace(code); });

EM_JS(void, WaitPace, (double milliseconds), { ChaosLink.waitPace(milliseconds); });

EM_JS(void, PostMarker, (int x, int y, int corner_x, int corner_y),
      { ChaosLink.post({type : 'marker', x : x, y : y, cornerX : corner_x, cornerY : corner_y}); });

EM_JS(void, PostUnmark, (), { ChaosLink.post({type : 'unmark'}); });

// The queue carries a command as KEY * 16 + LEVEL, KEY numbered as the page
// numbers them (cmake/shared_constants.cmake).
static_assert(int(graph::PaceKey::kLevel) == shared::kPaceKeyLevel &&
              int(graph::PaceKey::kSlower) == shared::kPaceKeySlower &&
              int(graph::PaceKey::kFaster) == shared::kPaceKeyFaster &&
              int(graph::PaceKey::kPause) == shared::kPaceKeyPause &&
              int(graph::PaceKey::kStep) == shared::kPaceKeyStep);

bool has_marker = false;
graph::PaceMarker marker = {};

bool shown = false;

}  // namespace

namespace graph {

bool WindowBeginShow(const char* title) {
  PostShow(title ? title : "", surface.pixel, kWidth, kHeight);
  shown = true;
  has_marker = false;
  return true;
}

// The page's canvas is there already: it paints the surface's memory.
bool WindowFinishShow() { return shown; }

bool WindowRefused() { return false; }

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

// On the web the page is the one that posts; a post from the program goes
// into the same queue.
void WindowPostPaceCommand(const PaceCommand& command) {
  PostPace(int(command.key) * 16 + command.level);
}

bool WindowTakePaceCommand(PaceCommand& command) {
  const int code = TakePace();
  if (code < 0) return false;
  command.key = PaceKey(code / 16);
  command.level = uint8_t(code % 16);
  return true;
}

void WindowWaitPace(std::chrono::steady_clock::time_point until) {
  using Clock = std::chrono::steady_clock;
  if (until == Clock::time_point::max()) {
    WaitPace(-1);
    return;
  }
  const std::chrono::duration<double, std::milli> left = until - Clock::now();
  if (left.count() > 0) WaitPace(left.count());
}

void WindowSetMarker(const PaceMarker& m) {
  if (has_marker && m == marker) return;
  marker = m;
  has_marker = true;
  if (shown) PostMarker(m.x, m.y, m.corner_x, m.corner_y);
}

void WindowClearMarker() {
  if (!has_marker) return;
  has_marker = false;
  if (shown) PostUnmark();
}

}  // namespace graph
