// pass_state.h: the program-wide variables of the pass loop and the walks,
// and the two bits of arithmetic the walks share.
//
// The variables live for the whole run and start at zero. Each pass
// overwrites xp, yp and nmax before using them; the walks leave the last point
// reached in xp, yp. Nothing here draws or reads the console.
#pragma once

#include <cstdint>

extern int32_t xp;      // start x typed by the user; during and after the walk, its current x
extern int32_t yp;      // start y typed by the user; during and after the walk, its current y
extern int32_t nmax;    // number of jumps typed by the user
extern int32_t i;       // jump counter of the walk
extern int32_t k;       // corner chosen for the current jump, 1..3
extern int16_t driver;  // graphics driver selection, handed to InitGraph
extern int16_t mode;    // graphics mode selection, handed to InitGraph
extern char answer;     // first character of the reply to the again question

// The midpoint rule on one axis: (p + c) / 2 with the sum wrapping in 32-bit
// two's complement and the division truncating toward zero.
inline int32_t Midpoint(int32_t p, int32_t c) { return int32_t(uint32_t(p) + uint32_t(c)) / 2; }

// The low 16 bits of a coordinate, as the graphics library takes it.
inline int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
