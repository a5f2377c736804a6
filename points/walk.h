// walk.h: the walk of chaos_points.
//
// PointWalk jumps nmax times from (xp, yp) halfway towards a random corner of
// the frame, plotting a black pixel at each point reached. It expects open
// graphics with the current position at the start point and leaves the last
// point reached in xp, yp and in the current position.
#pragma once

void PointWalk();
