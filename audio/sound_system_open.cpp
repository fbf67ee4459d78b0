// Opening the shared sound system: creates the back-end (our audio engine unless a test
// installed another), initialises it and fetches its master channel group.
#include "audio/engine/audio_engine.h"
#include "audio/sound_system.h"
#include "audio/sound_system_state.h"

void ofOpenSoundSystem() {
  ofSoundSystemState& state = ofSoundSystemStateRef();
  if (state.soundSystemOpen) return;
  state.soundSystem =
      state.factory ? state.factory() : std::unique_ptr<ofSoundBackend>(new ofAudioEngine());
  state.soundSystem->initialise(kSoundSystemChannels, kSoundInitNormal);
  state.masterGroup = state.soundSystem->masterGroup();
  ++state.session;
  state.soundSystemOpen = true;
}
