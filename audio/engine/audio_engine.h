// Our audio engine behind the sound back-end interface: SDL2 audio output, libsndfile
// decoding, a software mixer of 32 channels and kissfft spectrum analysis.
//
// - Output is 44.1 kHz stereo float in buffers of 1024 frames. Where no audio device can
//   be opened the engine runs on SDL's dummy driver, a silent clock at the real rate, so
//   positions still advance and sounds still end; one warning says so.
// - Samples are decoded whole when created; streams are decoded on a thread of their own
//   as they play. A stream plays on one channel at a time: starting it again takes it
//   from its previous channel and starts it from the beginning.
// - Releasing a sound stops the channels playing it.
#pragma once

#include <memory>

#include "audio/sound_backend.h"

class ofAudioEngine final : public ofSoundBackend {
 public:
  ofAudioEngine();
  ~ofAudioEngine() override;
  ofAudioEngine(const ofAudioEngine&) = delete;
  ofAudioEngine& operator=(const ofAudioEngine&) = delete;

  void initialise(int channelCount, unsigned flags) override;
  ofChannelGroupId masterGroup() override;
  void close() override;
  void service() override;
  void outputSpectrum(float* values, int count, int outputChannel) override;

  int loadSound(const std::string& path, ofSoundLoadMode mode, ofSoundId* sound) override;
  uint32_t soundLength(ofSoundId sound) override;
  void releaseSound(ofSoundId sound) override;
  ofChannelId startSound(ofSoundId sound, bool paused) override;

  void stopChannel(ofChannelId channel) override;
  bool channelPlaying(ofChannelId channel) override;
  void setChannelVolume(ofChannelId channel, float volume) override;
  void setChannelPan(ofChannelId channel, float pan) override;
  void setChannelFrequency(ofChannelId channel, float hertz) override;
  float channelFrequency(ofChannelId channel) override;
  void setChannelPaused(ofChannelId channel, bool paused) override;
  void setChannelLoop(ofChannelId channel, ofLoopMode mode) override;
  void setChannelPosition(ofChannelId channel, uint32_t frame) override;
  uint32_t channelPosition(ofChannelId channel) override;

  void stopGroup(ofChannelGroupId group) override;
  void setGroupVolume(ofChannelGroupId group, float volume) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
