// program_name_web.cpp: the program's name in the browser, where there is no
// executable file to read it from: Emscripten's C library keeps the last
// part of argv[0] (program_invocation_short_name, a GNU name it offers too),
// which the program's worker starts it with (thisProgram, web/worker.js).

#include <cerrno>

#include "graph/program_name.h"

namespace graph {

const char* ProgramName() { return program_invocation_short_name; }

}  // namespace graph
