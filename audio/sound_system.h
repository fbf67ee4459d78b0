// The shared sound system: opened on first use, closed once by the exit sequence.
#pragma once

void ofOpenSoundSystem();
void ofCloseSoundSystem();
bool ofSoundSystemIsOpen();
