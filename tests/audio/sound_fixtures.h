// Shared fixtures for the audio tests on the real engine: a private temporary folder,
// tone files written through libsndfile, the disk output driver's capture, and simple
// signal measurements.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace audiotest {

// A fresh folder under the system's temporary directory, removed with its files.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

enum class ToneFormat { Wav, Flac, OggVorbis, WavFloat };

struct Tone {
  ToneFormat format = ToneFormat::Wav;
  int sampleRate = 44100;
  int channels = 1;
  int frames = 44100;
  double hertz = 440.0;     // 0: a constant level instead of a sine
  double amplitude = 0.5;
};

// Writes the tone; false when libsndfile refuses.
bool writeTone(const std::string& path, const Tone& tone);

// Sends the engine's output to a raw file (32-bit float stereo at 44.1 kHz), waiting
// `bufferDelayMs` after each buffer of 1024 frames (23 ms of sound): 0 renders as fast as
// it can. Call before the sound system opens; read after it closes.
void captureOutputTo(const std::string& path, int bufferDelayMs = 0);
std::vector<float> readCapture(const std::string& path);

// Frames of one output channel (0 left, 1 right) from interleaved stereo.
std::vector<float> channelOf(const std::vector<float>& stereo, int channel);
// The part between the first and the last sample above the threshold (empty if none).
std::vector<float> audiblePart(const std::vector<float>& samples, float threshold = 1e-3f);
// Frequency from the count of upward zero crossings.
double frequencyOf(const std::vector<float>& samples, int sampleRate = 44100);
double peakOf(const std::vector<float>& samples);
// Median of the absolute values: the level of a constant tone, robust against a buffer or
// two played with other settings at the edges.
double medianLevelOf(const std::vector<float>& samples);

// Polls until the condition holds or the time is up; true when it held.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);
void sleepMs(int ms);

}  // namespace audiotest
