// chaos_lines: the Sierpinski triangle by the chaos game, as one path.
//
// Asks for a start point and a number of jumps, draws a red triangle
// outlined in yellow, then jumps again and again halfway towards a random
// corner of a triangle 10 pixels to the right, tracing every jump as a yellow
// line; pass after pass, until the answer to "ancora? s/n" begins with "n".

#include "driver/frame.h"
#include "driver/pass_loop.h"
#include "graph/graph.h"
#include "lines/walk.h"

const uint16_t FillColor = Red;

void RunWalk() { LineWalk(); }

void PrepareWalk() { PrepareLineWalk(); }

int main() { RunPasses(); }
