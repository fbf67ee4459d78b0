// Global sound controls and the spectrum's band spreading.
#include "audio/sound_control.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_system.h"
#include "support/log.h"
#include "support/math.h"

namespace {

constexpr int kSpectrumMinFetch = 64;
constexpr int kSpectrumOutputChannel = 0;  // the left output channel

// Static so that a spectrum request allocates nothing.
struct SpectrumState {
  float raw[kSpectrumMaxBands] = {};
  float levels[kSpectrumMaxBands] = {};
  float bands[kSpectrumMaxBands] = {};
};
// One shared instance: callers of ofSoundGetSpectrum get a pointer into it, so two calls must not
// overlap.
SpectrumState spectrum;

// Spreads m levels over n < m bands by a fractional step, then averages and limits them.
void spreadLevels(int m, int n) {
  // Levels per band, above 1 because n < m; so a single level crosses at most one band boundary.
  const float step = float(m) / float(n);
  int band = 0;
  for (int i = 0; i < m; ++i) {
    if (step * float(band + 1) <= float(i)) {
      // Splits a level at a band boundary; the two shares add up to 1. With m = 64 and n = 48,
      // step is 1.33: level 2 gives 0.33 to band 0 and 0.67 to band 1.
      const float part = step * float(band + 1) - float(i - 1);
      const float rest = 1.0f - part;
      spectrum.bands[band] += part * spectrum.levels[i];
      ++band;
      if (band >= n) ofLogMessage(LOG_LEVEL_ERROR, "ofSoundGetSpectrum - currentBand >= nBands");
      // band <= n < m <= 8192, so the index stays inside the array.
      spectrum.bands[band] += rest * spectrum.levels[i];
    } else {
      spectrum.bands[band] += spectrum.levels[i];
    }
  }
  for (int b = 0; b < n; ++b) spectrum.bands[b] = std::min(spectrum.bands[b] / step, 1.0f);
}

}  // namespace

void ofStopAllSounds() {
  ofOpenSoundSystem();
  ofSoundSystemBackend()->stopGroup(ofSoundSystemMasterGroup());
}

void ofSetMasterVolume(float volume) {
  ofOpenSoundSystem();
  ofSoundSystemBackend()->setGroupVolume(ofSoundSystemMasterGroup(), volume);
}

void ofServiceSoundSystem() {
  // Unlike the other controls this does not open the system, so servicing from a loop has no side
  // effect before the first sound.
  if (ofSoundSystemIsOpen()) ofSoundSystemBackend()->service();
}

float* ofSoundGetSpectrum(int n) {
  ofOpenSoundSystem();
  // Cleared first because spreadLevels adds to what is there, and because a request below 1
  // returns these zeros.
  std::fill(std::begin(spectrum.bands), std::end(spectrum.bands), 0.0f);
  if (n > kSpectrumMaxBands) {
    ofLogMessage(LOG_LEVEL_ERROR,
                 "error in ofSoundGetSpectrum, the maximum number of bands is 8192 - you asked for %i we will return 8192",
                 n);
    n = kSpectrumMaxBands;
  } else if (n < 1) {
    ofLogMessage(LOG_LEVEL_ERROR, "error in ofSoundSpectrum, you've asked for %i bands, minimum is 1", n);
    return spectrum.bands;
  }
  // The back-end takes powers of two from 64 up, so 10 bands are averaged from 64 values and 100
  // from 128.
  const int m = std::max(ofPowerOfTwoAtLeast(n), kSpectrumMinFetch);
  ofSoundSystemBackend()->outputSpectrum(spectrum.raw, m, kSpectrumOutputChannel);
  for (int i = 0; i < m; ++i) {
    // Adding 1 keeps the logarithm at or above zero: silence gives level 0, and a magnitude of 1
    // gives about 6.02.
    const float sum = spectrum.raw[i] + 1.0f;
    spectrum.levels[i] = float(20.0 * std::log10(double(sum)));
  }
  if (m == n) {
    std::copy(spectrum.levels, spectrum.levels + m, spectrum.bands);
  } else {
    spreadLevels(m, n);
  }
  return spectrum.bands;
}
