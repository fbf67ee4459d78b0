// Monotonic millisecond clock. The start point is taken at static initialisation and
// again when the application starts running.
#include "support/clock.h"

#include <ctime>

namespace {

// Milliseconds of the monotonic clock, truncated to 32 bits (wraps after about 49.7 days).
uint32_t readMonotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

struct ClockState {
  uint32_t start = readMonotonicMillis();
};

// Built on first use, so a reading from another module's static initialisation already
// counts from a real start point.
ClockState& clockState() {
  static ClockState state;
  return state;
}

// Takes the start point during static initialisation even when nothing reads the clock
// before main.
[[maybe_unused]] const bool clockStarted = (clockState(), true);

}  // namespace

uint32_t ofSystemMillis() { return readMonotonicMillis(); }

void ofResetClock() { clockState().start = ofSystemMillis(); }

int32_t ofElapsedMillis() {
  // Unsigned subtraction wraps correctly across one turn of the counter.
  return static_cast<int32_t>(ofSystemMillis() - clockState().start);
}

float ofElapsedSeconds() { return static_cast<float>(ofElapsedMillis() / 1000.0); }
