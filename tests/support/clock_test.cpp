// Clock: the reset start point and the seconds reading.
#include "support/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

void sleepMillis(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

TEST(ClockTest, CountsFromTheLastReset) {
  sleepMillis(30);
  ASSERT_GE(ofElapsedMillis(), 30);  // counting since program load
  ofResetClock();
  EXPECT_LT(ofElapsedMillis(), 30);
  EXPECT_GE(ofElapsedMillis(), 0);
  sleepMillis(120);
  int32_t millis = ofElapsedMillis();
  float seconds = ofElapsedSeconds();
  EXPECT_GE(millis, 120);
  // Seconds are the same difference divided by 1000 (read a moment later).
  EXPECT_GE(seconds, millis / 1000.0f);
  EXPECT_LT(seconds, (millis + 50) / 1000.0f);
}

}  // namespace
