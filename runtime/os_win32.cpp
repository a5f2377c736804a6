// os_win32.cpp: the console runtime's system calls on Windows.
//
// The C library's descriptors 0, 1 and 2 are kept for their numbers only:
// reads and writes go straight to their Windows handles with ReadFile and
// WriteFile, so no text-mode translation, buffering or Ctrl-Z handling of the
// C library comes between the program and its console or pipes.
//
// Two things are the console's alone. A line typed at the console that
// begins with Ctrl+Z ends the input there, as Windows users know it, whether
// or not the console host's ReadFile makes it the end itself; pipes and files
// keep every byte. And a program whose console was made for it alone (started
// from Explorer or the Start menu) asks for Enter before it ends, so that the
// console window does not vanish with the last answer or an error report
// still unread.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "runtime/os.h"

namespace runtime {
namespace {

constexpr char kControlZ = 0x1A;
constexpr char kPressEnter[] = "premere Invio per chiudere\r\n";

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// The console's input: ended once a line began with Ctrl+Z; whether the
// next byte read starts a line.
bool console_ended = false;
bool console_line_start = true;

// Keeps the `got` bytes read from the console up to a line that begins with
// Ctrl+Z, and from there on reads the input as ended. Returns the bytes kept.
long CutAtControlZ(const char* buf, DWORD got) {
  for (DWORD b = 0; b < got; ++b) {
    if (console_line_start && buf[b] == kControlZ) {
      console_ended = true;
      return long(b);
    }
    console_line_start = buf[b] == '\n';
  }
  return long(got);
}

// Whether the console goes away with the program: no other process shares
// it (no command prompt started the program), its window is on the screen
// (a terminal's console, such as Windows Terminal's or Wine's in a Unix
// terminal, has none to lose), and both standard input and output are it,
// so that the dialogue of redirected streams never changes.
bool ConsoleClosesWithProgram() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  const HWND window = GetConsoleWindow();
  return window && IsWindowVisible(window) && IsConsole(HandleOf(0)) && IsConsole(HandleOf(1));
}

// Run as the program ends, however it ends (the last answer, an error
// report, graphics that cannot open): says so and waits for Enter (or the
// console's end), when the console would otherwise close at once. Input
// typed ahead before this line shows is dropped, so that the wait is for
// a key pressed after reading it.
bool waited = false;

void WaitBeforeConsoleCloses() {
  if (waited || !ConsoleClosesWithProgram()) return;
  waited = true;
  const HANDLE in = HandleOf(0), out = HandleOf(1);
  FlushConsoleInputBuffer(in);
  DWORD written = 0;
  if (!WriteFile(out, kPressEnter, sizeof kPressEnter - 1, &written, nullptr)) return;
  char line[256];
  DWORD got = 0;
  while (ReadFile(in, line, sizeof line, &got, nullptr) && got > 0 && line[got - 1] != '\n') {
  }
}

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
  std::atexit(WaitBeforeConsoleCloses);
}

long OsRead(int fd, char* buf, size_t size) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const bool console = IsConsole(h);
  if (console && console_ended) return 0;
  const DWORD want = size > 0x10000 ? 0x10000 : DWORD(size);
  for (;;) {
    DWORD got = 0;
    if (ReadFile(h, buf, want, &got, nullptr)) return console ? CutAtControlZ(buf, got) : long(got);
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

bool OsConsoleWaitsAtEnd() { return ConsoleClosesWithProgram(); }

void OsWaitBeforeEnd() { WaitBeforeConsoleCloses(); }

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
