// program_name_linux.cpp: the program's name from its executable file, as
// the kernel shows it in /proc/self/exe, so that whatever argv[0] the
// program was started with (empty, very long, another name) its window
// title and picture files carry the name it was installed under.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "graph/program_name.h"

namespace graph {

const char* ProgramName() {
  static char name[PATH_MAX] = "";
  static bool known = false;
  if (known) return name;
  known = true;
  char path[PATH_MAX];
  const ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
  if (len <= 0) {
    // No /proc: the last part of argv[0], as the C library keeps it.
    std::strncat(name, program_invocation_short_name, sizeof name - 1);
    return name;
  }
  path[len] = '\0';
  // An executable replaced or removed since the program started.
  static const char kDeleted[] = " (deleted)";
  const size_t deleted = sizeof kDeleted - 1;
  if (size_t(len) > deleted && std::strcmp(path + len - deleted, kDeleted) == 0) {
    path[len - deleted] = '\0';
  }
  const char* slash = std::strrchr(path, '/');
  std::strcpy(name, slash ? slash + 1 : path);
  return name;
}

}  // namespace graph
