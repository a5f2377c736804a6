// progress.h: how far the running walk is, shown in the window's title.
//
// The pass loop brackets every walk with WalkStarted and WalkEnded.
// WalkStarted also describes the pass's picture in words (its jumps and its
// start, xp and yp as typed) through SetWindowDescription. The walks call
// ReportJumps with the jumps made so far, at least every kReportEvery jumps
// (walk/block_schedule.h). Once a walk has run for about half a second the
// window title shows "1 073 741 824 of 2 147 483 647 jumps (50 %)" after the
// program's name, a few times a second; WalkEnded puts the plain name back.
// Everything runs on the drawing thread: a report costs a clock read, and
// the title changes through the graphics library only.
#pragma once

#include <cstddef>
#include <cstdint>

void WalkStarted(int32_t limit);

void ReportJumps(int32_t done);

void WalkEnded();

// Writes "DONE of LIMIT jumps (P %)" into `out` (size `size`), the numbers
// grouped by thousands with spaces, P rounded down.
void FormatProgress(char* out, size_t size, int32_t done, int32_t limit);
