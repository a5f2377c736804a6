// The console readers, fed through a pipe: what each reply reads as, and
// which replies fail.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

INSTANTIATE_TEST_SUITE_P(
    Replies, ReadNumberTest,
    testing::Values(
        NumberCase{"12 abc\n", true, 12}, NumberCase{"-7\n", true, -7}, NumberCase{"+7\n", true, 7},
        NumberCase{"$1F\n", true, 31}, NumberCase{"$1f\n", true, 31}, NumberCase{"%101\n", true, 5},
        NumberCase{"$FFFFFFFF\n", true, -1}, NumberCase{"$80000000\n", true, INT32_MIN},
        NumberCase{"-$1\n", true, -1}, NumberCase{"-$80000000\n", true, INT32_MIN},
        NumberCase{"%11111111111111111111111111111111\n", true, -1},
        NumberCase{"$000000000001\n", true, 1}, NumberCase{"007\n", true, 7},
        NumberCase{"2147483647\n", true, INT32_MAX}, NumberCase{"-2147483648\n", true, INT32_MIN},
        NumberCase{"\n\n  \t 40\n", true, 40}, NumberCase{"\r\n40\r\n", true, 40},
        NumberCase{"\t-0\t", true, 0}, NumberCase{"99", true, 99}, NumberCase{"abc\n", false, 0},
        NumberCase{"12abc\n", false, 0}, NumberCase{"1.5\n", false, 0},
        NumberCase{"0x10\n", false, 0}, NumberCase{"2147483648\n", false, 0},
        NumberCase{"-2147483649\n", false, 0}, NumberCase{"99999999999999999999\n", false, 0},
        NumberCase{"$100000000\n", false, 0}, NumberCase{"%2\n", false, 0},
        NumberCase{"$G\n", false, 0}, NumberCase{"-\n", false, 0}, NumberCase{"+ 5\n", false, 0},
        NumberCase{"$\n", false, 0}, NumberCase{"%\n", false, 0}, NumberCase{"--5\n", false, 0},
        NumberCase{"$-1\n", false, 0}, NumberCase{"", false, 0}, NumberCase{"  \n\n", false, 0},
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
        NumberCase{"\xEF\xBB\xBF", false, 0}));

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
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
  runtime::ResetConsoleForTest(fds[0]);
  std::thread typist([w = fds[1]] {
    for (const char c : std::string("\xEF\xBB\xBF"
                                    "-42\n7\n")) {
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
