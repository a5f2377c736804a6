// program_name_win32.cpp: the program's name from the path of its .exe file,
// as UTF-8, without the directory and the suffix.

#include <windows.h>

#include "graph/program_name.h"

namespace graph {

const char* ProgramName() {
  static char name[MAX_PATH * 3] = "";
  static bool known = false;
  if (known) return name;
  known = true;
  wchar_t path[MAX_PATH];
  const DWORD len = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (len == 0 || len == MAX_PATH) return name;
  const wchar_t* start = path;
  for (const wchar_t* p = path; *p; ++p) {
    if (*p == L'\\' || *p == L'/') start = p + 1;
  }
  int chars = int(path + len - start);
  if (chars > 4 && CompareStringOrdinal(start + chars - 4, 4, L".exe", 4, TRUE) == CSTR_EQUAL) {
    chars -= 4;
  }
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, start, chars, name, sizeof name - 1, nullptr, nullptr);
  name[n > 0 ? n : 0] = '\0';
  return name;
}

}  // namespace graph
