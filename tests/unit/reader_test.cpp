// The console readers, fed through a pipe: what each reply reads as, and
// which replies fail.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "runtime/console.h"

namespace {

// Feeds `input` to the console reader; the pipe is closed after it, so the
// reader then sees the end of input.
void Feed(const std::string& input) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
  close(fds[1]);
  runtime::ResetConsoleForTest(fds[0]);
}

struct NumberCase {
  const char* input;
  bool ok;
  int32_t value;
  friend void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.input));
  }
};

class ReadNumberTest : public testing::TestWithParam<NumberCase> {};

// Each reply read by itself: the value it gives, or a failed read (106).
TEST_P(ReadNumberTest, ReadsOrFails) {
  const NumberCase& c = GetParam();
  Feed(c.input);
  int32_t v = 4242;
  runtime::ReadNumber(v);
  const int result = runtime::TakeIOResultForTest();
  if (c.ok) {
    EXPECT_EQ(result, 0) << c.input;
    EXPECT_EQ(v, c.value) << c.input;
  } else {
    EXPECT_EQ(result, runtime::kInvalidNumericFormat) << c.input;
    EXPECT_EQ(v, 4242) << "a failed read leaves the variable alone: " << c.input;
  }
}

const NumberCase kNumberCases[] = {
    NumberCase{"12 abc\n", true, 12}, NumberCase{"-7\n", true, -7}, NumberCase{"+7\n", true, 7},
    NumberCase{"$1F\n", true, 31}, NumberCase{"$1f\n", true, 31}, NumberCase{"%101\n", true, 5},
    NumberCase{"$FFFFFFFF\n", true, -1}, NumberCase{"$80000000\n", true, INT32_MIN},
    NumberCase{"-$1\n", true, -1}, NumberCase{"-$80000000\n", true, INT32_MIN},
    NumberCase{"%11111111111111111111111111111111\n", true, -1},
    NumberCase{"$000000000001\n", true, 1}, NumberCase{"007\n", true, 7},
    NumberCase{"2147483647\n", true, INT32_MAX}, NumberCase{"-2147483648\n", true, INT32_MIN},
    NumberCase{"\n\n  \t 40\n", true, 40}, NumberCase{"\r\n40\r\n", true, 40},
    NumberCase{"\t-0\t", true, 0}, NumberCase{"99", true, 99}, NumberCase{"abc\n", false, 0},
    NumberCase{"12abc\n", false, 0}, NumberCase{"1.5\n", false, 0}, NumberCase{"0x10\n", false, 0},
    NumberCase{"2147483648\n", false, 0}, NumberCase{"-2147483649\n", false, 0},
    NumberCase{"99999999999999999999\n", false, 0}, NumberCase{"$100000000\n", false, 0},
    NumberCase{"%2\n", false, 0}, NumberCase{"$G\n", false, 0}, NumberCase{"-\n", false, 0},
    NumberCase{"+ 5\n", false, 0}, NumberCase{"$\n", false, 0}, NumberCase{"%\n", false, 0},
    NumberCase{"--5\n", false, 0}, NumberCase{"$-1\n", false, 0}, NumberCase{"", false, 0},
    NumberCase{"  \n\n", false, 0},
    // A UTF-8 byte-order mark is skipped at the very start of the input
    // only; one more, or a part of one, is part of the reply.
    NumberCase{"\xEF\xBB\xBF"
               "12\r\n",
               true, 12},
    NumberCase{"\xEF\xBB\xBF\n  -3\n", true, -3},
    NumberCase{"\xEF\xBB\xBF\xEF\xBB\xBF"
               "12\n",
               false, 0},
    NumberCase{"\xEF\xBB"
               "12\n",
               false, 0},
    NumberCase{" \xEF\xBB\xBF"
               "12\n",
               false, 0},
    NumberCase{"\xEF\xBB\xBF", false, 0}};

INSTANTIATE_TEST_SUITE_P(Replies, ReadNumberTest, testing::ValuesIn(kNumberCases));

// `text` as a UTF-16 file with its byte-order mark: little-endian (as
// PowerShell's ">" and Notepad's "Unicode" write it) or big-endian.
std::string Utf16(const std::u16string& text, bool little_endian) {
  std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t unit : text) {
    const char low = char(unit & 0xFF), high = char(unit >> 8);
    bytes += little_endian ? low : high;
    bytes += little_endian ? high : low;
  }
  return bytes;
}

// Every ASCII reply of the table above reads the same in UTF-16, in either
// byte order.
TEST(ReadNumberUtf16, AsciiRepliesReadAsInUtf8) {
  for (const NumberCase& c : kNumberCases) {
    const std::string text = c.input;
    // The UTF-8 marks' cases are bytes, not text.
    if (std::any_of(text.begin(), text.end(), [](char b) { return b & 0x80; })) continue;
    for (const bool little_endian : {true, false}) {
      SCOPED_TRACE(testing::PrintToString(text) + (little_endian ? " LE" : " BE"));
      Feed(Utf16(std::u16string(text.begin(), text.end()), little_endian));
      int32_t v = 4242;
      runtime::ReadNumber(v);
      EXPECT_EQ(runtime::TakeIOResultForTest(), c.ok ? 0 : runtime::kInvalidNumericFormat);
      EXPECT_EQ(v, c.ok ? c.value : 4242);
    }
  }
}

