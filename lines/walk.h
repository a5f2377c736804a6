// walk.h: the walk of chaos_lines.
//
// LineWalk jumps nmax times from (xp, yp) halfway towards a random corner of
// a triangle lying 10 pixels right of the frame (the top corners also 10
// pixels lower), drawing each jump as a line in the current colour from the
// graphics current position. It expects open graphics with the current
// position at the start point, never sets a colour, and leaves the last point
// reached in xp, yp and in the current position.
#pragma once

#include "walk/corners.h"

// The walk's corners by the draw's choice 0..2 (the pass state's k is the
// choice plus one): 10 pixels right of the frame's, the top two also 10
// pixels lower. The one place they are written.
constexpr Triangle kLineCorners = {{{10, 10}, {410, 10}, {210, 346}}};

void LineWalk();

// Makes ready, in the background, what LineWalk's first split walk would
// otherwise pay for when it starts (walk/split_walk.h): for the drawing
// thread while it waits for the user. Returns at once.
void PrepareLineWalk();
