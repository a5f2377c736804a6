// progress.h: how far the running walk is, shown in the window's title.
//
// The pass loop brackets every walk with WalkStarted and WalkEnded; the
// walks call ReportJumps with the jumps made so far, at least every
// kReportEvery jumps. Once a walk has run for about half a second the window
// title shows "1 073 741 824 of 2 147 483 647 jumps (50 %)" after the
// program's name, a few times a second; WalkEnded puts the plain name back.
// Everything runs on the drawing thread: a report costs a clock read, and
// the title changes through the graphics library only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kReportEvery = 1 << 16;  // jumps, a power of two

void WalkStarted(int32_t limit);

// How many blocks of `block` jumps a walk about to make jump `jump` of
// `limit` may make at once: never the last jump, which ends the walk one at
// a time, and no block beyond the one that passes the next multiple of
// kReportEvery, so that the walk can report after it.
inline int32_t BlocksBeforeReport(int32_t jump, int32_t limit, int32_t block) {
  const int64_t report_at = int64_t(jump - 1) / kReportEvery * kReportEvery + kReportEvery;
  const int64_t to_end = (int64_t(limit) - jump) / block;
  const int64_t to_report = (report_at - jump) / block + 1;
  return int32_t(to_end < to_report ? to_end : to_report);
}

// The last jump a walk about to make jump `jump` of `limit` may make one at a
// time before it must look again: at the walk's end, at the next multiple of
// kReportEvery (to report), or just before `blocks_from` (the first jump at
// which a block may start); at once, when `jump` is already there. Between
// the two, the one-at-a-time loop tests nothing but its counter.
inline int32_t LastPlainJump(int32_t jump, int32_t limit, int32_t blocks_from) {
  if (jump >= blocks_from) return jump;
  const int64_t report_at = (int64_t(jump) + kReportEvery - 1) / kReportEvery * kReportEvery;
  int64_t last = report_at < limit ? report_at : limit;
  if (int64_t(blocks_from) - 1 < last) last = int64_t(blocks_from) - 1;
  return int32_t(last > jump ? last : jump);
}

void ReportJumps(int32_t done);

// Reports after the blocks that took a walk from `before` jumps made to
// `after`, when they passed a multiple of kReportEvery (BlocksBeforeReport
// lets them pass one at most).
inline void ReportAfterBlocks(int32_t before, int32_t after) {
  if (after / kReportEvery != before / kReportEvery) ReportJumps(after);
}

void WalkEnded();

// Writes "DONE of LIMIT jumps (P %)" into `out` (size `size`), the numbers
// grouped by thousands with spaces, P rounded down.
void FormatProgress(char* out, size_t size, int32_t done, int32_t limit);
