// console.h: the console writer and readers, with a Pascal-style I/O result.
//
// Each write or read statement records its outcome; the statement after it is
// IOCheck(), which stops the program through the error stop when the outcome
// was a failure. Offers: whole lines out (text, then CR LF, written at once),
// whole numbers in, and the first character of a line in.
// Expects: one thread. Reads standard input with its own buffer (nothing else
// may read fd 0), skipping a UTF-8 byte-order mark at its very start and
// reading the input as UTF-16 after a UTF-16 one (see console.cpp), and
// writes standard output unbuffered.
// Never: prints anything of its own, or exits except through IOCheck.
#pragma once

#include <cstdint>

namespace runtime {

constexpr int kDiskWriteError = 101;        // a console write failed
constexpr int kInvalidNumericFormat = 106;  // a number read failed

// Prepares standard input, output and error for the dialogue; the first
// call of the program, before anything opens a file.
void StartConsole();

// Writes `text`, then CR LF, to standard output in one go. A failed write
// records I/O error 101.
void WriteLine(const char* text);

// Reads a whole number into `v`. Skips spaces, tabs and line ends, takes the
// run of characters up to the next space, tab, line end or end of input,
// and discards the rest of that line. The run is an optional "+" or "-"
// then decimal digits (value in -2147483648..2147483647), or "$" and
// hexadecimal digits, or "%" and binary digits (up to 32 significant bits,
// taken as two's complement, then negated on "-" with wrap-around). Leading
// zeros are allowed. Anything else, and end of input before any run,
// records I/O error 106 and leaves `v` unchanged.
void ReadNumber(int32_t& v);

// Reads the first character of the next line into `c`, exactly as typed
// (code 13 for an empty line), and discards the rest of the line. Never
// fails; at end of input `c` is left unchanged and AtEndOfInput() is true.
void ReadChar(char& c);

// True once a read found no more input at all.
bool AtEndOfInput();

// Stops the program with the recorded I/O error, if any, and clears it. The
// place reported is the statement this call follows.
void IOCheck();

// Rebinds the reader to another file descriptor and forgets its buffer and
// any recorded error; lets tests feed the reader from a pipe.
void ResetConsoleForTest(int input_fd);

// Returns the recorded I/O error (0 for none) and clears it, for tests.
int TakeIOResultForTest();

}  // namespace runtime
