// error_stop.h: the one way the program stops on a console failure.
//
// RunError closes the graphics (through the cleanup the program registered),
// writes the run-time error report to standard output and ends the process
// with the error code. Where the console waits for Enter as the program
// ends (os.h), the graphics close after that wait instead, so that the last
// picture stays on the screen until the program really ends. The report is "Runtime error N at
// 0xXXXXXXXX", then one line "  0xXXXXXXXX" per calling level (the failing place first), then an
// empty line; each address is the low 32 bits of a real code address, in
// upper-case hexadecimal. Never returns, never writes standard error.
#pragma once

namespace runtime {

// Registers what RunError calls before writing the report, for example the
// graphics library's CloseGraph. One cleanup at a time; the last one wins.
void OnErrorStop(void (*cleanup)());

// Stops the program with `code`; `place` is the code address of the failing
// statement.
[[noreturn]] void RunError(int code, const void* place);

}  // namespace runtime
