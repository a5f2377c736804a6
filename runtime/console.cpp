// console.cpp: the line writer, the number and character readers, and the
// I/O result they leave for IOCheck.
//
// Standard input is read through a buffer of our own so that a reader can
// look one character ahead. A line ends at CR, at LF, or at CR LF, which
// counts as one line end: the reader folds an LF that directly follows a CR
// into it, when it next needs a character, so it never waits for more input
// just to learn how a line ended.
//
// The very start of the input says how it is written. A UTF-8 byte-order
// mark, as editors on Windows save one, is skipped and the bytes that follow
// are the characters. A UTF-16 one (FF FE little-endian, FE FF big-endian,
// what PowerShell's ">" and Notepad's "Unicode" write) makes the input
// UTF-16 from there on: a code unit below 256 is that 8-bit character, so
// the numbers and answers read as in any other file; a character outside
// the 8-bit range cannot be one of the program's characters and is dropped
// with the rest of its line, as the rest of a line is after a reply; and
// what is no UTF-16 at all (a lone surrogate, a last odd byte) reads as the
// substitute character SUB (0x1A), which no number contains.

#include "runtime/console.h"

#include <cstring>

#include "runtime/error_stop.h"
#include "runtime/os.h"

namespace runtime {
namespace {

enum class Encoding { kBytes, kUtf16Le, kUtf16Be };

struct ByteOrderMark {
  const char* bytes;
  size_t size;
  Encoding encoding;
};

constexpr ByteOrderMark kMarks[] = {{"\xEF\xBB\xBF", 3, Encoding::kBytes},
                                    {"\xFF\xFE", 2, Encoding::kUtf16Le},
                                    {"\xFE\xFF", 2, Encoding::kUtf16Be}};

constexpr int kSubstitute = 0x1A;  // what stands for input that is no UTF-16
constexpr int kBeyond = 0x100;     // a character outside the 8-bit range
constexpr int kNone = -2;          // nothing held

int in_fd = 0;
char in_buf[4096];
size_t in_pos = 0;
size_t in_len = 0;
bool in_eof = false;
bool at_start = true;  // nothing has been read yet
Encoding encoding = Encoding::kBytes;
int held_unit = kNone;   // a UTF-16 unit read after a lone high surrogate
int ahead = kNone;       // the next character, decoded but not yet taken
bool ahead_cut = false;  // it ends a line whose rest was dropped
bool after_cr = false;   // the last character taken was a CR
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

// Reads the byte-order mark at the start of the input, if any, and takes
// the encoding it names. A start that could still become one waits for its
// next byte, however the input is split.
void ReadByteOrderMark() {
  for (;;) {
    bool could_be = false;
    for (const ByteOrderMark& mark : kMarks) {
      const size_t n = in_len < mark.size ? in_len : mark.size;
      if (std::memcmp(in_buf, mark.bytes, n) != 0) continue;
      if (n == mark.size) {
        in_pos = mark.size;
        encoding = mark.encoding;
        return;
      }
      could_be = true;
    }
    if (!could_be || !Fill()) return;
  }
}

// Takes the next input byte (0..255), or -1 at end of input; a read error
// counts as end of input.
int TakeByte() {
  if (in_pos == in_len) {
    if (in_eof) return -1;
    in_pos = in_len = 0;
    if (!Fill()) return -1;
  }
  return static_cast<unsigned char>(in_buf[in_pos++]);
}

// Takes the next UTF-16 code unit; -1 at end of input, kSubstitute for a
// last byte without its pair.
int TakeUnit() {
  if (held_unit != kNone) {
    const int unit = held_unit;
    held_unit = kNone;
    return unit;
  }
  const int first = TakeByte();
  if (first < 0) return -1;
  const int second = TakeByte();
  if (second < 0) return kSubstitute;
  return encoding == Encoding::kUtf16Le ? first | second << 8 : first << 8 | second;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Takes the next character from the input as written: 0..255, kBeyond for
// one outside the 8-bit range, or -1 at end of input.
int TakeCharacter() {
  if (at_start) {
    at_start = false;
    if (Fill()) ReadByteOrderMark();
  }
  if (encoding == Encoding::kBytes) return TakeByte();
  const int unit = TakeUnit();
  if (unit < kBeyond) return unit;  // end of input, SUB and the 8-bit characters
  if (IsLowSurrogate(unit)) return kSubstitute;
  if (IsHighSurrogate(unit)) {
    const int next = TakeUnit();
    if (IsLowSurrogate(next)) return kBeyond;
    held_unit = next;  // the start of whatever follows the lone surrogate
    return kSubstitute;
  }
  return kBeyond;
}

// Returns the next input character (0..255) without taking it, or -1 at end
// of input. A character outside the 8-bit range and the rest of its line
// are dropped here: what comes next is that line's end.
int Peek() {
  for (;;) {
    if (ahead == kNone) {
      ahead = TakeCharacter();
      ahead_cut = false;
      if (ahead == kBeyond) {
        do ahead = TakeCharacter();
        while (ahead >= 0 && ahead != '\r' && ahead != '\n');
        ahead_cut = true;
      }
    }
    // An LF whose line had its rest dropped followed something other than
    // the CR, so it is a line end of its own.
    if (after_cr && ahead == '\n' && !ahead_cut) {
      ahead = kNone;
      after_cr = false;
      continue;
    }
    after_cr = false;
    return ahead;
  }
}

// Takes the next input character; a CR LF pair comes out as one CR.
int Get() {
  const int c = Peek();
  if (c >= 0) {
    ahead = kNone;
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
  in_eof = after_cr = input_ended = ahead_cut = false;
  at_start = true;
  encoding = Encoding::kBytes;
  held_unit = ahead = kNone;
  io_result = 0;
}

int TakeIOResultForTest() {
  const int r = io_result;
  io_result = 0;
  return r;
}

}  // namespace runtime
