// ofSoundPlayer: one playable sound with its own volume, pan, speed, loop and pause
// settings, on the shared sound system (opened by the first loadFile).
//
// Settings made while the sound is not playing are recorded and used by the next start
// (all but the pause state, which is only recorded while playing). A player that was
// never loaded, failed to load or was unloaded holds no handles: start, halt, seekTo and
// the queries then do nothing and answer 0 or false without reaching the back-end.
#pragma once

#include <cstdint>
#include <string>

#include "audio/sound_backend.h"

class ofSoundPlayer {
 public:
  ofSoundPlayer() = default;
  virtual ~ofSoundPlayer();
  // A copy would release the same sound twice.
  ofSoundPlayer(const ofSoundPlayer&) = delete;
  ofSoundPlayer& operator=(const ofSoundPlayer&) = delete;

  // Loads a file from the data folder, decoded whole or (stream) as it plays. Any earlier
  // sound is unloaded and multi-play is switched off.
  void loadFile(std::string fileName, bool stream = false);
  // Stops the player and releases its sound; loadedOk keeps its value.
  void unloadFile();

  void start();
  void halt();

  void applyVolume(float volume);  // 0..1
  void applyPan(float pan);        // -1 left .. 0 centre .. 1 right
  void applySpeed(float speed);    // factor on the sound's own rate
  void applyPaused(bool on);
  void applyLooping(bool on);
  void allowMultiPlay(bool on);
  // Moves to a fraction (0..1) of the length.
  void seekTo(float fraction);

  float playbackFraction();
  bool isSounding();
  float speedFactor() const { return speed; }
  float panPosition() const { return pan; }

  bool isStream = false;
  bool multiPlay = false;
  bool looping = false;
  bool loadedOk = false;
  bool paused = false;
  float pan = 0.5f;
  float volume = 1.0f;
  float baseFrequency = 44100.0f;
  float speed = 1.0f;
  uint32_t lengthSamples = 0;
  int loadResult = 0;
  ofChannelId channel = 0;
  ofSoundId sound = 0;

 private:
  // The back-end this player's handles belong to, or nullptr when it holds none that are
  // still good (nothing loaded, or the system was closed since).
  ofSoundBackend* backend() const;

  unsigned session_ = 0;
};
