// os_web.cpp: the console runtime's system calls in the browser (Emscripten).
//
// The program runs in a Web Worker. Its standard descriptors are opened by
// Emscripten on the page's console device (web/console.js): a read blocks in
// the worker until the page has typed input or marked its end, a write goes
// to the page's terminal. The call chain comes from the engine's stack trace,
// each return address a code offset in the wasm binary, in the same form as
// __builtin_return_address gives it; the JavaScript frames that started main
// have no such address (Emscripten marks them with the top bit) and are left
// out.

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "runtime/os.h"

extern "C" {
// Emscripten's stack walking (library.js), which has no header of its own.
uintptr_t emscripten_stack_snapshot(void);
uint32_t emscripten_stack_unwind_buffer(uintptr_t pc, uintptr_t* buffer, uint32_t depth);
}

namespace runtime {

void OsStartConsole() {}

long OsRead(int fd, char* buf, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buf, size);
    if (n >= 0) return long(n);
    if (errno != EINTR) return -1;
  }
}

bool OsWrite(OsPiece* pieces, int count) {
  for (int p = 0; p < count; ++p) {
    const char* data = pieces[p].data;
    size_t left = pieces[p].size;
    while (left > 0) {
      const ssize_t n = write(STDOUT_FILENO, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      left -= size_t(n);
    }
  }
  return true;
}

// Nothing closes with the program here: a terminal keeps its lines.
bool OsConsoleWaitsAtEnd() { return false; }

void OsWaitBeforeEnd() {}

__attribute__((noinline)) int OsCallChain(void** frames, int max) {
  // The snapshot is taken here and unwound from its caller's frame on.
  uintptr_t chain[64];
  const uintptr_t caller = emscripten_stack_snapshot();
  const int depth = int(emscripten_stack_unwind_buffer(caller, chain, max < 64 ? max : 64));
  constexpr uintptr_t kJavaScriptFrame = 0x80000000u;
  int n = 0;
  for (int f = 0; f < depth; ++f) {
    if (!(chain[f] & kJavaScriptFrame)) frames[n++] = reinterpret_cast<void*>(chain[f]);
  }
  return n;
}

}  // namespace runtime
