// The process-wide 15-bit pseudo-random generator.
#pragma once

// Seeds the generator from the system's millisecond tick count.
void ofSeedRandomFromTicks();

// Seeds the generator with the given value.
void ofSeedRandomWithValue(int seed);

// Next value, from 0 up to but not including 32768.
int ofRandomRaw();
