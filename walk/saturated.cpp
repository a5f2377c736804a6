// saturated.cpp: whether the saturated walk is on in this process.

#include "walk/saturated.h"

#include <cstdlib>
#include <cstring>

bool SaturationOn() {
  static const bool on = [] {
    const char* value = std::getenv("CHAOS_SATURATION");
    return value == nullptr || std::strcmp(value, "off") != 0;
  }();
  return on;
}