// What only UTF-16 can hold: characters outside the 8-bit range, which go
// with the rest of their line, and what is no UTF-16 at all, which reads
// as SUB (0x1A) and so fails as a number. Each input is read as two
// numbers; `second` is 0 where the second read fails.
struct Utf16Case {
  const char* name;
  std::string input;
  bool ok;
  int32_t first;
  int32_t second;
  friend void PrintTo(const Utf16Case& c, std::ostream* os) { *os << c.name; }
};

class ReadNumberUtf16Test : public testing::TestWithParam<Utf16Case> {};

TEST_P(ReadNumberUtf16Test, ReadsOrFails) {
  const Utf16Case& c = GetParam();
  Feed(c.input);
  int32_t a = 4242, b = 4242;
  runtime::ReadNumber(a);
  const int first_result = runtime::TakeIOResultForTest();
  runtime::ReadNumber(b);
  const int second_result = runtime::TakeIOResultForTest();
  if (!c.ok) {
    EXPECT_EQ(first_result, runtime::kInvalidNumericFormat);
    EXPECT_EQ(a, 4242);
    return;
  }
  EXPECT_EQ(first_result, 0);
  EXPECT_EQ(a, c.first);
  EXPECT_EQ(second_result, c.second != 0 ? 0 : runtime::kInvalidNumericFormat);
  EXPECT_EQ(b, c.second != 0 ? c.second : 4242);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReadNumberUtf16Test,
    testing::Values(Utf16Case{"crlf_le", Utf16(u"100\r\n-7\r\n", true), true, 100, -7},
                    Utf16Case{"crlf_be", Utf16(u"$1F\r\n%101\r\n", false), true, 31, 5},
                    Utf16Case{"no_last_line_end", Utf16(u"1\n2", true), true, 1, 2},
                    Utf16Case{"wide_after_blank", Utf16(u"12 \u20AC abc\n7\n", true), true, 12, 7},
                    Utf16Case{"wide_ends_the_run", Utf16(u"12\u20AC34\n7\n", false), true, 12, 7},
                    Utf16Case{"wide_line_is_empty", Utf16(u"\u20AC 5\n40\n", true), true, 40, 0},
                    Utf16Case{"pair_ends_the_run", Utf16(u"1\U0001F600 2\n3\n", true), true, 1, 3},
                    Utf16Case{"wide_then_cr_lf", Utf16(u"8\u4E00\r\n9\r\n", false), true, 8, 9},
                    Utf16Case{"latin1_is_a_character", Utf16(u"1\u00E9\n", true), false, 0, 0},
                    Utf16Case{"lone_high",
                              Utf16(u"\xD83D"
                                    u"12\n",
                                    true),
                              false, 0, 0},
                    Utf16Case{"lone_low", Utf16(u"\xDE00\n", false), false, 0, 0},
                    Utf16Case{"lone_high_in_the_rest", Utf16(u"5 \xD83D\n6\n", true), true, 5, 6},
                    Utf16Case{"lone_high_at_the_end", Utf16(u"5\n\xD83D", true), true, 5, 0},
                    Utf16Case{"odd_byte_count", Utf16(u"12", true) + "\x0A", false, 0, 0},
                    Utf16Case{"odd_byte_after_a_line", Utf16(u"12\n", false) + "\x00", true, 12, 0},
                    Utf16Case{"mark_alone", Utf16(u"", true), false, 0, 0},
                    Utf16Case{"half_a_mark", "\xFF", false, 0, 0},
                    Utf16Case{"marks_twice",
                              Utf16(u"\uFEFF"
                                    u"3\n4\n",
                                    true),
                              true, 4, 0},
                    Utf16Case{"mark_not_at_the_start", std::string(" ").append(Utf16(u"1\n", true)),
                              false, 0, 0},
                    Utf16Case{"utf8_then_utf16_mark",
                              std::string("\xEF\xBB\xBF").append(Utf16(u"1\n", true)), false, 0,
                              0}));

// The rest of a number's line is dropped, so the next read starts on the
// following line.
TEST(ReadNumber, DropsTheRestOfTheLine) {
  Feed("12 34 junk\n56\n");
  int32_t a = 0, b = 0;
  runtime::ReadNumber(a);
  runtime::ReadNumber(b);
  EXPECT_EQ(runtime::TakeIOResultForTest(), 0);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 56);
}

// A byte-order mark on a later line is no longer the start of the input.
TEST(ReadNumber, ByteOrderMarkOnALaterLineFails) {
  Feed(
      "5\n\xEF\xBB\xBF"
      "6\n");
  int32_t a = 0, b = 0;
  runtime::ReadNumber(a);
  EXPECT_EQ(runtime::TakeIOResultForTest(), 0);
  runtime::ReadNumber(b);
  EXPECT_EQ(runtime::TakeIOResultForTest(), runtime::kInvalidNumericFormat);
  EXPECT_EQ(a, 5);
}

