// pass_loop.h: the dialogue both programs run.
//
// RunPasses asks for the start point and the number of jumps, opens the
// graphics, draws the frame, moves to the start point, runs the program's
// walk and asks whether to go again, until the reply starts with "n" or the
// input ends; then it closes the graphics and ends the process with status 0.
// A failed console read or write ends it through the error stop instead.
#pragma once

// The program's walk, which each program defines.
void RunWalk();

// Makes ready in the background what the program's walk would otherwise
// pay for at its start (the threads of a split walk and their memory);
// returns at once. Each program defines it; RunPasses calls it once, before
// the first prompt, so that it is done while the user types.
void PrepareWalk();

[[noreturn]] void RunPasses();
