// random.cpp: the program's generator, at its fixed starting state.

#include "runtime/random.h"

namespace runtime {

Pcg32 random_state = kRandomStart;

}  // namespace runtime
