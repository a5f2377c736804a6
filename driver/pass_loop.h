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

[[noreturn]] void RunPasses();
