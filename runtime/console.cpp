// console.cpp: the line writer, the number and character readers, and the
// I/O result they leave for IOCheck.
//
// Standard input is read through a buffer of our own so that a reader can
// look one character ahead. A line ends at CR, at LF, or at CR LF, which
// counts as one line end: the reader folds an LF that directly follows a CR
// into it, when it next needs a character, so it never waits for more input
// just to learn how a line ended.

#include "runtime/console.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "runtime/error_stop.h"

namespace runtime {
namespace {

int in_fd = STDIN_FILENO;
char in_buf[4096];
size_t in_pos = 0;
size_t in_len = 0;
bool in_eof = false;
bool after_cr = false;  // the last character taken was a CR
bool input_ended = false;
int io_result = 0;

// Returns the next input character (0..255) without taking it, or -1 at end
// of input; a read error counts as end of input.
int Peek() {
  for (;;) {
    if (in_pos == in_len) {
      if (in_eof) return -1;
      const ssize_t n = read(in_fd, in_buf, sizeof in_buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        in_eof = true;
        return -1;
      }
      in_pos = 0;
      in_len = size_t(n);
    }
    if (after_cr && in_buf[in_pos] == '\n') {
      ++in_pos;
      after_cr = false;
      continue;
    }
    after_cr = false;
    return static_cast<unsigned char>(in_buf[in_pos]);
  }
}

// Takes the next input character; a CR LF pair comes out as one CR.
int Get() {
  const int c = Peek();
  if (c >= 0) {
    ++in_pos;
    after_cr = c == '\r';
  }
  return c;
}

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }
bool IsBlank(int c) { return c == ' ' || c == '\t'; }

void SkipRestOfLine() {
  int c;
  do c = Get();
  while (c >= 0 && !IsLineEnd(c));
}

int DigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

void WriteLine(const char* text) {
  // A closed pipe must show up as a failed write, not end the program by a signal.
  static const bool sigpipe_ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)sigpipe_ignored;
  static const char kLineEnd[] = "\r\n";
  iovec parts[2] = {{const_cast<char*>(text), std::strlen(text)}, {const_cast<char*>(kLineEnd), 2}};
  iovec* part = parts;
  int count = 2;
  while (count > 0) {
    const ssize_t n = writev(STDOUT_FILENO, part, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      io_result = kDiskWriteError;
      return;
    }
    size_t done = size_t(n);
    while (count > 0 && done >= part->iov_len) {
      done -= part->iov_len;
      ++part;
      --count;
    }
    if (count > 0) {
      part->iov_base = static_cast<char*>(part->iov_base) + done;
      part->iov_len -= done;
    }
  }
}

void ReadNumber(int32_t& v) {
  int c;
  do c = Get();
  while (IsBlank(c) || IsLineEnd(c));
  if (c < 0) {
    input_ended = true;
    io_result = kInvalidNumericFormat;
    return;
  }
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = Get();
  }
  int base = 10;
  if (c == '$' || c == '%') {
    base = c == '$' ? 16 : 2;
    c = Get();
  }
  // The largest magnitude a run may reach: 2^31 in decimal (only with a
  // minus), all 32 bits otherwise.
  const uint64_t most = base == 10 ? (negative ? 0x80000000ULL : 0x7FFFFFFFULL) : 0xFFFFFFFFULL;
  uint64_t value = 0;
  int digits = 0;
  bool good = true;
  while (c >= 0 && !IsBlank(c) && !IsLineEnd(c)) {
    const int d = DigitValue(c);
    if (d >= base) {
      good = false;
    } else if (good) {
      value = value * uint64_t(base) + uint64_t(d);
      if (value > most) good = false;
      ++digits;
    }
    c = Get();
  }
  if (IsBlank(c)) SkipRestOfLine();
  if (!good || digits == 0) {
    io_result = kInvalidNumericFormat;
    return;
  }
  const uint32_t bits = negative ? 0u - uint32_t(value) : uint32_t(value);
  v = int32_t(bits);
}

void ReadChar(char& c) {
  const int first = Get();
  if (first < 0) {
    input_ended = true;
    return;
  }
  if (IsLineEnd(first)) {
    c = '\r';
    return;
  }
  c = char(first);
  SkipRestOfLine();
}

bool AtEndOfInput() { return input_ended; }

__attribute__((noinline)) void IOCheck() {
  if (io_result != 0) {
    const int code = io_result;
    io_result = 0;
    RunError(code, __builtin_return_address(0));
  }
}

void ResetConsoleForTest(int input_fd) {
  in_fd = input_fd;
  in_pos = in_len = 0;
  in_eof = after_cr = input_ended = false;
  io_result = 0;
}

int TakeIOResultForTest() {
  const int r = io_result;
  io_result = 0;
  return r;
}

}  // namespace runtime
