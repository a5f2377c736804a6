// block_schedule.h: where the walks' shared loop may make blocks of jumps,
// where it must go one at a time, and where it reports progress.
//
// A walk reports the jumps made so far at every multiple of kReportEvery:
// one jump at a time it reports right after that jump; blocks of jumps stop
// at the first block that passes a multiple, and the walk reports after it.
// The last jump is always made one at a time, so that the walk ends on the
// same call as the one-at-a-time loop. Pure arithmetic on the jump counters,
// in 64 bits where jump + kReportEvery could pass the largest int32_t.
#pragma once

#include <cstdint>

constexpr int32_t kReportEvery = 1 << 16;  // jumps, a power of two

// How many blocks of `block` jumps a walk about to make jump `jump` of
// `limit` may make at once: never the last jump, and no block beyond the one
// that passes the next multiple of kReportEvery, so that the walk can report
// after it.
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

// Whether jumps made one at a time up to `done` reached a multiple of
// kReportEvery with that very jump.
inline bool ReportAfterJump(int32_t done) { return (uint32_t(done) & (kReportEvery - 1)) == 0; }

// Whether the blocks that took a walk from `before` jumps made to `after`
// passed a multiple of kReportEvery (BlocksBeforeReport lets them pass one
// at most).
inline bool ReportAfterBlocks(int32_t before, int32_t after) {
  return after / kReportEvery != before / kReportEvery;
}
