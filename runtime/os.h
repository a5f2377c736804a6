// os.h: the operating-system calls under the console runtime, one file per
// platform (os_posix.cpp, os_win32.cpp, os_web.cpp); the readers, the writer
// and the error stop above them are one copy for every platform.
//
// Offers: preparing the standard descriptors, reading input that waits for
// data, writing pieces of output in order, and the return addresses of the
// calling chain. Expects one thread. Never prints anything of its own and
// never ends the process.
#pragma once

#include <cstddef>

namespace runtime {

struct OsPiece {
  const char* data;
  size_t size;  // bytes
};

// Makes the standard descriptors safe before anything else opens a file:
// a closed standard descriptor is replaced by one on which input reads as
// ended, output fails to write and error messages vanish, so that no later
// file takes its number; output writes bytes as they are (no line-end
// translation), and a closed pipe is a failed write, not a signal.
void OsStartConsole();

// Reads up to `size` bytes from descriptor `fd` into `buf`, waiting for data
// when none has come yet, even on a descriptor in non-blocking mode.
// Returns the bytes read, 0 at end of input, -1 after an error.
long OsRead(int fd, char* buf, size_t size);

// Writes `count` pieces to standard output, in order and in full. Returns
// false when any byte could not be written.
bool OsWrite(OsPiece* pieces, int count);

// Whether the console goes away with the program and so waits for Enter as
// the program ends (a Windows console made for the program alone); false
// where nothing waits.
bool OsConsoleWaitsAtEnd();

// Waits for Enter now, as the end would, when the console does; the end
// then does not wait again. Lets the error stop keep the picture on the
// screen while the report is read.
void OsWaitBeforeEnd();

// Fills `frames` with up to `max` return addresses of the calling chain,
// innermost first (this call's caller included); returns how many.
int OsCallChain(void** frames, int max);

}  // namespace runtime
