// The narrow interface between the sound subsystem and whatever produces the sound: our
// audio engine in the program, a recording double in tests.
//
// Handles are plain numbers; 0 never names anything. A back-end must accept any handle,
// including ones whose sound or channel is gone: such calls do nothing and queries answer
// false or 0. Positions and lengths count PCM sample frames of the sound itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

using ofSoundId = uint64_t;
using ofChannelId = uint64_t;
using ofChannelGroupId = uint64_t;

// How a sound is held: decoded whole when created, or decoded while it plays.
enum class ofSoundLoadMode { Sample, Stream };

// What a channel does at the end of its sound.
enum class ofLoopMode { Off, Normal };

// The shared system is opened with these: 32 mixing channels, no special options.
constexpr int kSoundSystemChannels = 32;
constexpr unsigned kSoundInitNormal = 0;

// Result of a sound creation: 0 is success, anything else a failure.
constexpr int kSoundResultOk = 0;

class ofSoundBackend {
 public:
  virtual ~ofSoundBackend() = default;

  // System lifetime: initialise once after creation, close once at the end.
  virtual void initialise(int channelCount, unsigned flags) = 0;
  virtual ofChannelGroupId masterGroup() = 0;
  virtual void close() = 0;
  // Periodic servicing from the caller's loop.
  virtual void service() = 0;
  // Magnitudes of the mixed output on one output channel (0 left, 1 right), Hann window;
  // count is a power of two from 64 to 8192, values cover 0 Hz to half the output rate.
  virtual void outputSpectrum(float* values, int count, int outputChannel) = 0;

  // Sounds.
  virtual int loadSound(const std::string& path, ofSoundLoadMode mode, ofSoundId* sound) = 0;
  virtual uint32_t soundLength(ofSoundId sound) = 0;
  virtual void releaseSound(ofSoundId sound) = 0;
  // Starts the sound on a free channel (the oldest one when all are busy).
  virtual ofChannelId startSound(ofSoundId sound, bool paused) = 0;

  // Channels. Volume 0..1; pan -1 (left) .. 0 (centre) .. 1 (right); frequency in Hz,
  // the sound's own sample rate playing it at its natural speed.
  virtual void stopChannel(ofChannelId channel) = 0;
  virtual bool channelPlaying(ofChannelId channel) = 0;
  virtual void setChannelVolume(ofChannelId channel, float volume) = 0;
  virtual void setChannelPan(ofChannelId channel, float pan) = 0;
  virtual void setChannelFrequency(ofChannelId channel, float hertz) = 0;
  virtual float channelFrequency(ofChannelId channel) = 0;
  virtual void setChannelPaused(ofChannelId channel, bool paused) = 0;
  virtual void setChannelLoop(ofChannelId channel, ofLoopMode mode) = 0;
  virtual void setChannelPosition(ofChannelId channel, uint32_t frame) = 0;
  virtual uint32_t channelPosition(ofChannelId channel) = 0;

  // Channel groups (the master group holds every channel).
  virtual void stopGroup(ofChannelGroupId group) = 0;
  virtual void setGroupVolume(ofChannelGroupId group, float volume) = 0;
};

// Makes the back-end that ofOpenSoundSystem creates. Tests install a double here;
// nullptr restores our audio engine.
using ofSoundBackendFactory = std::unique_ptr<ofSoundBackend> (*)();
void ofSetSoundBackendFactory(ofSoundBackendFactory factory);
