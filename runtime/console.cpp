// console.cpp: the line writer, the number and character readers, and the
// I/O result they leave for IOCheck.
//
// Standard input is read through a buffer of our own so that a reader can
// look one character ahead. A line ends at CR, at LF, or at CR LF, which
// counts as one line end: the reader folds an LF that directly follows a CR
// into it, when it next needs a character, so it never waits for more input
// just to learn how a line ended. A UTF-8 byte-order mark at the very start
// of the input, as editors on Windows save one, is skipped.

#include "runtime/console.h"

#include <cstring>

#include "runtime/error_stop.h"
#include "runtime/os.h"

namespace runtime {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

int in_fd = 0;
char in_buf[4096];
size_t in_pos = 0;
size_t in_len = 0;
bool in_eof = false;
bool at_start = true;   // nothing has been read yet
bool after_cr = false;  // the last character taken was a CR
bool input_ended = false;
int io_result = 0;

// Reads more input after the `in_len` bytes held; false at end of input or
// after a read error, which counts as the end.
bool Fill() {
  const long n = OsRead(in_fd, in_buf + in_len, sizeof in_buf - in_len);
  if (n <= 0) {
    in_eof = true;
    return false;
  }
  in_len += size_t(n);
  return true;
}

// Drops a byte-order mark at the start of the input. A start that could
// still become one waits for its next byte, however the input is split.
void SkipByteOrderMark() {
  at_start = false;
  for (;;) {
    const size_t n = in_len < 3 ? in_len : 3;
    if (std::memcmp(in_buf, kByteOrderMark, n) != 0) return;
    if (n == 3) {
      in_pos = 3;
      return;
    }
    if (!Fill()) return;
  }
}

// Returns the next input character (0..255) without taking it, or -1 at end
// of input; a read error counts as end of input.
int Peek() {
  for (;;) {
    if (in_pos == in_len) {
      if (in_eof) return -1;
      in_pos = in_len = 0;
      if (!Fill()) return -1;
      if (at_start) SkipByteOrderMark();
      continue;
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

void StartConsole() { OsStartConsole(); }

void WriteLine(const char* text) {
  OsPiece parts[2] = {{text, std::strlen(text)}, {"\r\n", 2}};
  if (!OsWrite(parts, 2)) io_result = kDiskWriteError;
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
  at_start = true;
  io_result = 0;
}

int TakeIOResultForTest() {
  const int r = io_result;
  io_result = 0;
  return r;
}

}  // namespace runtime
