// window_none.cpp: the window-less backend. The surface is drawn and read as
// usual and never shown; opening always succeeds and nothing runs besides the
// drawing thread.

#include "graph/window.h"

namespace graph {

bool WindowBeginShow(const char* /*title*/) { return true; }
bool WindowFinishShow() { return true; }
void WindowSetStatus(const char* /*status*/) {}
void WindowSetDescription(const char* /*text*/) {}
void WindowClose() {}
uint64_t WindowFramesPresented() { return 0; }
bool WindowVisible() { return false; }

}  // namespace graph