// Input that arrives a byte at a time, on a descriptor in non-blocking mode
// that is empty when the read starts: the reader waits for each byte, and a
// mark split over several reads is still recognised.
TEST(ReadNumber, WaitsForSlowInputOnANonBlockingDescriptor) {
  const std::string inputs[] = {"\xEF\xBB\xBF-42\n7\n", Utf16(u"-42\r\n7\n", true)};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(testing::PrintToString(input));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
    runtime::ResetConsoleForTest(fds[0]);
    std::thread typist([w = fds[1], &input] {
      for (const char c : input) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (write(w, &c, 1) != 1) break;
      }
      close(w);
    });
    int32_t a = 0, b = 0;
    runtime::ReadNumber(a);
    runtime::ReadNumber(b);
    typist.join();
    EXPECT_EQ(runtime::TakeIOResultForTest(), 0);
    EXPECT_EQ(a, -42);
    EXPECT_EQ(b, 7);
    close(fds[0]);
  }
}

// End of input before a number is a failed read and is remembered as such.
TEST(ReadNumber, EndOfInputFails) {
  Feed("5\n");
  int32_t v = 0;
  runtime::ReadNumber(v);
  runtime::ReadNumber(v);
  EXPECT_EQ(runtime::TakeIOResultForTest(), runtime::kInvalidNumericFormat);
  EXPECT_TRUE(runtime::AtEndOfInput());
  EXPECT_EQ(v, 5);
}

struct CharCase {
  const char* input;
  char first;
  char second;  // the reply on the line after
  friend void PrintTo(const CharCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.input));
  }
};

class ReadCharTest : public testing::TestWithParam<CharCase> {};

// The first character of the line exactly as typed, then the next line.
TEST_P(ReadCharTest, TakesFirstCharacterOfTheLine) {
  const CharCase& c = GetParam();
  Feed(c.input);
  char a = 0, b = 0;
  runtime::ReadChar(a);
  runtime::ReadChar(b);
  EXPECT_EQ(a, c.first) << c.input;
  EXPECT_EQ(b, c.second) << c.input;
  EXPECT_FALSE(runtime::AtEndOfInput());
  EXPECT_EQ(runtime::TakeIOResultForTest(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReadCharTest,
    testing::Values(CharCase{"n\ns\n", 'n', 's'}, CharCase{"no\nx\n", 'n', 'x'},
                    CharCase{"N\nn\n", 'N', 'n'}, CharCase{"si\nn\n", 's', 'n'},
                    CharCase{"\nn\n", '\r', 'n'}, CharCase{" n\nn\n", ' ', 'n'},
                    CharCase{"s\r\nn\r\n", 's', 'n'}, CharCase{"\r\n\r\n", '\r', '\r'},
                    CharCase{"\rn\r", '\r', 'n'}, CharCase{"\tn\nz", '\t', 'z'}));

// The first character of a UTF-16 line: an 8-bit one as it is, while one
// outside that range goes with its line, which reads as empty; a line end
// after a CR alone is a line of its own, even when the line between had
// all its characters dropped.
TEST(ReadCharUtf16, TakesTheSameCharacters) {
  struct {
    std::u16string text;
    const char* expected;
  } const cases[] = {{u"n\r\ns\r\n", "ns"},
                     {u"\u20ACn\nno\n", "\rn"},
                     {u"\u00E9\nN\n", "\xE9N"},
                     {u"\r\u20AC\nx\n", "\r\rx"},
                     {u"\xD800n\ns\n", "\x1As"}};
  for (const auto& c : cases) {
    for (const bool little_endian : {true, false}) {
      const std::string expected = c.expected;
      SCOPED_TRACE(testing::PrintToString(expected) + (little_endian ? " LE" : " BE"));
      Feed(Utf16(c.text, little_endian));
      std::string got;
      for (size_t n = 0; n < expected.size(); ++n) {
        char a = 0;
        runtime::ReadChar(a);
        got += a;
      }
      EXPECT_EQ(got, expected);
      EXPECT_FALSE(runtime::AtEndOfInput());
    }
  }
}

// A number's line ending in CR LF leaves no empty line behind for the
// character read that follows it.
TEST(ReadChar, AfterNumberWithCrLf) {
  Feed("7\r\nn\r\n");
  int32_t v = 0;
  char a = 0;
  runtime::ReadNumber(v);
  runtime::ReadChar(a);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(a, 'n');
}

// At end of input the character is left alone and the end is reported.
TEST(ReadChar, EndOfInput) {
  Feed("");
  char a = 'q';
  runtime::ReadChar(a);
  EXPECT_EQ(a, 'q');
  EXPECT_TRUE(runtime::AtEndOfInput());
  EXPECT_EQ(runtime::TakeIOResultForTest(), 0);
}

}  // namespace
