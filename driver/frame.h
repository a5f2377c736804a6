// frame.h: the triangle every pass draws before its walk.
//
// DrawFrame expects freshly opened graphics (black surface, current position
// (0, 0)) and draws the triangle (0, 0), (400, 0), (200, 346) outlined in
// Yellow and filled solidly in the program's FillColor. It leaves the colour
// at Yellow and the current position at (0, 0).
#pragma once

#include <cstdint>

// The frame's fill colour, a constant each program defines.
extern const uint16_t FillColor;

void DrawFrame();
