// The shared sound system's process-wide state, shared by its two source files: the
// opening (which brings in the audio engine) and everything else. A program that only
// ever closes the system, as the exit sequence does, links no audio engine.
#pragma once

#include <memory>

#include "audio/sound_backend.h"

struct ofSoundSystemState {
  bool soundSystemOpen = false;
  std::unique_ptr<ofSoundBackend> soundSystem;
  ofChannelGroupId masterGroup = 0;
  unsigned session = 0;
  ofSoundBackendFactory factory = nullptr;  // nullptr: our audio engine

  // A process that ends without the exit sequence still closes the device; players
  // destroyed later find the system closed.
  ~ofSoundSystemState();
};

ofSoundSystemState& ofSoundSystemStateRef();
