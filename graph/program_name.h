// program_name.h: the running program's own name, for its window title.
//
// ProgramName returns the name of the program's executable file, without its
// directory and, where the platform has them, without an executable suffix
// (".exe"), whatever argv[0] it was started with (Linux reads /proc/self/exe,
// Windows the module's path, and the browser, which has no such file, takes
// the last part of argv[0], which its worker sets). One file per platform
// implements it; the string lives as long as the process. Never allocates,
// never fails (an unknown name comes out as "").
#pragma once

namespace graph {

const char* ProgramName();

}  // namespace graph
