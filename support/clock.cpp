// Monotonic millisecond clock. The start point is taken at static initialisation and
// again when the application starts running.
#include "support/clock.h"

#include <ctime>

namespace {

uint32_t readMonotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

struct ClockState {
  uint32_t start = readMonotonicMillis();
};
ClockState clockState;

}  // namespace

uint32_t ofSystemMillis() { return readMonotonicMillis(); }

void ofResetClock() { clockState.start = ofSystemMillis(); }

int32_t ofElapsedMillis() { return static_cast<int32_t>(ofSystemMillis() - clockState.start); }

float ofElapsedSeconds() { return static_cast<float>(ofElapsedMillis() / 1000.0); }
