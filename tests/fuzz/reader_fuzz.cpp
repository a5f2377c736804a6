// reader_fuzz: arbitrary bytes through the number and character readers,
// each result checked against a small model of the reading rules written
// here from scratch, line by line over a string.
//
// The first input byte chooses, bit by bit, which reader each read uses; the
// rest is the console input, bytes or, after a UTF-16 byte-order mark,
// UTF-16 text.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runtime/console.h"

namespace {

// The reading rules over a whole input held in memory.
class Model {
 public:
  // A UTF-8 byte-order mark at the very start is not part of the input; a
  // UTF-16 one makes the rest UTF-16 text.
  explicit Model(std::string in) : in_(std::move(in)) {
    // One mark at most: text decoded from UTF-16 may itself begin with þÿ.
    if (in_.compare(0, 3, "\xEF\xBB\xBF") == 0)
      pos_ = 3;
    else if (in_.compare(0, 2, "\xFF\xFE") == 0)
      in_ = FromUtf16(in_.substr(2), true);
    else if (in_.compare(0, 2, "\xFE\xFF") == 0)
      in_ = FromUtf16(in_.substr(2), false);
  }

  // A number read: returns false for a failed read, true and `v` otherwise.
  bool Number(int32_t& v) {
    while (pos_ < in_.size() && (Blank(in_[pos_]) || LineEnd(in_[pos_]))) pos_ = Step(pos_);
    if (pos_ >= in_.size()) {
      ended_ = true;
      return false;
    }
    size_t end = pos_;
    while (end < in_.size() && !Blank(in_[end]) && !LineEnd(in_[end])) ++end;
    const std::string run = in_.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < in_.size() && Blank(in_[pos_]))
      DropLine();
    else if (pos_ < in_.size())
      pos_ = Step(pos_);
    return Parse(run, v);
  }

  // A character read: false at end of input.
  bool Char(char& c) {
    if (pos_ >= in_.size()) {
      ended_ = true;
      return false;
    }
    c = LineEnd(in_[pos_]) ? '\r' : in_[pos_];
    DropLine();
    return true;
  }

  bool ended() const { return ended_; }

 private:
  // UTF-16 text as the readers see it: its code points, a lone surrogate or
  // a last odd byte standing as SUB (0x1A), split into lines; in each line
  // what follows the first code point above 255 is dropped with it. The
  // lines are joined with LF, which reads as any line end does.
  static std::string FromUtf16(const std::string& bytes, bool little_endian) {
    std::vector<uint32_t> points;
    for (size_t b = 0; b < bytes.size(); b += 2) {
      if (b + 1 == bytes.size()) {
        points.push_back(0x1A);
        break;
      }
      const uint8_t x = uint8_t(bytes[b]), y = uint8_t(bytes[b + 1]);
      points.push_back(little_endian ? uint32_t(x | y << 8) : uint32_t(x << 8 | y));
    }
    std::vector<uint32_t> decoded;
    for (size_t p = 0; p < points.size(); ++p) {
      const uint32_t u = points[p];
      if (u >= 0xD800 && u <= 0xDBFF && p + 1 < points.size() && points[p + 1] >= 0xDC00 &&
          points[p + 1] <= 0xDFFF) {
        decoded.push_back(0x10000 + ((u - 0xD800) << 10) + (points[p + 1] - 0xDC00));
        ++p;
      } else {
        decoded.push_back(u >= 0xD800 && u <= 0xDFFF ? 0x1A : u);
      }
    }
    std::string text;
    bool dropping = false;
    for (size_t p = 0; p < decoded.size(); ++p) {
      const uint32_t c = decoded[p];
      if (c == '\r' || c == '\n') {
        text += '\n';
        dropping = false;
        if (c == '\r' && p + 1 < decoded.size() && decoded[p + 1] == '\n') ++p;
      } else if (c > 0xFF) {
        dropping = true;
      } else if (!dropping) {
        text += char(c);
      }
    }
    return text;
  }

  static bool Blank(char c) { return c == ' ' || c == '\t'; }
  static bool LineEnd(char c) { return c == '\r' || c == '\n'; }

  // The position after the character at `p`; CR LF steps as one.
  size_t Step(size_t p) const {
    if (in_[p] == '\r' && p + 1 < in_.size() && in_[p + 1] == '\n') return p + 2;
    return p + 1;
  }

  void DropLine() {
    while (pos_ < in_.size() && !LineEnd(in_[pos_])) ++pos_;
    if (pos_ < in_.size()) pos_ = Step(pos_);
  }

  // The value of `run`, by the rules: sign, then decimal digits, or "$" and
  // hex digits, or "%" and binary digits.
  static bool Parse(std::string run, int32_t& v) {
    bool minus = false;
    if (!run.empty() && (run[0] == '+' || run[0] == '-')) {
      minus = run[0] == '-';
      run.erase(0, 1);
    }
    int base = 10;
    if (!run.empty() && (run[0] == '$' || run[0] == '%')) {
      base = run[0] == '$' ? 16 : 2;
      run.erase(0, 1);
    }
    if (run.empty()) return false;
    const std::string digits = base == 16 ? "0123456789abcdef" : base == 2 ? "01" : "0123456789";
    // Strip leading zeros, then compare lengths and values as digit strings.
    std::string lower;
    for (char c : run) {
      const char l = (c >= 'A' && c <= 'F' && base == 16) ? char(c - 'A' + 'a') : c;
      if (digits.find(l) == std::string::npos) return false;
      lower += l;
    }
    lower.erase(0, std::min(lower.find_first_not_of('0'), lower.size()));
    const size_t max_len = base == 16 ? 8 : base == 2 ? 32 : 10;
    if (lower.size() > max_len) return false;
    unsigned __int128 value = 0;
    for (char c : lower) value = value * base + digits.find(c);
    if (base == 10) {
      if (value > (minus ? 2147483648u : 2147483647u)) return false;
      v = minus ? int32_t(-(int64_t)value) : int32_t(value);
      return true;
    }
    const uint32_t bits = uint32_t(value);
    v = int32_t(minus ? ~bits + 1u : bits);
    return true;
  }

  std::string in_;
  size_t pos_ = 0;
  bool ended_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 60000) return 0;  // a pipe holds 64 KiB
  const uint8_t choice = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  int fds[2];
  if (pipe(fds) != 0) abort();
  if (write(fds[1], input.data(), input.size()) != ssize_t(input.size())) abort();
  close(fds[1]);
  runtime::ResetConsoleForTest(fds[0]);

  Model model(input);
  for (int n = 0; n < 4096 && !model.ended(); ++n) {
    if (choice >> (n % 8) & 1) {
      char got = 0x55, want = 0x55;
      runtime::ReadChar(got);
      const bool read = model.Char(want);
      if (read == runtime::AtEndOfInput() || got != want) abort();
      if (runtime::TakeIOResultForTest() != 0) abort();
    } else {
      int32_t got = 12345, want = 12345;
      runtime::ReadNumber(got);
      const bool ok = model.Number(want);
      const int result = runtime::TakeIOResultForTest();
      if (ok != (result == 0) || got != want) abort();
      if (!ok && result != runtime::kInvalidNumericFormat) abort();
      if (model.ended() != runtime::AtEndOfInput()) abort();
    }
  }
  close(fds[0]);
  return 0;
}
