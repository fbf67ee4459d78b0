// The shared sound system's lifetime over the back-end interface: state, closing and
// queries. Opening lives in sound_system_open.cpp.
#include "audio/sound_system.h"

#include "audio/sound_system_state.h"

namespace {
ofSoundSystemState soundSystem;
}  // namespace

ofSoundSystemState::~ofSoundSystemState() {
  if (soundSystemOpen) soundSystem->close();
  soundSystemOpen = false;
}

ofSoundSystemState& ofSoundSystemStateRef() { return soundSystem; }

void ofSetSoundBackendFactory(ofSoundBackendFactory factory) { soundSystem.factory = factory; }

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
