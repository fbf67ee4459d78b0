// Monotonic millisecond clock with a resettable start point. The start point is taken
// before main and again when the application starts running (ofRunApplication).
#pragma once

#include <cstdint>

// The system's millisecond counter (monotonic, wraps after 2^32 ms).
uint32_t ofSystemMillis();

// Moves the start point to now.
void ofResetClock();

// Milliseconds since the start point, in 32-bit wrap-around arithmetic; negative once
// more than 2^31 ms have passed.
int32_t ofElapsedMillis();

// The same difference in seconds (divided in double precision).
float ofElapsedSeconds();
