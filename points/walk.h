// walk.h: the walk of chaos_points.
//
// PointWalk jumps nmax times from (xp, yp) halfway towards a random corner of
// the frame, plotting a black pixel at each point reached. It expects open
// graphics with the current position at the start point and leaves the last
// point reached in xp, yp and in the current position.
#pragma once

#include "walk/corners.h"

// The walk's corners, the frame's own, by the draw's choice 0..2 (the pass
// state's k is the choice plus one): the one place they are written.
constexpr Triangle kPointCorners = {{{0, 0}, {400, 0}, {200, 346}}};

void PointWalk();

// Makes ready, in the background, what PointWalk's first split walk would
// otherwise pay for when it starts (walk/split_walk.h): for the drawing
// thread while it waits for the user. Returns at once.
void PreparePointWalk();
