// The audio engine's software mixer: a fixed table of channels, each playing one sound
// (decoded frames or a stream) with volume, pan, playback rate, pause and loop mode, all
// summed into 44.1 kHz stereo float output under one master volume.
//
// Threads: the control operations run on one caller thread; render() runs on the audio
// thread. They share the channel table under one mutex, which render() holds only to
// copy settings in at the start of a buffer and positions out at its end; mixing itself
// runs unlocked on render()'s private copies. The output kept for the spectrum is a ring
// of its own that takes no lock, so a spectrum request never holds the audio thread up.
// render() allocates nothing.
//
// Channel ids carry a generation: once a channel is stopped, has ended or was taken for
// another sound, its old id names nothing and every call with it does nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class StreamSource;

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;
constexpr int kMaxMixerChannels = 256;
// Output kept for the spectrum: enough for the largest transform (2 × 8192 values).
constexpr int kHistoryFrames = 16384;
// Fastest playback, as a multiple of the output rate.
constexpr float kMaxRateRatio = 16.0f;

// What a sound offers the mixer. Exactly one of samples and stream is set.
struct SoundSource {
  int channels = 0;  // 1 or 2
  int sampleRate = 0;
  uint32_t frameCount = 0;
  const float* samples = nullptr;
  StreamSource* stream = nullptr;
};

class Mixer {
 public:
  explicit Mixer(int channelCount);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Starts a sound on a free channel, taking the longest-playing one when none is free.
  // For a stream, `streamSerial` is the serial of its latest restart.
  uint64_t start(const SoundSource* source, bool paused, uint32_t streamSerial = 0);
  void stop(uint64_t channel);
  bool playing(uint64_t channel);
  void setVolume(uint64_t channel, float volume);
  void setPan(uint64_t channel, float pan);
  void setFrequency(uint64_t channel, float hertz);
  float frequency(uint64_t channel);
  void setPaused(uint64_t channel, bool paused);
  void setLooping(uint64_t channel, bool looping);
  // Frames past the end of the sound are refused. Returns true when a stream restarted.
  bool setPosition(uint64_t channel, uint32_t frame);
  uint32_t position(uint64_t channel);

  void stopAll();
  void setMasterVolume(float volume);
  // Stops every channel playing the source and returns once no render uses it any more.
  void stopSource(const SoundSource* source);

  // Mixes the next `frames` stereo frames into `out` (interleaved, overwritten).
  void render(float* out, int frames);

  // Copies the last `count` output samples of one output channel, oldest first.
  void copyHistory(int outputChannel, float* out, int count);

  // Records of one channel, defined in mixer.cpp.
  struct Control;
  struct Voice;

 private:
  Control* find(uint64_t channel);
  void syncVoices();
  void publishVoices();
  void recordHistory(const float* out, int frames);
  void waitForRender();

  std::mutex mutex_;
  std::vector<Control> controls_;
  std::vector<Voice> voices_;  // render()'s own copies
  float masterVolume_ = 1.0f;
  uint64_t startCount_ = 0;
  std::atomic<bool> rendering_{false};
  // Stereo output frames, written by render() alone. A reader checks afterwards that the
  // writer has not reserved any frame it read for new output in the meantime.
  std::unique_ptr<std::atomic<float>[]> history_;
  std::atomic<uint64_t> historyEnd_{0};       // frames written
  std::atomic<uint64_t> historyReserved_{0};  // frames written or being written
};

}  // namespace engine
