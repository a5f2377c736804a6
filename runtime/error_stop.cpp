// error_stop.cpp: the run-time error report and exit.

#include "runtime/error_stop.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/os.h"

namespace runtime {
namespace {

void (*error_cleanup)() = nullptr;

// Writes the whole buffer to standard output; a failure here has nowhere to
// be reported, so it is dropped.
void Emit(const char* text, size_t len) {
  OsPiece piece = {text, len};
  OsWrite(&piece, 1);
}

unsigned Low32(const void* address) { return unsigned(uintptr_t(address) & 0xFFFFFFFFu); }

}  // namespace

void OnErrorStop(void (*cleanup)()) { error_cleanup = cleanup; }

void RunError(int code, const void* place) {
  // A console that waits for Enter as the program ends keeps the last
  // picture on the screen while the report is read: the graphics close
  // after the wait, as the program really ends.
  const bool waits = OsConsoleWaitsAtEnd();
  if (error_cleanup && !waits) error_cleanup();
  char report[2048];
  int len =
      std::snprintf(report, sizeof report, "Runtime error %d at 0x%08X\r\n", code, Low32(place));

  // The call chain from the failing place outwards; the error stop's own
  // frames come first in the trace and are left out.
  void* frames[32];
  const int depth = OsCallChain(frames, 32);
  int first = 0;
  while (first < depth && frames[first] != place) ++first;
  if (first == depth) {
    len += std::snprintf(report + len, sizeof report - size_t(len), "  0x%08X\r\n", Low32(place));
    first = 2;
  }
  for (int f = first; f < depth && len < int(sizeof report) - 16; ++f) {
    len +=
        std::snprintf(report + len, sizeof report - size_t(len), "  0x%08X\r\n", Low32(frames[f]));
  }
  len += std::snprintf(report + len, sizeof report - size_t(len), "\r\n");
  Emit(report, size_t(len));
  if (waits) {
    OsWaitBeforeEnd();
    if (error_cleanup) error_cleanup();
  }
  std::exit(code);
}

}  // namespace runtime
