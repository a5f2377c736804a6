// os_posix.cpp: the console runtime's system calls on Linux and other POSIX
// systems.

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "runtime/os.h"

namespace runtime {
namespace {

// Waits until `fd` is ready for `events`; a descriptor that cannot be polled
// counts as ready, so the next call reports its error.
void WaitFor(int fd, short events) {
  pollfd p = {fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

bool WouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }

}  // namespace

void OsStartConsole() {
  // Each closed descriptor gets /dev/null in the direction that keeps its
  // failure as it was: input reads as ended, output (opened read-only) still
  // fails to write, and error messages are discarded.
  static const int kFlags[3] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", kFlags[fd]);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

long OsRead(int fd, char* buf, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buf, size);
    if (n >= 0) return long(n);
    if (errno == EINTR) continue;
    if (!WouldBlock(errno)) return -1;
    WaitFor(fd, POLLIN);
  }
}

bool OsWrite(OsPiece* pieces, int count) {
  while (count > 0) {
    iovec parts[8];
    const int n_parts = count < 8 ? count : 8;
    for (int p = 0; p < n_parts; ++p)
      parts[p] = {const_cast<char*>(pieces[p].data), pieces[p].size};
    const ssize_t n = writev(STDOUT_FILENO, parts, n_parts);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && WouldBlock(errno)) {
      WaitFor(STDOUT_FILENO, POLLOUT);
      continue;
    }
    if (n <= 0) return false;
    size_t done = size_t(n);
    while (count > 0 && done >= pieces->size) {
      done -= pieces->size;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->data += done;
      pieces->size -= done;
    }
  }
  return true;
}

// Nothing closes with the program here: a terminal keeps its lines.
bool OsConsoleWaitsAtEnd() { return false; }

void OsWaitBeforeEnd() {}

__attribute__((noinline)) int OsCallChain(void** frames, int max) {
  // backtrace starts with this function's own frame; the caller wants its own first.
  void* all[64];
  const int depth = backtrace(all, max + 1 < 64 ? max + 1 : 64);
  int n = 0;
  for (int f = 1; f < depth; ++f) frames[n++] = all[f];
  return n;
}

}  // namespace runtime
