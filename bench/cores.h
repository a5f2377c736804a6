// cores.h: the cores this process may run on, and pinning every thread of
// it to some of them (Linux), so that a benchmark times the code on chosen
// cores, not the cores the scheduler happened to pick.
#pragma once

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// The cores the process was started on (taskset), in order.
inline std::vector<int> AllowedCores() {
  static std::vector<int> cores;
  if (cores.empty()) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) cores.push_back(c);
  }
  return cores;
}

// The process's threads now, by id: the main thread first, then the others
// in the order they were started (ids grow).
inline std::vector<int> ProcessThreads() {
  std::vector<int> ids;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(tasks))
      if (e->d_name[0] != '.') ids.push_back(std::atoi(e->d_name));
    closedir(tasks);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Pins thread n of the process (ProcessThreads) to cores[n] for each of the
// first cores.size() threads, the rest to all of `cores`: the calling main
// thread and the walks' pool threads 1, 2, ... each on a core of its own.
inline void PinThreadsOneEach(const std::vector<int>& cores) {
  const std::vector<int> ids = ProcessThreads();
  for (size_t t = 0; t < ids.size(); ++t) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (t < cores.size()) {
      CPU_SET(cores[t], &set);
    } else {
      for (const int c : cores) CPU_SET(c, &set);
    }
    sched_setaffinity(ids[t], sizeof set, &set);
  }
}

// Pins every thread the process has now (the walks' pool among them) to
// `cores`; threads started later inherit the caller's cores.
inline void PinAllThreads(const std::vector<int>& cores) {
  AllowedCores();
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int c : cores) CPU_SET(c, &set);
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(tasks))
      if (e->d_name[0] != '.') sched_setaffinity(std::atoi(e->d_name), sizeof set, &set);
    closedir(tasks);
  }
  sched_setaffinity(0, sizeof set, &set);
}
