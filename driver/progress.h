// progress.h: how far the running walk is, shown in the window's title.
//
// The pass loop brackets every walk with WalkStarted and WalkEnded.
// WalkStarted also describes the pass's picture in words (its jumps and its
// start, xp and yp as typed) through SetWindowDescription. The walks call
// ReportJumps with the jumps made so far, at least every kReportEvery jumps
// (walk/block_schedule.h). Once a walk has run for about half a second the
// window title shows "1 073 741 824 of 2 147 483 647 jumps (50 %)" after the
// program's name, a few times a second; WalkEnded puts the plain name back.
// A walk the user slowed down or paused in the window (walk/pace.h) shows
// its pace instead, at once: "1 234 of 50 000 jumps, 10 jumps/s", with
// ", paused" after it while paused, through ReportPace.
// A report also ends the program when the display refused the window after
// all (CheckWindow), so that a long walk does not run on for nothing.
// Everything runs on the drawing thread: a report costs a clock read and an
// atomic load, and the title changes through the graphics library only.
#pragma once

#include <cstddef>
#include <cstdint>

void WalkStarted(int32_t limit);

void ReportJumps(int32_t done);

void WalkEnded();

// Shows a paced walk's progress at once: `rate` jumps a second, 0 for a
// walk paused at full speed.
void ReportPace(int32_t done, int32_t rate, bool paused);

// Writes "DONE of LIMIT jumps (P %)" into `out` (size `size`), the numbers
// grouped by thousands with spaces, P rounded down.
void FormatProgress(char* out, size_t size, int32_t done, int32_t limit);

// Writes "DONE of LIMIT jumps, RATE jumps/s" into `out`, ", paused" after
// it when `paused`; without the rate when `rate` is 0. Numbers grouped as
// FormatProgress groups them.
void FormatPacedProgress(char* out, size_t size, int32_t done, int32_t limit, int32_t rate,
                         bool paused);
