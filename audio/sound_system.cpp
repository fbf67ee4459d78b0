// The shared sound system's lifetime over the back-end interface.
#include "audio/sound_system.h"

#include "audio/engine/audio_engine.h"

namespace {

std::unique_ptr<ofSoundBackend> makeAudioEngine() { return std::make_unique<ofAudioEngine>(); }

struct SoundSystemState {
  bool soundSystemOpen = false;
  std::unique_ptr<ofSoundBackend> soundSystem;
  ofChannelGroupId masterGroup = 0;
  unsigned session = 0;
  ofSoundBackendFactory factory = makeAudioEngine;

  // A process that ends without the exit sequence still closes the device; players
  // destroyed later find the system closed.
  ~SoundSystemState() {
    if (soundSystemOpen) soundSystem->close();
    soundSystemOpen = false;
  }
};
SoundSystemState soundSystem;

}  // namespace

void ofSetSoundBackendFactory(ofSoundBackendFactory factory) {
  soundSystem.factory = factory ? factory : makeAudioEngine;
}

void ofOpenSoundSystem() {
  if (soundSystem.soundSystemOpen) return;
  soundSystem.soundSystem = soundSystem.factory();
  soundSystem.soundSystem->initialise(kSoundSystemChannels, kSoundInitNormal);
  soundSystem.masterGroup = soundSystem.soundSystem->masterGroup();
  ++soundSystem.session;
  soundSystem.soundSystemOpen = true;
}

void ofCloseSoundSystem() {
  if (!soundSystem.soundSystemOpen) return;
  soundSystem.soundSystem->close();
  // Nothing may reach a closed back-end: players check the session before every call.
  soundSystem.soundSystem.reset();
  soundSystem.masterGroup = 0;
  soundSystem.soundSystemOpen = false;
}

bool ofSoundSystemIsOpen() { return soundSystem.soundSystemOpen; }

ofSoundBackend* ofSoundSystemBackend() { return soundSystem.soundSystem.get(); }

ofChannelGroupId ofSoundSystemMasterGroup() { return soundSystem.masterGroup; }

unsigned ofSoundSystemSession() { return soundSystem.soundSystemOpen ? soundSystem.session : 0; }
