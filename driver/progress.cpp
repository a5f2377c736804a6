// progress.cpp: the walk's progress in the window title.

#include "driver/progress.h"

#include <chrono>
#include <cstdio>

#include "driver/pass_state.h"
#include "graph/graph.h"

namespace {

using Clock = std::chrono::steady_clock;

// Limits how often a running walk's jump count reaches the window title. WalkStarted stores the
// limit and sets the deadline that ReportJumps checks, so it has to run before either report.
// ReportPace writes without that check and moves the deadline on, and WalkEnded resets the title
// only if a report was shown. This state is file-wide and unlocked, so the calls belong on one
// thread.
constexpr auto kQuietFor = std::chrono::milliseconds(500);
constexpr auto kEvery = std::chrono::milliseconds(250);

Clock::time_point started;
Clock::time_point next_update;
int32_t walk_limit = 0;
bool shown = false;

// Writes `v` (>= 0) grouped by thousands: "2 147 483 647".
int Grouped(char* out, size_t size, int32_t v) {
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", int(v));
  int len = 0;
  // A pass may write a space and a digit, so room for both and the terminator must remain; a short
  // buffer cuts the number off.
  for (int d = 0; d < n && size_t(len) + 2 < size; ++d) {
    // The space goes where the digits left are a multiple of three: 50000 has n = 5, so it falls
    // before d = 2.
    if (d > 0 && (n - d) % 3 == 0) out[len++] = ' ';
    out[len++] = digits[d];
  }
  out[len] = '\0';
  return len;
}

}  // namespace

void FormatProgress(char* out, size_t size, int32_t done, int32_t limit) {
  char a[20], b[20];
  Grouped(a, sizeof a, done);
  Grouped(b, sizeof b, limit);
  // Widened because done * 100 overflows 32 bits above 21 474 836 jumps; a limit of 0 reads as 100
  // and avoids the division.
  const int percent = limit > 0 ? int(int64_t(done) * 100 / limit) : 100;
  std::snprintf(out, size, "%s of %s jumps (%d %%)", a, b, percent);
}

void FormatPacedProgress(char* out, size_t size, int32_t done, int32_t limit, int32_t rate,
                         bool paused) {
  char a[20], b[20], r[20];
  Grouped(a, sizeof a, done);
  Grouped(b, sizeof b, limit);
  Grouped(r, sizeof r, rate);
  std::snprintf(out, size, "%s of %s jumps%s%s%s%s", a, b, rate > 0 ? ", " : "", rate > 0 ? r : "",
                rate > 0 ? " jumps/s" : "", paused ? ", paused" : "");
}

void WalkStarted(int32_t limit) {
  char text[96];
  std::snprintf(text, sizeof text, "the chaos game's picture of %d jumps from (%d, %d)", int(limit),
                int(xp), int(yp));
  SetWindowDescription(text);
  walk_limit = limit;
  started = Clock::now();
  next_update = started + kQuietFor;
  shown = false;
}

void ReportJumps(int32_t done) {
  CheckWindow();
  const Clock::time_point now = Clock::now();
  if (now < next_update) return;
  next_update = now + kEvery;
  char text[96];
  FormatProgress(text, sizeof text, done, walk_limit);
  SetWindowStatus(text);
  shown = true;
}

void ReportPace(int32_t done, int32_t rate, bool paused) {
  CheckWindow();
  char text[96];
  FormatPacedProgress(text, sizeof text, done, walk_limit, rate, paused);
  SetWindowStatus(text);
  shown = true;
  // Back at full speed, the plain progress follows a quarter of a second on.
  next_update = Clock::now() + kEvery;
}

void WalkEnded() {
  if (shown) SetWindowStatus(nullptr);
  shown = false;
}
