// Monotonic millisecond clock with a resettable start point.
#pragma once

#include <cstdint>

// The system's millisecond counter (monotonic, wraps after 2^32 ms).
uint32_t ofSystemMillis();

// Moves the start point to now.
void ofResetClock();

// Milliseconds since the start point, in 32-bit wrap-around arithmetic.
int32_t ofElapsedMillis();

// The same difference in seconds.
float ofElapsedSeconds();
