// program_name_posix.cpp: the program's name from the C library, which keeps
// the last part of argv[0].

#include <cerrno>

#include "graph/program_name.h"

namespace graph {

const char* ProgramName() { return program_invocation_short_name; }

}  // namespace graph
