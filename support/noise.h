// Signed simplex noise in one to four dimensions, and the same scaled to about 0..1.
// The functions read constant tables only: they allocate nothing and may run on any
// thread. 1D noise repeats every 256 units. Coordinates of magnitude 2^29 or more (where
// floats lie 64 apart) and not-a-number give 0, which keeps the cell arithmetic in int.
#pragma once

// Roughly -1 to 1; 0 at every whole number in 1D.
float ofSimplexNoise(float x);
float ofSimplexNoise(float x, float y);
float ofSimplexNoise(float x, float y, float z);
float ofSimplexNoise(float x, float y, float z, float w);

// ofSimplexNoise(...) * 0.5 + 0.5: roughly 0 to 1.
float ofSimplexNoiseUnit(float x);
float ofSimplexNoiseUnit(float x, float y);
float ofSimplexNoiseUnit(float x, float y, float z);
float ofSimplexNoiseUnit(float x, float y, float z, float w);
