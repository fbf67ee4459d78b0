// Audio test fixtures: files, capture and measurements.
#include "sound_fixtures.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace audiotest {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A libsndfile format is a container code combined by OR with a sample encoding, and both halves
// are needed to open a file for writing.
int formatCode(ToneFormat f) {
  switch (f) {
    case ToneFormat::Wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case ToneFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case ToneFormat::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case ToneFormat::WavFloat: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  }
  // Reached only by a value outside the enumeration. Zero is no valid format, so sf_open refuses
  // it and writeTone returns false.
  return 0;
}

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable string. If it fails,
  // dir_ stays empty.
  std::string pattern = (std::filesystem::temp_directory_path() / "audio-test-XXXXXX").string();
  if (mkdtemp(pattern.data())) dir_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload reports failure without throwing, which a destructor must not do. An
  // empty dir_ means no folder was made, so nothing is removed.
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

bool writeTone(const std::string& path, const Tone& tone) {
  SF_INFO info{};
  info.samplerate = tone.sampleRate;
  info.channels = tone.channels;
  info.format = formatCode(tone.format);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  // Samples are interleaved, with the same value in each channel of a frame: in stereo, frame 2
  // fills indices 4 and 5.
  std::vector<float> samples(size_t(tone.frames) * size_t(tone.channels));
  for (int f = 0; f < tone.frames; ++f) {
    const double v = tone.hertz > 0 ? tone.amplitude * std::sin(2 * kPi * tone.hertz * f / tone.sampleRate)
                                     : tone.amplitude;
    for (int c = 0; c < tone.channels; ++c) samples[size_t(f) * size_t(tone.channels) + size_t(c)] = float(v);
  }
  // sf_writef_float counts frames, not single samples, so its result compares directly with
  // tone.frames. The file is closed before the comparison, so a short write releases it too.
  const sf_count_t written = sf_writef_float(file, samples.data(), tone.frames);
  sf_close(file);
  return written == tone.frames;
}

void captureOutputTo(const std::string& path, int bufferDelayMs) {
  // The last argument 1 replaces values left by an earlier capture in the same process.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", std::to_string(bufferDelayMs).c_str(), 1);
}

std::vector<float> readCapture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that
  // cannot be opened yields no bytes and so an empty result.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Integer division drops an incomplete sample at the end: 10 bytes give 2 floats.
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::copy_n(bytes.data(), samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
  return samples;
}

std::vector<float> channelOf(const std::vector<float>& stereo, int channel) {
  std::vector<float> out;
  out.reserve(stereo.size() / 2);
  for (size_t i = size_t(channel); i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

std::vector<float> audiblePart(const std::vector<float>& samples, float threshold) {
  auto loud = [threshold](float v) { return std::fabs(v) > threshold; };
  auto first = std::find_if(samples.begin(), samples.end(), loud);
  if (first == samples.end()) return {};
  // base() of the reverse iterator points one past the last loud sample, so the range includes it.
  // Quiet samples in between stay: {0, 0.5, 0, 0.2, 0} gives {0.5, 0, 0.2}.
  auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
  return std::vector<float>(first, last);
}

double frequencyOf(const std::vector<float>& samples, int sampleRate) {
  int crossings = 0;
  size_t firstCrossing = 0, lastCrossing = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      if (crossings == 0) firstCrossing = i;
      lastCrossing = i;
      ++crossings;
    }
  }
  // One crossing spans no whole period, so silence and constant tones give 0. Otherwise n
  // crossings enclose n - 1 periods: 11 crossings over 1000 samples at 44100 Hz give 441 Hz.
  if (crossings < 2) return 0.0;
  return double(crossings - 1) * sampleRate / double(lastCrossing - firstCrossing);
}

double peakOf(const std::vector<float>& samples) {
  double peak = 0;
  for (float v : samples) peak = std::max(peak, double(std::fabs(v)));
  return peak;
}

double medianLevelOf(const std::vector<float>& samples) {
  if (samples.empty()) return 0.0;
  std::vector<float> levels(samples.size());
  std::transform(samples.begin(), samples.end(), levels.begin(), [](float v) { return std::fabs(v); });
  // Only the middle element needs its sorted place. For an even count this is the upper of the two
  // middle values: {0.1, 0.4, 0.2, 0.3} gives 0.3.
  std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
  return levels[levels.size() / 2];
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0. The steady clock keeps the deadline independent of changes to the system time.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    sleepMs(1);
  }
  return true;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace audiotest
