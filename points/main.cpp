// chaos_points: the Sierpinski triangle by the chaos game, in dots.
//
// Asks for a start point and a number of jumps, draws a white triangle
// outlined in yellow, then jumps again and again halfway towards a random
// corner, plotting a black dot at each point reached; pass after pass, until
// the answer to "ancora? s/n" begins with "n".

#include "driver/frame.h"
#include "driver/pass_loop.h"
#include "graph/graph.h"
#include "points/walk.h"

const uint16_t FillColor = White;

void RunWalk() { PointWalk(); }

void PrepareWalk() { PreparePointWalk(); }

int main() { RunPasses(); }
