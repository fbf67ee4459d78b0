// Example: a sound spectrum as bars. At start the program writes a sound of its own, a
// slowly climbing chord of three buzzing tones, as a WAV file into a private data folder, plays it
// in a loop and draws the spectrum of what the sound system puts out, one bar per band
// with a falling peak mark. The file and its folder are removed again at exit.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound_control.h"
#include "audio/sound_player.h"
#include "graphics/bitmap_font.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/style.h"
#include "runtime/app_runner.h"
#include "runtime/base_app.h"
#include "runtime/glut_window.h"
#include "support/log.h"
#include "support/math.h"
#include "support/paths.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kFrameRate = 30;

// The generated sound: 16-bit mono PCM, a chord whose root climbs an octave and back.
// Each tone carries its overtones (the h-th at 1/h), so the bars spread over the bands.
constexpr const char* kSoundFile = "chord.wav";
constexpr int kSampleRate = 44100;
constexpr float kSeconds = 6.0f;
constexpr float kRootLow = 110.0f;             // Hz at the start and the end
constexpr float kChord[] = {1.0f, 1.5f, 2.5f};  // root, fifth, tenth above it
constexpr int kOvertones = 8;
constexpr float kAmplitude = 0.1f;  // per tone: 3 tones x (1 + 1/2 + ... + 1/8) stays below 1

// The bars: the lowest kBars of kBands bands (each 22050 / kBands Hz wide), up to 5.5 kHz.
constexpr int kBands = 256;
constexpr int kBars = 64;
constexpr float kBarGap = 2;
constexpr float kBottomMargin = 40;
constexpr float kLevelForFullHeight = 0.4f;  // a band at this level fills the window
constexpr float kSmoothing = 0.6f;           // share of the last frame kept in each bar
constexpr float kPeakFall = 1.5f;            // pixels per frame
constexpr float kPeakShown = 2;             // peaks lower than this are not marked

// Writes the chord as a canonical 44-byte-header WAV file.
bool writeChord(const std::string& path) {
  const uint32_t frames = uint32_t(kSampleRate * kSeconds);
  std::vector<int16_t> samples(frames);
  std::vector<double> phases(std::size(kChord), 0.0);
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = double(i) / frames;
    const double root = kRootLow * std::pow(2.0, std::sin(t * M_PI));  // up an octave, back
    double value = 0;
    for (size_t k = 0; k < std::size(kChord); ++k) {
      phases[k] += 2 * M_PI * root * kChord[k] / kSampleRate;
      for (int h = 1; h <= kOvertones; ++h) value += kAmplitude * std::sin(h * phases[k]) / h;
    }
    samples[i] = int16_t(std::lround(value * 32767));
  }

  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const uint32_t dataBytes = frames * 2;
  auto u32 = [file](uint32_t v) { std::fwrite(&v, 4, 1, file); };
  auto u16 = [file](uint16_t v) { std::fwrite(&v, 2, 1, file); };
  std::fwrite("RIFF", 1, 4, file);
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, file);
  u32(16);              // format chunk size
  u16(1);               // PCM
  u16(1);               // mono
  u32(kSampleRate);
  u32(kSampleRate * 2);  // bytes per second
  u16(2);               // bytes per frame
  u16(16);              // bits per sample
  std::fwrite("data", 1, 4, file);
  u32(dataBytes);
  std::fwrite(samples.data(), 2, samples.size(), file);
  return std::fclose(file) == 0;
}

class SoundSpectrumApp : public ofBaseApp {
 public:
  void prepare() override {
    ofSetTargetFrameRate(kFrameRate);
    ofSetBackgroundColor(18, 18, 24);
    bars_.assign(kBars, 0.0f);
    peaks_.assign(kBars, 0.0f);

    // A folder of our own under the system's temporary folder: nobody else can place a
    // file where ours will be written.
    std::string pattern = (std::filesystem::temp_directory_path() / "sound-spectrum-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      ofLogMessage(LOG_LEVEL_ERROR, "sound_spectrum: cannot make a folder for the sound");
      return;
    }
    folder_ = pattern;
    ofSetDataRoot(folder_ + "/");
    if (!writeChord(ofDataPath(kSoundFile))) {
      ofLogMessage(LOG_LEVEL_ERROR, "sound_spectrum: cannot write %s", kSoundFile);
      return;
    }
    player_.loadFile(kSoundFile);
    player_.applyLooping(true);
    player_.start();
  }

  void update() override {
    ofServiceSoundSystem();
    const float* levels = ofSoundGetSpectrum(kBands);
    const float fullHeight = ofWindowHeight() - kBottomMargin;
    for (int i = 0; i < kBars; ++i) {
      const float height = ofMap(levels[i], 0, kLevelForFullHeight, 0, fullHeight, true);
      bars_[i] = ofLinearInterpolate(height, bars_[i], kSmoothing);
      peaks_[i] = bars_[i] > peaks_[i] ? bars_[i] : peaks_[i] - kPeakFall;
    }
  }

  void render() override {
    const float barWidth = float(ofWindowWidth()) / kBars;
    const float base = ofWindowHeight() - kBottomMargin;
    ofUseFill();
    for (int i = 0; i < kBars; ++i) {
      const float x = i * barWidth;
      const float share = float(i) / (kBars - 1);
      ofSetDrawColor(int(ofLinearInterpolate(60, 240, share)), int(ofLinearInterpolate(200, 90, share)),
                     220);
      ofDrawRect(x, base - bars_[i], barWidth - kBarGap, bars_[i]);
      ofSetDrawColor(255, 255, 255);
      if (peaks_[i] > kPeakShown) ofDrawRect(x, base - peaks_[i] - 3, barWidth - kBarGap, 2);
    }
    ofSetDrawColor(200, 200, 200);
    ofPlotBitmapText("spectrum of " + std::string(kSoundFile) + ": " + std::to_string(kBars) +
                         " of " + std::to_string(kBands) + " bands",
                     10, ofWindowHeight() - 15);
  }

  void beforeExit() override {
    player_.unloadFile();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

 private:
  ofSoundPlayer player_;
  std::string folder_;
  std::vector<float> bars_, peaks_;
};

}  // namespace

int main() {
  ofAppGlutWindow window;
  ofSetupWindow(&window, kWindowWidth, kWindowHeight, WINDOW_MODE_WINDOWED);
  ofRunApplication(new SoundSpectrumApp());
  return 0;
}
