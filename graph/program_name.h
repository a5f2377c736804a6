// program_name.h: the running program's own name, for its window title.
//
// ProgramName returns the file name the program was started as, without its
// directory and, where the platform has them, without an executable suffix
// (".exe"): "chaos_points". One file per platform implements it; the string
// lives as long as the process. Never allocates after the first call, never
// fails (an unknown name comes out as "").
#pragma once

namespace graph {

const char* ProgramName();

}  // namespace graph
