// window_none.cpp: the window-less backend. The surface is drawn and read as
// usual and never shown; opening always succeeds and nothing runs besides the
// drawing thread. Pace commands queue as in a real window, posted by
// whoever plays the user (tests); the marker has nowhere to show.

#include "graph/pace_queue.h"
#include "graph/window.h"

namespace graph {
namespace {

// Never destroyed: a test's thread may still post while the process exits.
PaceQueue& pace_queue = *new PaceQueue;

}  // namespace

bool WindowBeginShow(const char* /*title*/) { return true; }
bool WindowFinishShow() { return true; }
bool WindowRefused() { return false; }
void WindowSetStatus(const char* /*status*/) {}
void WindowSetDescription(const char* /*text*/) {}
void WindowClose() {}
uint64_t WindowFramesPresented() { return 0; }
bool WindowVisible() { return false; }

void WindowPostPaceCommand(const PaceCommand& command) { pace_queue.Post(command); }
bool WindowTakePaceCommand(PaceCommand& command) { return pace_queue.Take(command); }
void WindowWaitPace(std::chrono::steady_clock::time_point until) { pace_queue.WaitUntil(until); }
void WindowSetMarker(const PaceMarker& /*marker*/) {}
void WindowClearMarker() {}

}  // namespace graph
