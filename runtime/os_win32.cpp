// os_win32.cpp: the console runtime's system calls on Windows.
//
// The C library's descriptors 0, 1 and 2 are kept for their numbers only:
// reads and writes go straight to their Windows handles with ReadFile and
// WriteFile, so no text-mode translation, buffering or Ctrl-Z handling of the
// C library comes between the program and its console or pipes.

#include <fcntl.h>
#include <io.h>
#include <windows.h>


#include "runtime/os.h"

namespace runtime {
namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

void OsStartConsole() {
  // Each closed descriptor gets the NUL device in the direction that keeps
  // its failure as it was: input reads as ended, output (opened read-only)
  // still fails to write, and error messages are discarded.
  static const int kFlags[3] = {_O_RDONLY, _O_RDONLY, _O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (HandleOf(fd) != INVALID_HANDLE_VALUE) continue;
    const int opened = _open("NUL", kFlags[fd] | _O_BINARY);
    if (opened >= 0 && opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
  // Whatever still writes through the C library (the graphics library's one
  // message on standard error) writes its bytes as they are, "\n" alone.
  for (int fd = 0; fd < 3; ++fd) _setmode(fd, _O_BINARY);
}

long OsRead(int fd, char* buf, size_t size) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const DWORD want = size > 0x10000 ? 0x10000 : DWORD(size);
  for (;;) {
    DWORD got = 0;
    if (ReadFile(h, buf, want, &got, nullptr)) return long(got);
    const DWORD error = GetLastError();
    // The writer closed its end of the pipe: the input has ended.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    // A pipe in the old non-blocking mode, empty for now.
    if (error == ERROR_NO_DATA) {
      Sleep(1);
      continue;
    }
    return -1;
  }
}

bool OsWrite(OsPiece* pieces, int count) {
  const HANDLE h = HandleOf(1);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The pieces are gathered into one buffer so that a short line goes out in
  // one WriteFile, as one write on a pipe, the way writev sends it elsewhere.
  char buffer[4096];
  while (count > 0) {
    size_t used = 0;
    while (count > 0 && used < sizeof buffer) {
      const size_t n = pieces->size < sizeof buffer - used ? pieces->size : sizeof buffer - used;
      for (size_t b = 0; b < n; ++b) buffer[used + b] = pieces->data[b];
      used += n;
      pieces->data += n;
      pieces->size -= n;
      if (pieces->size == 0) {
        ++pieces;
        --count;
      }
    }
    const char* at = buffer;
    while (used > 0) {
      DWORD written = 0;
      if (!WriteFile(h, at, DWORD(used), &written, nullptr) || written == 0) return false;
      at += written;
      used -= written;
    }
  }
  return true;
}

__attribute__((noinline)) int OsCallChain(void** frames, int max) {
  // One frame skipped: this function's own, so the caller's comes first.
  // The unwinder may run past the thread's first frame into a zero return
  // address and whatever follows it; the chain ends before the zero.
  const DWORD wanted = max > 62 ? 62 : DWORD(max < 0 ? 0 : max);
  const int depth = int(RtlCaptureStackBackTrace(1, wanted, frames, nullptr));
  int n = 0;
  while (n < depth && frames[n] != nullptr) ++n;
  return n;
}

}  // namespace runtime
