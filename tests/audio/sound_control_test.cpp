// ofSoundGetSpectrum's limits, fetch sizes and band spreading, over a recording back-end
// that delivers a flat raw spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "audio/sound_control.h"
#include "audio/sound_system.h"
#include "recording_backend.h"

namespace {

using audiotest::backendRecord;

// Adds no state of its own: the base fixture resets the record and installs the double before each
// test, so a test only sets spectrumValue, calls ofSoundGetSpectrum and reads spectrumCounts to
// see what was fetched.
class SoundSpectrum : public audiotest::RecordingBackendTest {};

// Expected decibel level of one raw value. The added 1 maps silence to exactly 0 and keeps the
// logarithm finite: raw 1.0 gives about 6.02, raw 3.0 about 12.04.
float levelOf(float raw) { return float(20.0 * std::log10(double(raw + 1.0f))); }

TEST_F(SoundSpectrum, TooFewBandsLogAndGiveZerosWithoutFetching) {
  // A non-zero raw value makes a stray fetch visible, since its levels would not be 0.
  backendRecord().spectrumValue = 1.0f;
  for (int n : {0, -5}) {
    testing::internal::CaptureStdout();
    const float* bands = ofSoundGetSpectrum(n);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "OF_ERROR: error in ofSoundSpectrum, you've asked for " + std::to_string(n) + " bands, minimum is 1\n");
    // The result is read to its full kSpectrumMaxBands length, whatever count was asked for.
    for (int i = 0; i < kSpectrumMaxBands; ++i) ASSERT_EQ(bands[i], 0.0f) << i;
  }
  EXPECT_TRUE(backendRecord().spectrumCounts.empty());
  // A refused count still opens the sound system, although nothing is fetched.
  EXPECT_TRUE(ofSoundSystemIsOpen());
}

TEST_F(SoundSpectrum, TooManyBandsLogAndActAsTheMaximum) {
  backendRecord().spectrumValue = 1.0f;
  testing::internal::CaptureStdout();
  const float* bands = ofSoundGetSpectrum(9000);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OF_ERROR: error in ofSoundGetSpectrum, the maximum number of bands is 8192 - you asked for 9000 we will "
            "return 8192\n");
  EXPECT_EQ(backendRecord().spectrumCounts, std::vector<int>{8192});
  EXPECT_EQ(audiotest::callsStartingWith("outputSpectrum").back(), "outputSpectrum 8192 0");
  // 8192 levels copied as they are: above 1.0.
  EXPECT_FLOAT_EQ(bands[0], levelOf(1.0f));
  EXPECT_FLOAT_EQ(bands[8191], levelOf(1.0f));
}

struct FetchCase {
  int bands;
  int fetched;
};

std::ostream& operator<<(std::ostream& out, const FetchCase& c) { return out << c.bands << " bands"; }

class SpectrumFetch : public SoundSpectrum, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(SpectrumFetch, FetchesAPowerOfTwoOfAtLeast64AndFillsOnlyTheBandsAsked) {
  const FetchCase c = GetParam();
  // Low enough to stay under the limit of 1.0 when bands are spread, yet above 0, so one range
  // check fits both the spread counts and the copied ones (64 and 8192).
  backendRecord().spectrumValue = 0.05f;  // level about 0.42
  const float* bands = ofSoundGetSpectrum(c.bands);
  EXPECT_EQ(backendRecord().spectrumCounts, std::vector<int>{c.fetched});
  for (int i = 0; i < c.bands; ++i) {
    EXPECT_GT(bands[i], 0.0f) << i;
    EXPECT_LE(bands[i], 1.0f) << i;
  }
  // Bands past the count asked for must read 0, even when more values were fetched: 100 bands
  // fetch 128.
  for (int i = c.bands; i < kSpectrumMaxBands; ++i) ASSERT_EQ(bands[i], 0.0f) << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, SpectrumFetch,
                         ::testing::Values(FetchCase{1, 64}, FetchCase{3, 64}, FetchCase{64, 64}, FetchCase{100, 128},
                                           FetchCase{4097, 8192}, FetchCase{8192, 8192}));

TEST_F(SoundSpectrum, SixtyFourBandsAreCopiedUnscaled) {
  backendRecord().spectrumValue = 3.0f;
  const float* bands = ofSoundGetSpectrum(64);
  for (int i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(bands[i], levelOf(3.0f)) << i;  // about 12 dB
}

TEST_F(SoundSpectrum, ThreeBandsSpreadSixtyFourValuesByAThirdStep) {
  // A flat spectrum: the step of 64/3 splits the values at 21.33 and 42.67; the boundary
  // rule gives band 0 the share up to value 22, band 2 the rest after value 43.
  backendRecord().spectrumValue = 0.05f;
  const float level = levelOf(0.05f);
  // Each band covers 21.33 raw values. Band 0 collects 22.33 of them and band 2 only 20.33, so
  // they come out at about 1.047 and 0.953 times the level, and the sum stays at three levels.
  const float step = 64.0f / 3.0f;
  const float* bands = ofSoundGetSpectrum(3);
  EXPECT_NEAR(bands[0], level * (22.0f + 1.0f / 3.0f) / step, 1e-5);
  EXPECT_NEAR(bands[1], level, 1e-5);
  EXPECT_NEAR(bands[2], level * (20.0f + 1.0f / 3.0f) / step, 1e-5);
  EXPECT_NEAR(bands[0] + bands[1] + bands[2], 3.0f * level, 1e-4);

  // Loud input is limited to 1.0 per band.
  backendRecord().spectrumValue = 3.0f;
  // Each band would average about 12 here. The limit applies to spread bands only; 64 bands of the
  // same input are returned at 12.
  bands = ofSoundGetSpectrum(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bands[i], 1.0f) << i;
}

}  // namespace
