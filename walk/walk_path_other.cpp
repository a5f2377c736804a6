// walk_path_other.cpp: the walk paths of a build for any other processor
// (the web build's plain module among them): one at a time, or blocks in
// plain C++.

#include "walk/walk_path.h"

bool WalkPathAvailable(WalkPath path) {
  return path == WalkPath::kOneAtATime || path == WalkPath::kPortable;
}
