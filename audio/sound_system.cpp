// The shared sound system's open/closed state (no engine behind it yet).
#include "audio/sound_system.h"

namespace {
struct SoundSystemState {
  bool open = false;
};
SoundSystemState soundSystem;
}  // namespace

void ofOpenSoundSystem() { soundSystem.open = true; }

void ofCloseSoundSystem() { soundSystem.open = false; }

bool ofSoundSystemIsOpen() { return soundSystem.open; }
